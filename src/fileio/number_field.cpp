/*
 * Converts the number at the start of a text field to 16 bits, giving nothing when it is out of
 * range or breaks the limits of its type mark. A field that starts with an ampersand, after
 * blanks, is read as hexadecimal or octal digits; any other is split into decimal parts, rebuilt
 * as plain text for strtod and rounded. An index into the field is handed from step to step, and
 * what follows the number and its mark is ignored. A field without digits is not a failure: it
 * gives 0.
 */
#include "fileio/number_field.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace mossbell {
namespace {

constexpr long long minimum16 = -32768;
constexpr long long maximum16 = 32767;
constexpr long long minimum32 = -2147483648LL;
constexpr long long maximum32 = 2147483647LL;

bool isTypeMark(char c) {
  return c == '!' || c == '#' || c == '%' || c == '&' || c == '@';
}
bool isDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}
// Bytes that may stand between the characters of a decimal number.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Gives -1 for a digit too large for the base as well, so an 8 ends an octal number just as a
// letter would.
int digitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < base ? value : -1;
}

std::optional<char> markAt(std::string_view field, std::size_t i) {
  if (i < field.size() && isTypeMark(field[i])) return field[i];
  return std::nullopt;
}

// The whole number nearest to `value`, an exact half going to the even
// neighbour (as the default rounding mode rounds), worked out here so that
// the program needs no maths library. A value of 2^52 or more is whole.
double roundHalfEven(double value) {
  // Beyond this bound the cast below could overflow, which is undefined; the negated form also
  // sends a NaN back unchanged.
  if (!(value < 0x1p52 && value > -0x1p52)) return value;
  auto whole = static_cast<long long>(value);        // toward zero
  double rest = value - static_cast<double>(whole);  // exact
  bool odd = whole % 2 != 0;
  // 2.5 leaves the even 2 alone, while 3.5 goes to 4 and -3.5 to -4.
  if (rest > 0.5 || (rest == 0.5 && odd)) ++whole;
  if (rest < -0.5 || (rest == -0.5 && odd)) --whole;
  return static_cast<double>(whole);
}

std::optional<std::int16_t> inRange16(long long value) {
  if (value < minimum16 || value > maximum16) return std::nullopt;
  return static_cast<std::int16_t>(value);
}

// &H, &O or & numbers; `i` stands just after the ampersand.
std::optional<std::int16_t> convertRadix(std::string_view field, std::size_t i) {
  // Octal unless an H follows, so "&17" and "&O17" both give 15.
  int base = 8;
  if (i < field.size() && (field[i] == 'H' || field[i] == 'h')) {
    base = 16;
    ++i;
  } else if (i < field.size() && (field[i] == 'O' || field[i] == 'o')) {
    ++i;
  }
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  long long digits = 0;
  bool anyDigit = false;
  bool tooLarge = false;
  for (int d; i < field.size() && (d = digitValue(field[i], base)) >= 0; ++i) {
    anyDigit = true;
    digits = digits * base + d;
    // Holding the value at 2^31 keeps the next multiplication from overflowing however long the
    // field is; the flag remembers that the true value was larger.
    if (digits > maximum32 + 1) {
      tooLarge = true;
      digits = maximum32 + 1;
    }
  }
  // A lone "&" or "&H" counts as 0.
  if (!anyDigit) return 0;
  if (tooLarge) return std::nullopt;
  std::optional<char> mark = markAt(field, i);
  long long value = digits;
  if (negative) {
    value = -digits;
  } else if (digits <= 65535 && mark != '&') {
    // "&HFFFF" gives -1 and "&H8000" gives -32768. With the mark, "&HFFFF&" stays 65535 and fails
    // the 16-bit check at the end, as does a signed "&H-FFFF".
    value = digits >= 32768 ? digits - 65536 : digits;  // a 16-bit pattern
  }
  if (mark == '%' && (value < minimum16 || value > maximum16)) return std::nullopt;
  if (mark == '&' && (value < minimum32 || value > maximum32)) return std::nullopt;
  return inRange16(value);
}

// The digits stay text so that they can be counted for the @ mark. The point and exponent flags
// are kept apart from the digits because "5." and "5E" have no digits after them, yet are no
// longer whole-number forms.
struct DecimalParts {
  bool negative = false;
  std::string whole;
  std::string fraction;
  bool point = false;
  bool exponent = false;
  bool exponentNegative = false;
  std::string exponentDigits;
};

