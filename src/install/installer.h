// The installer program: creates or checks a board directory.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace mossbell::install {

inline constexpr int exitDone = 0;
inline constexpr int exitRefused = 1;  // a refused value, an existing file, or --check findings
inline constexpr int exitUsage = 2;

// Runs the installer with `args` (without the program name); returns the
// exit status. `inspection` answers what the checks and the advice need to
// know of the board's paths and accounts; `accounts` tells --check and
// --preview which account a run started the same way acts as.
int runInstaller(const std::vector<std::string>& args, platform::FileSystem& files,
                 platform::BoardInspection& inspection, platform::Terminal& terminal,
                 platform::ProcessRunner& processes, platform::Accounts& accounts);

}  // namespace mossbell::install
