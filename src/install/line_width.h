// The width of the installer's texts: every line it prints fits a console
// of 80 columns without the console breaking it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mossbell::install {

// The most columns a line of the installer's own text takes.
inline constexpr std::size_t lineColumns = 79;

// How many columns `line` takes on a terminal: one for each byte that does
// not continue a UTF-8 sequence.
std::size_t columnsOf(std::string_view line);

// `text` with each line longer than lineColumns broken at its last space
// that fits, the rest going on with `indent` before it; a word longer than
// a line stays whole. The spaces at a break are dropped. A line too long
// that holds "; fix: " has its fix (from "fix: ") on a line of its own,
// never broken, so that the command in it can be pasted whole.
std::string wrapped(std::string_view text, std::string_view indent = "  ");

}  // namespace mossbell::install
