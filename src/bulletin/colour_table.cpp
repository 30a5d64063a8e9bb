/*
 * Builds all sixteen sequences in the constructor, so a lookup only masks its index and returns a
 * reference.
 */
#include "bulletin/colour_table.h"

#include "core/colour_digit.h"

namespace mossbell {
namespace {

constexpr std::string_view reset = "\x1b[0m";
constexpr std::string_view bold = "\x1b[1m";

}  // namespace

ColourTable::ColourTable() {
  for (int k = 0; k < 8; ++k) {
    std::string foreground = "\x1b[3" + std::to_string(ansiColourDigit(k)) + "m";
    entries_[k] = std::string(reset) + foreground;
    // Colour 9 takes the digit of colour 1: reset, bold, then ESC [34m.
    entries_[k + 8] = std::string(reset) + std::string(bold) + foreground;
  }
}

const std::string& ColourTable::colourSequence(ColourIndex colour) const {
  return entries_[static_cast<unsigned>(colour) & 15U];
}

}  // namespace mossbell
