// Text the sysop typed (options and answers), in the board's code page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "install/problem.h"

namespace mossbell::install {

// The bytes a board file holds for `typed`: with `utf8` (the locale's
// character set is UTF-8) the text in code page 437, otherwise the bytes as
// they are. When `typed` holds a character code page 437 has no glyph for,
// or is not UTF-8, the problem that says so, naming the character and
// `what` the text is ("the title").
OrProblem<std::string> boardBytesOf(std::string_view typed, bool utf8, std::string_view what);

// A note for an excluded name that ends in spaces (nothing when it does
// not): names are compared exactly, so it excludes only a record with
// those spaces.
std::optional<Problem> noteOnExcludedName(std::string_view name, bool utf8);

}  // namespace mossbell::install
