// The ANSI sequences that switch a terminal to each PC text colour.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/records.h"

namespace mossbell {

// Clears an ANSI screen: ESC [2J.
inline constexpr std::string_view clearScreen = "\x1b[2J";

// Sixteen entries, one per PC colour 0 to 15. Each begins with a reset, so
// nothing of the previous colour carries over; 8 to 15 add bold.
class ColourTable {
 public:
  ColourTable();
  // The entry for `colour`; a number outside 0-15 uses its low four bits
  // (16 gives 0, -1 gives 15), as a PC text attribute would.
  const std::string& colourSequence(ColourIndex colour) const;

 private:
  std::array<std::string, 16> entries_;
};

}  // namespace mossbell
