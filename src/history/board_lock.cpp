#include "history/board_lock.h"

#include "core/board_facts.h"
#include "core/stage_failure.h"

namespace mossbell {

platform::FileHandle acquireBoardLock(platform::FileSystem& files, int waitMs) {
  platform::FileHandle lock;
  if (!files.lockExclusive(lockFileName, waitMs, lock).ok()) throw StageFailure();
  return lock;
}

}  // namespace mossbell
