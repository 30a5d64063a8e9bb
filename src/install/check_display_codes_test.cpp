#include "install/check_display_codes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/board_test.h"

namespace mossbell::install::check {
namespace {

using support::TextCase;

class ShownByTheBoard : public ::testing::TestWithParam<TextCase> {};

TEST_P(ShownByTheBoard, DropsCodesAndHalvesBars) {
  EXPECT_EQ(shownByTheBoard(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShownByTheBoard,
                         ::testing::Values(TextCase{"Plain", "JOHN DOE", "JOHN DOE"},
                                           TextCase{"ColourCodes", "|00A|15B|31C", "ABC"},
                                           TextCase{"NumberPastTheColours", "|32A|99", "|32A|99"},
                                           TextCase{"LowerCaseLetters", "Al|ce", "Al"},
                                           TextCase{"UpperCaseLettersStay", "|CE|Ab", "|CE|Ab"},
                                           TextCase{"DoubledBar", "a||b", "a|b"},
                                           TextCase{"DoubledBarBeforeDigits", "||12", "|12"},
                                           TextCase{"BarAtTheEnd", "A|", "A|"},
                                           TextCase{"BarAndOneDigitAtTheEnd", "A|1", "A|1"},
                                           TextCase{"OneDigitThenLetter", "|1a", "|1a"}),
                         support::CaseName());

}  // namespace
}  // namespace mossbell::install::check
