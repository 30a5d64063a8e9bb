// The end of a program whose text on standard output is its answer (help,
// version, a check's findings, a preview, the installer's report): a
// standard output that refused the text is told, not hidden.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace mossbell {

// The status to end with once the answer is written: `status` when standard
// output took every byte; otherwise one line "PROGRAM: write error: WHY" on
// standard error, and 1 (a status above 1 is kept).
int statusAfterWriting(platform::Terminal& terminal, std::string_view program, int status);

}  // namespace mossbell
