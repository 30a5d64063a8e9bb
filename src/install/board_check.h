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
std::vector<std::string> checkBoard(platform::FileSystem& files,
                                    platform::ProcessRunner& processes);

}  // namespace mossbell::install
