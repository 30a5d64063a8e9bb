// The installer's closing lines: how to check the board, and the lines of
// its after-call event.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace mossbell::install {

// What the closing lines name.
struct NextStepPlaces {
  std::optional<std::string> board;     // the board directory's full path
  std::optional<std::string> programs;  // the directory holding mossbell and mossbell-install
};

// The file name of the program `name` on `system` ("mossbell", "mossbell.exe").
std::string programFile(const std::string& name, const platform::SystemConventions& system);

// The lines for `system`'s shell (a POSIX shell, or cmd in a batch file),
// every path quoted for it: the board as `places.board` names it, or BOARD
// with a line saying what to put there; the programs by their full paths
// in `places.programs`, or by their names alone (as found on PATH).
std::string nextStepsText(const NextStepPlaces& places, const platform::SystemConventions& system);

}  // namespace mossbell::install
