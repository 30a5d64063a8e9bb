// One run at a time per board directory.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace mossbell {

inline constexpr std::string_view lockFileName = "MOSSBELL.LCK";
inline constexpr int lockWaitMs = 60'000;

// Takes the exclusive lock of the board directory, waiting up to a minute for
// another run to finish. The lock file is created when missing and never
// deleted; the lock ends with the process. Fails when the lock is not granted.
void acquireBoardLock(platform::FileSystem& files);

}  // namespace mossbell
