#include "history/board_lock.h"

#include "run/stage_failure.h"

namespace mossbell {

void acquireBoardLock(platform::FileSystem& files) {
  if (!files.lockExclusive(lockFileName, lockWaitMs).ok()) throw StageFailure();
}

}  // namespace mossbell
