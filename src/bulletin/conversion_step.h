// Handing the bulletin to the board's converter and compiler.
#pragma once

#include <string_view>

#include "core/records.h"
#include "fileio/text_line_writer.h"
#include "platform/platform.h"

namespace mossbell {

// Checks `bulletinBase`.mec as the append will open it (creating it when
// missing, then closing it), runs "ansi2mec" on `bulletinBase`.ans, appends an empty line and
// "[repeat] [10][enter]" to `bulletinBase`.mec (creating it when missing),
// then runs "mecca" on `bulletinBase`.mec. The programs' own exit statuses
// are not looked at. Fails when a command line would exceed 124 characters,
// when the command interpreter cannot be started, or when the check or the
// append of the converter's output fails (then the converter is not started).
// A writer destroyed on the way out reports into `late`.
void runConversionStep(platform::FileSystem& files, platform::ProcessRunner& processes,
                       const BulletinSettings& settings, LateClose& late);

// `path` as a program is given it: a path beginning with "-" gets "./"
// (the system's own separator) in front, so no program takes it for an
// option.
Text handedOver(std::string_view path, const platform::SystemConventions& system);

// Runs `program` with `path` as its one argument (as handedOver gives it)
// through the command interpreter and waits for it. Fails, starting nothing, when the command line
// `program` + space + `path` exceeds 124 characters; fails when the
// interpreter cannot be started.
void runCommand(platform::ProcessRunner& processes, std::string_view program,
                std::string_view path);

}  // namespace mossbell
