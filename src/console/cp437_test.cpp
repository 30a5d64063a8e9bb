/*
 * Checks the conversion in both directions, and the detection of UTF-8, against byte strings
 * written out by hand. Two tables of named cases each feed one parameterised test, which calls the
 * function once per case and compares the whole result. A new case needs only a new row, with a
 * name that is unique in its table.
 */
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/board_test.h"

namespace mossbell {
namespace {

// One typed text and its expected outcome. A row that converts leaves `unmapped` empty, because
// the test compares it on success too.
struct ConversionCase {
  std::string name;
  std::string utf8;
  std::optional<std::string> cp437;  // nothing: refused
  std::string unmapped;              // what the refusal names
  // GoogleTest finds this overload through the argument's type and prints the case name instead of
  // a dump of the struct's raw bytes.
  friend void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.name; }
};

class ToCodePage437 : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ToCodePage437, ConvertsOrNamesTheCharacter) {
  const ConversionCase& c = GetParam();
  // It starts empty, so the second expectation also shows that a successful conversion writes
  // nothing into it.
  std::string unmapped;
  EXPECT_EQ(toCodePage437(c.utf8, unmapped), c.cp437);
  EXPECT_EQ(unmapped, c.unmapped);
}

// Some literals are split because a hex escape takes in every hex digit that follows: in "\x91and"
// the letter a would join the number. In NoGlyph the sharp s converts (byte 0xE1), so the refusal
// has to name the euro sign after it. Overlong and OverlongThreeBytes both spell 0x2F in too many
// bytes, and CutShort ends on a lead byte that calls for one more.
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

// One run of bytes, the rendering asked for and the exact bytes expected; an empty `how` in a row
// means the defaults.
struct RenderCase {
  std::string name;
  std::string bytes;
  Cp437Rendering how;
  std::string shown;
  friend void PrintTo(const RenderCase& c, std::ostream* out) { *out << c.name; }
};

class RenderCp437 : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderCp437, ShowsEachByteAsAsked) {
  EXPECT_EQ(renderCp437(GetParam().bytes, GetParam().how), GetParam().shown);
}

using platform::ScreenCharset;

// Rows with a zero byte give an explicit length (9 and 7), since a plain literal would end at that
// zero and leave it untested. In Latin1HoldsSomeGlyphs the glyph decides, not the byte's number:
// 0x14 is drawn as 0xB6, while 0xC9, a box corner, becomes a question mark.
INSTANTIATE_TEST_SUITE_P(Bytes, RenderCp437,
                         ::testing::Values(RenderCase{"LettersAndBoxLines",
                                                      "Caf\x82 \xC9\xCD\xBB",
                                                      {},
                                                      "Caf\u00E9 \u2554\u2550\u2557"},
                                           RenderCase{"ControlsAsGlyphs",
                                                      std::string("\x1b[0m\x01\r\n\x7f\0", 9),
                                                      {},
                                                      "\u2190[0m\u263A\u266A\u25D9\u2302 "},
                                           RenderCase{"ControlsKept",
                                                      "\x1b[0m a\r\nb\x7f\xC9",
                                                      {.keepControls = true},
                                                      "\x1b[0m a\r\nb\u2302\u2554"},
                                           RenderCase{"Utf8TextShowsOnlyItsControls",
                                                      "Caf\xC3\xA9\x01\x1b\x7f",
                                                      {.keepHighBytes = true},
                                                      "Caf\u00E9\u263A\u2190\u2302"},
                                           RenderCase{"CodePage437TerminalKeepsHighBytes",
                                                      std::string("\x1b[2J\x01\x9b\0", 7),
                                                      {.charset = ScreenCharset::codePage437},
                                                      "?[2J?\x9b "},
                                           RenderCase{"Latin1HoldsSomeGlyphs",
                                                      "J\x81rgen \xA5\xA3\xA4"
                                                      "ez \xC9\x14",
                                                      {.charset = ScreenCharset::latin1},
                                                      "J\xFCrgen \xD1\xFA\xF1"
                                                      "ez ?\xB6"},
                                           RenderCase{"AsciiTheRestQuestionMarks",
                                                      "J\x81rgen\x01\x7f",
                                                      {.charset = ScreenCharset::ascii},
                                                      "J?rgen??"}),
                         support::CaseName());

TEST(HoldsUtf8Sequence, TellsTypedUtf8FromCodePage437Bytes) {
  EXPECT_TRUE(holdsUtf8Sequence("Caf\xc3\xa9"));
  // 0x82, 0xA5 and 0xA3 all have the bit pattern of continuation bytes, so none of them can start
  // a sequence.
  EXPECT_FALSE(
      holdsUtf8Sequence("Caf\x82 \xa5"
                        "and\xa3"));  // the same in code page 437
  // ASCII is valid UTF-8 too, but has no sequence of two or more bytes.
  EXPECT_FALSE(holdsUtf8Sequence("plain"));
}

}  // namespace
}  // namespace mossbell
