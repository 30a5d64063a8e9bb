// The four failure reports of the run, one per stage.
#pragma once

#include <string_view>

namespace mossbell {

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
