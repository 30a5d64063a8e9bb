// The run: the fixed order of stages, their failure reports and exit statuses.
#pragma once

#include "core/board_facts.h"
#include "platform/platform.h"

namespace mossbell {

inline constexpr int exitNormal = 0;        // done, no caller name, or an excluded caller
inline constexpr int exitStageFailure = 1;  // a stage failed; its two lines were printed
inline constexpr int exitLastResort = 255;  // a failure that no stage covers

// One whole run over the given platform: banner, the board's account (see
// core/run_account.h), configuration, caller,
// exclusion list, history, bulletin, conversion step, "Done.". A run waits
// up to `lockWait` milliseconds for another run's board lock (a minute in
// the program; tests shorten it). Returns the exit status; never throws.
int runMossbell(platform::FileSystem& files, platform::Terminal& terminal,
                platform::ProcessRunner& processes, platform::Accounts& accounts,
                int lockWait = lockWaitMs);

}  // namespace mossbell
