/*
 * Runs convertNumberField over tables of field texts, each paired with the number it must give or
 * with nothing when the conversion must fail. One parameterized body checks every row, so a new
 * case is a new row in the suite for its kind of text: decimal, blanks, type marks, or hexadecimal
 * and octal. The rows' texts also supply readable names for the output.
 */
#include "fileio/number_field.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "support/board_test.h"

namespace mossbell {
namespace {

// The words that stand for bytes other than letters and digits in a test name.
const std::map<char, std::string> byteWords = {{'+', "Plus"},    {'-', "Minus"},    {'.', "Dot"},
                                               {'%', "Percent"}, {'!', "Bang"},     {'#', "Hash"},
                                               {'&', "Amp"},     {'@', "At"},       {' ', "Space"},
                                               {'\t', "Tab"},    {'\n', "LineFeed"}};

struct FieldCase {
  std::string text;
  std::optional<int> value;  // nothing: the conversion fails

  // The field as a test name: letters and digits kept, every other byte a word.
  std::string name() const {
    // GoogleTest rejects an empty parameter name, so the empty text needs a word of its own.
    if (text.empty()) return "Empty";
    std::string name;
    for (char byte : text) {
      auto word = byteWords.find(byte);
      // A byte without an entry is kept as it is, so "-2.5" becomes "Minus2Dot5". A row with new
      // punctuation needs an entry in byteWords first, since GoogleTest takes only letters, digits
      // and underscores.
      name += word == byteWords.end() ? std::string(1, byte) : word->second;
    }
    return name;
  }
  // GoogleTest finds this by argument-dependent lookup and prints the row by name instead of
  // dumping its bytes.
  friend void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name(); }
};

class NumberFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(NumberFieldTest, ConvertsOrFails) {
  const FieldCase& c = GetParam();
  std::optional<std::int16_t> got = convertNumberField(c.text);
  if (c.value) {
    // The assertion leaves the body on failure, so the next line never dereferences an empty
    // result.
    ASSERT_TRUE(got.has_value()) << "field \"" << c.text << "\" failed";
    EXPECT_EQ(*got, *c.value) << "field \"" << c.text << "\"";
  } else {
    // The message is built only when the expectation fails, which is when `got` holds a value to
    // print.
    EXPECT_FALSE(got.has_value()) << "field \"" << c.text << "\" gave " << *got;
  }
}

// The range applies after rounding: 32767.5 ties to the even 32768 and fails, while -32768.5 ties
// to -32768 and passes.
INSTANTIATE_TEST_SUITE_P(
    Decimal, NumberFieldTest,
    ::testing::Values(
        FieldCase{"0", 0}, FieldCase{"7", 7}, FieldCase{"+5", 5}, FieldCase{"-12", -12},
        FieldCase{"12abc", 12}, FieldCase{"abc", 0}, FieldCase{"", 0}, FieldCase{"-", 0},
        FieldCase{".", 0}, FieldCase{"E", 0}, FieldCase{"e5", 0}, FieldCase{"2.5", 2},
        FieldCase{"3.5", 4}, FieldCase{"-2.5", -2}, FieldCase{"-3.5", -4}, FieldCase{"0.5", 0},
        FieldCase{"1.5", 2}, FieldCase{"7.5", 8}, FieldCase{"8.5", 8}, FieldCase{"2.500001", 3},
        FieldCase{".7", 1}, FieldCase{"1E2", 100}, FieldCase{"1e2", 100}, FieldCase{"1D2", 100},
        FieldCase{"1d+2", 100}, FieldCase{"15E-1", 2}, FieldCase{"25e-1", 2}, FieldCase{"1E", 1},
        FieldCase{"1.2.3", 1}, FieldCase{"32767", 32767}, FieldCase{"32768", {}},
        FieldCase{"-32768", -32768}, FieldCase{"-32769", {}}, FieldCase{"32767.5", {}},
        FieldCase{"32767.49", 32767}, FieldCase{"-32768.5", -32768}, FieldCase{"-32768.51", {}},
        FieldCase{"1E5", {}}, FieldCase{"1E-400", 0}, FieldCase{"1E400", {}},
        FieldCase{"99999999999999999999999", {}}, FieldCase{"00000000000000000000042", 42}),
    support::CaseName());

// Blanks inside a decimal are skipped, so "7\n14\n21" reads as 71421 and is out of range.
// TextLineReader::nextNumberField ends a field at a space but keeps tabs and line feeds in it.
INSTANTIATE_TEST_SUITE_P(Blanks, NumberFieldTest,
                         ::testing::Values(FieldCase{"\t7", 7}, FieldCase{"\n7", 7},
                                           FieldCase{"1\t2", 12}, FieldCase{"7\n14", 714},
                                           FieldCase{"- 5", -5}, FieldCase{"1 E 2", 100},
                                           FieldCase{"7\n14\n21", {}}, FieldCase{"1.\t5", 2}),
                         support::CaseName());

// A % or & fails after a point or exponent, while ! and # accept both. An @ accepts four decimals
// but not five, and no exponent; text after a mark is ignored.
INSTANTIATE_TEST_SUITE_P(
    TypeMarks, NumberFieldTest,
    ::testing::Values(FieldCase{"7%", 7}, FieldCase{"7!", 7}, FieldCase{"7#", 7},
                      FieldCase{"7&", 7}, FieldCase{"7@", 7}, FieldCase{"2.5%", {}},
                      FieldCase{"2.5!", 2}, FieldCase{"2.5#", 2}, FieldCase{"2.5&", {}},
                      FieldCase{"1E1%", {}}, FieldCase{"1E1&", {}}, FieldCase{"1E1@", {}},
                      FieldCase{"1E1!", 10}, FieldCase{"40000%", {}}, FieldCase{"40000&", {}},
                      FieldCase{"2.5@", 2}, FieldCase{"1.2345@", 1}, FieldCase{"1.23456@", {}},
                      FieldCase{"00000000000000000001@", 1}, FieldCase{"7%x", 7},
                      FieldCase{"abc%", 0}),
    support::CaseName());

// Four hexadecimal digits are a 16-bit pattern: &HFFFF is 65535 and wraps to -1. With a trailing &
// it stays 65535 and fails. A tab ends the digits here, unlike in decimals.
INSTANTIATE_TEST_SUITE_P(
    HexAndOctal, NumberFieldTest,
    ::testing::Values(FieldCase{"&HF", 15}, FieldCase{"&hf", 15}, FieldCase{"&HFFFF", -1},
                      FieldCase{"&H8000", -32768}, FieldCase{"&H7FFF", 32767},
                      FieldCase{"&H10000", {}}, FieldCase{"&O17", 15}, FieldCase{"&o17", 15},
                      FieldCase{"&17", 15}, FieldCase{"&18", 1}, FieldCase{"&H", 0},
                      FieldCase{"&Hxyz", 0}, FieldCase{"&", 0}, FieldCase{"&H-F", -15},
                      FieldCase{"&H+F", 15}, FieldCase{"&H-8000", -32768}, FieldCase{"&H-8001", {}},
                      FieldCase{"&HFFFF&", {}}, FieldCase{"&H7FFF&", 32767},
                      FieldCase{"&HFFFF%", -1}, FieldCase{"&HF!", 15}, FieldCase{"&H1\t2", 1},
                      FieldCase{"&HFFFFFFFFFFFFFFFFFFFF", {}}, FieldCase{"&177777", -1}),
    support::CaseName());

}  // namespace
}  // namespace mossbell
