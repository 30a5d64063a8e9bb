#include "console/cp437.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/board_test.h"

namespace mossbell {
namespace {

struct ConversionCase {
  std::string name;
  std::string utf8;
  std::optional<std::string> cp437;  // nothing: refused
  std::string unmapped;              // what the refusal names
  friend void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.name; }
};

class ToCodePage437 : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ToCodePage437, ConvertsOrNamesTheCharacter) {
  const ConversionCase& c = GetParam();
  std::string unmapped;
  EXPECT_EQ(toCodePage437(c.utf8, unmapped), c.cp437);
  EXPECT_EQ(unmapped, c.unmapped);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ToCodePage437,
    ::testing::Values(
        ConversionCase{"Ascii", "Night Owl BBS", "Night Owl BBS", ""},
        ConversionCase{"Accents",
                       "Caf\xc3\xa9 \xc3\x91"
                       "and\xc3\xba",
                       "Caf\x82 \xa5"
                       "and\xa3",
                       ""},
        ConversionCase{"BoxAndGreek", "\xe2\x95\x94\xce\xb1\xe2\x96\x91", "\xc9\xe0\xb0", ""},
        ConversionCase{"NoGlyph",
                       "Stra\xc3\x9f"
                       "e \xe2\x82\xac",
                       std::nullopt, "\"\xe2\x82\xac\" (U+20AC)"},
        ConversionCase{"NotUtf8", "Caf\xe9", std::nullopt, "the text is not UTF-8"},
        ConversionCase{"Overlong", "\xc0\xaf", std::nullopt, "the text is not UTF-8"},
        ConversionCase{"OverlongThreeBytes", "\xe0\x80\xaf", std::nullopt, "the text is not UTF-8"},
        ConversionCase{"HouseIsByte127", "\xe2\x8c\x82", "\x7f", ""},
        ConversionCase{"CutShort", "Caf\xc3", std::nullopt, "the text is not UTF-8"}),
    support::CaseName());

TEST(HoldsUtf8Sequence, TellsTypedUtf8FromCodePage437Bytes) {
  EXPECT_TRUE(holdsUtf8Sequence("Caf\xc3\xa9"));
  EXPECT_FALSE(
      holdsUtf8Sequence("Caf\x82 \xa5"
                        "and\xa3"));  // the same in code page 437
  EXPECT_FALSE(holdsUtf8Sequence("plain"));
}

}  // namespace
}  // namespace mossbell
