// The run: the fixed order of stages, their failure reports and exit statuses.
#pragma once

#include "platform/platform.h"

namespace mossbell {

inline constexpr int exitNormal = 0;        // done, no caller name, or an excluded caller
inline constexpr int exitStageFailure = 1;  // a stage failed; its two lines were printed
inline constexpr int exitLastResort = 255;  // a failure that no stage covers

// One whole run over the given platform: banner, configuration, caller,
// exclusion list, history, bulletin, conversion step, "Done.". Returns the
// exit status; never throws.
int runMossbell(platform::FileSystem& files, platform::Terminal& terminal,
                platform::ProcessRunner& processes);

}  // namespace mossbell
