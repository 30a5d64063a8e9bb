// The report for a failure that no stage's message pair covers.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace mossbell {

// The report of memory running out before the first stage.
inline constexpr std::string_view outOfMemoryText = "Out of string space";
inline constexpr std::string_view atStartText = "while starting the run";
inline constexpr std::string_view noExceptionText = "with no memory left to report a failure";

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

// The terminate handler of the program: the library ends a program this
// way only when it cannot even allocate an exception, so memory is gone.
// Writes the out-of-memory report straight to standard output, allocating
// nothing, and ends the process with status 255.
[[noreturn]] void endOutOfMemory() noexcept;

}  // namespace mossbell
