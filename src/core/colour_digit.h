// The PC-to-ANSI colour mapping, shared by the bulletin and the screen.
#pragma once

namespace mossbell {

// The ANSI colour digit (0-7) of a PC colour; bright colours use the digit
// of their dark form, and only the low three bits of `colour` count.
constexpr int ansiColourDigit(int colour) {
  // PC order is black, blue, green, cyan, red, magenta, brown, light grey;
  // ANSI order swaps blue with red and cyan with brown.
  constexpr int digits[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return digits[colour & 7];
}

}  // namespace mossbell
