// What the board's display file makes of "|" codes.
#pragma once

#include <string>
#include <string_view>

namespace mossbell::install::check {

// `text` as the board's display file shows it: "|" and two digits from 00
// to 31 (a colour change) and "|" and two lower-case letters show nothing,
// "||" shows "|", and every other byte shows as it is.
std::string shownByTheBoard(std::string_view text);

}  // namespace mossbell::install::check
