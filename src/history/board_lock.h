// One run at a time per board directory.
#pragma once

#include "platform/platform.h"

namespace mossbell {

// Takes the exclusive lock of the board directory, waiting up to `waitMs`
// (a minute, lockWaitMs, in a real run) for another run to finish. The lock
// file is created when missing and never deleted; the lock lasts as long as
// the returned handle, and ends with the process at the latest. Files the
// run creates from then on get the history's permission bits and group.
// Fails when the history cannot be looked at or the lock is not granted.
platform::FileHandle acquireBoardLock(platform::FileSystem& files, int waitMs);

}  // namespace mossbell
