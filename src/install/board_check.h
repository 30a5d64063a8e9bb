// Finding what would go wrong in an existing board directory.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace mossbell::install {

// Reads the three board files of the current directory with the same readers
// mossbell uses and returns one plain sentence per problem found: a missing
// file, LF-only line ends, too few lines, a colour out of range, a base too
// long, a caller record directory that does not exist, a converter or
// compiler not on PATH, a history that will not read back. Empty when the
// board is fine.
// `processes` tells where the converter and compiler would be found.
// One thing --check found. A problem makes the run fail, lose its work or
// show a broken bulletin; a note is something the run takes in its stride
// that may not be what the sysop meant.
struct Finding {
  enum class Level { problem, note };
  Level level = Level::problem;
  std::string text;  // one line: the file (and line), what the run will do, the fix

  bool operator==(const Finding&) const = default;
};

std::vector<Finding> checkBoard(platform::FileSystem& files, platform::ProcessRunner& processes);

}  // namespace mossbell::install