void skipBlanks(std::string_view field, std::size_t& i) {
  while (i < field.size() && isBlank(field[i])) ++i;
}

// Reads sign, digits, point and exponent; returns the index after them.
std::size_t scanDecimal(std::string_view field, std::size_t i, DecimalParts& parts) {
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) parts.negative = field[i++] == '-';
  // Blanks between characters are dropped, so "1 2 3" is 123. A second point ends the number:
  // "1.2.3" is read as 1.2.
  for (;; ++i) {
    skipBlanks(field, i);
    if (i >= field.size()) break;
    if (isDecimalDigit(field[i])) {
      (parts.point ? parts.fraction : parts.whole).push_back(field[i]);
    } else if (field[i] == '.' && !parts.point) {
      parts.point = true;
    } else {
      break;
    }
  }
  // Without a digit before it, an E or D is no exponent.
  if (parts.whole.empty() && parts.fraction.empty()) return i;
  char letter = i < field.size() ? field[i] : '\0';
  if (letter != 'E' && letter != 'e' && letter != 'D' && letter != 'd') return i;
  parts.exponent = true;
  ++i;
  skipBlanks(field, i);
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
    parts.exponentNegative = field[i++] == '-';
  }
  for (;; ++i) {
    skipBlanks(field, i);
    if (i >= field.size() || !isDecimalDigit(field[i])) break;
    parts.exponentDigits.push_back(field[i]);
  }
  return i;
}

// Leading zeros do not count, even across the point: "0.05" has one significant digit. Trailing
// zeros do.
std::size_t significantDigits(const DecimalParts& parts) {
  std::string all = parts.whole + parts.fraction;
  std::size_t first = all.find_first_not_of('0');
  return first == std::string::npos ? 0 : all.size() - first;
}

// Looks at the value before rounding and at how the number was written: "5%" passes, but "5.%" and
// "5E%" are refused.
bool markAllowed(char mark, const DecimalParts& parts, double value) {
  bool integral = !parts.point && !parts.exponent;
  switch (mark) {
    case '%':
      return integral && value >= minimum16 && value <= maximum16;
    case '&':
      return integral && value >= minimum32 && value <= maximum32;
    case '@':
      return !parts.exponent && parts.fraction.size() <= 4 && significantDigits(parts) <= 19;
    default:
      return true;  // ! and #
  }
}

std::optional<std::int16_t> convertDecimal(std::string_view field, std::size_t i) {
  DecimalParts parts;
  i = scanDecimal(field, i, parts);
  if (parts.whole.empty() && parts.fraction.empty()) return 0;
  // The rebuilt text has a digit on both sides of the point and an "e" for either exponent letter:
  // "-.5D2" becomes "-0.5e2", which is -50. As only scanned digits get in, strtod cannot meet
  // forms such as "inf" or "0x".
  std::string text =
      std::string(parts.negative ? "-" : "") + (parts.whole.empty() ? "0" : parts.whole) + "." +
      (parts.fraction.empty() ? "0" : parts.fraction) + "e" + (parts.exponentNegative ? "-" : "") +
      (parts.exponentDigits.empty() ? "0" : parts.exponentDigits);
  errno = 0;
  double value = std::strtod(text.c_str(), nullptr);
  // An exponent that is too large, as in "1E999", gives infinity and fails here.
  if (!std::isfinite(value)) return std::nullopt;
  skipBlanks(field, i);
  std::optional<char> mark = markAt(field, i);
  if (mark && !markAllowed(*mark, parts, value)) return std::nullopt;
  double rounded = roundHalfEven(value);
  // Checked after rounding: 32767.4 is accepted as 32767 and 32767.5 becomes 32768 and fails,
  // while -32768.5 goes to the even -32768 and is accepted.
  if (rounded < minimum16 || rounded > maximum16) return std::nullopt;
  return static_cast<std::int16_t>(rounded);
}

}  // namespace

std::optional<std::int16_t> convertNumberField(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t' || field[i] == '\n')) ++i;
  if (i < field.size() && field[i] == '&') return convertRadix(field, i + 1);
  return convertDecimal(field, i);
}

}  // namespace mossbell
