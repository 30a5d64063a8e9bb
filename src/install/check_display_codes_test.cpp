/*
 * Feeds each text of a table to shownByTheBoard and compares the whole result, so a code dropped,
 * kept or halved wrongly fails under its case's name.
 */
#include "install/check_display_codes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace mossbell::install::check {
namespace {

struct ShownCase {
  std::string name;
  std::string text;
  std::string shown;
  // GoogleTest finds this friend by argument-dependent lookup and prints the name instead of the
  // struct's raw bytes.
  friend void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.name; }
};

class ShownByTheBoard : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownByTheBoard, DropsCodesAndHalvesBars) {
  EXPECT_EQ(shownByTheBoard(GetParam().text), GetParam().shown);
}

// The names become test names, so each must be unique and hold only letters, digits or
// underscores. 31 and 32 straddle the colour limit: "|31C" leaves "C", "|32A" stays whole. In
// "||12" the two bars are taken first, leaving "12" as plain text, not a colour.
INSTANTIATE_TEST_SUITE_P(Cases, ShownByTheBoard,
                         ::testing::Values(ShownCase{"Plain", "JOHN DOE", "JOHN DOE"},
                                           ShownCase{"ColourCodes", "|00A|15B|31C", "ABC"},
                                           ShownCase{"NumberPastTheColours", "|32A|99", "|32A|99"},
                                           ShownCase{"LowerCaseLetters", "Al|ce", "Al"},
                                           ShownCase{"UpperCaseLettersStay", "|CE|Ab", "|CE|Ab"},
                                           ShownCase{"DoubledBar", "a||b", "a|b"},
                                           ShownCase{"DoubledBarBeforeDigits", "||12", "|12"},
                                           ShownCase{"BarAtTheEnd", "A|", "A|"},
                                           ShownCase{"BarAndOneDigitAtTheEnd", "A|1", "A|1"},
                                           ShownCase{"OneDigitThenLetter", "|1a", "|1a"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mossbell::install::check
