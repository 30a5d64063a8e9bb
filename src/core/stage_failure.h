// The one failure signal of the stages.
#pragma once

#include <exception>

namespace mossbell {

// Raised by any stage operation that fails. It carries no code and no text:
// the sysop learns only which stage failed, through that stage's message
// pair. Only run control catches it.
class StageFailure : public std::exception {
 public:
  const char* what() const noexcept override { return "stage failure"; }
};

}  // namespace mossbell
