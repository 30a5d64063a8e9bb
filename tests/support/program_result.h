// What both launchers (program.h on POSIX, windows_program.h on Windows)
// give back for a child run to its end, and how they run it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace mossbell::support {

struct ProgramResult {
  int status = -1;        // the exit status; -1 when it did not exit normally
  std::string out;        // every byte written to a captured standard output
  std::string err;        // every byte written to a captured standard error
  bool timedOut = false;  // killed after the timeout
};

// Starts `launch` with `ChildType::start`, waits up to `timeout` for its
// end, kills it after that, and collects what it wrote to captured streams.
template <typename ChildType, typename LaunchType>
ProgramResult runToEnd(const LaunchType& launch, std::chrono::seconds timeout) {
  ChildType child = ChildType::start(launch);
  ProgramResult result;
  std::optional<int> status = child.wait(timeout);
  if (!status) {
    child.kill();
    result.timedOut = true;
  }
  result.status = status.value_or(-1);
  result.out = child.capturedOut();
  result.err = child.capturedErr();
  return result;
}

}  // namespace mossbell::support
