#include "history/board_lock.h"

#include "core/board_facts.h"
#include "core/stage_failure.h"

namespace mossbell {

platform::FileHandle acquireBoardLock(platform::FileSystem& files, int waitMs) {
  // Files the run creates from here on (the lock, the bulletin, a missing
  // converter output) take after the history, so that every account that
  // may write the history may also take the lock and rewrite the bulletin.
  if (!files.modelNewFilesOn(historyFileName).ok()) throw StageFailure();
  platform::FileHandle lock;
  if (!files.lockExclusive(lockFileName, historyFileName, waitMs, lock).ok()) throw StageFailure();
  return lock;
}

}  // namespace mossbell
