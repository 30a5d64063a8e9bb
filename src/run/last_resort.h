// The report for a failure that no stage's message pair covers.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace mossbell {

// The report of memory running out before the first stage.
inline constexpr std::string_view outOfMemoryText = "Out of string space";
inline constexpr std::string_view atStartText = "while starting the run";

// The words that name a failure of `kind` in the last-resort report.
std::string_view lastResortText(platform::ErrorKind kind);

// Writes CR LF, `text` and `where` on one line and CR LF to standard output;
// when standard input and output are both the terminal, also asks for a key
// and waits for it. Allocates nothing. Returns the exit status 255.
int reportLastResort(platform::Terminal& terminal, std::string_view text,
                     std::string_view where) noexcept;

// The report for memory running out before a terminal could even be set
// up: written straight to standard output. Returns the exit status 255.
int reportOutOfMemoryAtStart() noexcept;

}  // namespace mossbell
