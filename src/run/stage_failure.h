// The one failure signal of the program, and the four failure reports.
#pragma once

#include <exception>
#include <string_view>

namespace mossbell {

// Raised by any stage operation that fails. It carries no code and no text:
// the sysop learns only which stage failed, through that stage's message
// pair. Only run control catches it.
class StageFailure : public std::exception {
 public:
  const char* what() const noexcept override { return "stage failure"; }
};

// Two fixed console lines that report the failure of one stage.
struct MessagePair {
  std::string_view line1;
  std::string_view line2;
};

inline constexpr MessagePair configurationPair{"No Configuration File Found",
                                               "Run INSTALL to Create."};
inline constexpr MessagePair callerRecordPair{"User File Not Found - Aborting Program",
                                              "Run INSTALL to Configure Program"};
inline constexpr MessagePair exclusionListPair{"No Do Not Include File found.",
                                               "Run INSTALL to Create."};
inline constexpr MessagePair historyPair{"No Data File Found.", "Run INSTALL to Create."};

}  // namespace mossbell
