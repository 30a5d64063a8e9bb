// Conversion of a field text into a whole number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mossbell {

// Converts a field text as the text reader's number fields read it: decimal
// with optional sign, point and exponent (E, e, D, d), or &H hexadecimal and
// &O / & octal, optionally followed by one type mark (! # % & @). Decimal
// values round to the nearest whole number, halves to even. A text without
// any digit gives 0. Returns nothing when the value is outside -32,768 to
// 32,767 or a type mark breaks its condition.
std::optional<std::int16_t> convertNumberField(std::string_view field);

}  // namespace mossbell
