/*
 * Scripts the sysop's answers to askForChoices and checks both the choices it leaves and the text
 * it prints; colourOfAnswer is also tried alone on a table of answers. Each dialogue test fills
 * terminal.input in the order the questions come, runs the dialogue on a fresh BoardChoices and
 * then compares fields or looks into terminal.out. The script has to follow that order exactly,
 * with an extra line after each answer that is refused, because one line too many or too few
 * shifts every answer after it.
 */
#include "install/prompts.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/board_test.h"
#include "support/fake_platform.h"

namespace mossbell::install {
namespace {

struct ColourAnswer {
  std::string name;
  std::string answer;
  std::optional<int> colour;
  // GoogleTest finds this by argument lookup and prints the case's name in place of the struct's
  // raw bytes.
  friend void PrintTo(const ColourAnswer& c, std::ostream* out) { *out << c.name; }
};

class ColourAnswerTest : public ::testing::TestWithParam<ColourAnswer> {};

TEST_P(ColourAnswerTest, TakesNumbersAndTheListedNames) {
  EXPECT_EQ(colourOfAnswer(GetParam().answer), GetParam().colour);
}

// Two spaces inside "Light  CYAN " still name colour 11, so inner spacing does not matter. A
// number has to stand alone: "9 x" is nothing, while 99 comes back unchanged, which leaves the
// range check to the caller.
INSTANTIATE_TEST_SUITE_P(Cases, ColourAnswerTest,
                         ::testing::Values(ColourAnswer{"Number", "9", 9},
                                           ColourAnswer{"NumberInSpaces", "  12 ", 12},
                                           ColourAnswer{"Name", "light cyan", 11},
                                           ColourAnswer{"NameInOtherCase", "Light  CYAN ", 11},
                                           ColourAnswer{"OneWordName", "yellow", 14},
                                           ColourAnswer{"Black", "black", 0},
                                           ColourAnswer{"NumberOutOfRange", "99", 99},
                                           ColourAnswer{"NameNotListed", "nine", std::nullopt},
                                           ColourAnswer{"HalfAName", "light", std::nullopt},
                                           ColourAnswer{"Empty", " ", std::nullopt},
                                           ColourAnswer{"NumberAndWord", "9 x", std::nullopt}),
                         support::CaseName());

// Answers for the four items after the colours: title, record, base, and
// the end of the names.
std::vector<std::string> withColours(std::vector<std::string> colours,
                                     std::vector<std::string> rest) {
  // The colours are asked before the title, so their answers go in front. `colours` is this
  // function's own copy, so growing it changes no list of the caller.
  colours.insert(colours.end(), rest.begin(), rest.end());
  return colours;
}

TEST(Prompts, TakesColourNamesAndSaysWhatEachColumnHolds) {
  support::RecordingTerminal terminal(true);
  // Seven answers serve six colours. "nine" is refused and "yellow" answers the same question
  // again; the empty answer then keeps the default 11, "Light Red" gives 12 and "0" gives 0.
  terminal.input =
      withColours({"light blue", " 3 ", "nine", "yellow", "", "Light Red", "0"}, {"", "", "", ""});
  BoardChoices choices;
  ASSERT_TRUE(askForChoices(terminal, choices, Questions{}));
  EXPECT_EQ(choices.colours, (std::array<int, 6>{9, 3, 14, 11, 12, 0}));
  // Each piece is looked for on its own, so neither the order of the pieces nor the text between
  // them is checked here.
  for (const char* text :
       {"Colours, by number or name:\n  0 black, 1 blue, 2 green, 3 cyan\n",
        "Colour of the frame [9 light blue]: ",
        "  Not usable: give a number from 0 to 15 or a colour name from the list.\n",
        "Colour of the name column (caller record bytes 1-142) [11 light cyan]: ",
        "Colour of the middle column (bytes 143-152) [10 light green]: ",
        "Colour of the right column (bytes 153-157) [12 light red]: ",
        "The caller record is the file the board writes after each call. The bulletin\n"
        "shows the name (its bytes 1-142, up to a zero byte), the 10 bytes after it\n"
        "(143-152) in the middle column and the 5 at the right (153-157) in the right\n"
        "column.\n"}) {
    EXPECT_NE(terminal.out.find(text), std::string::npos) << text;
  }
}

TEST(Prompts, PutsTypedTextInCodePage437AndRefusesWhatItCannotShow) {
  support::RecordingTerminal terminal(true, 0, true);
  // After six kept colours the first title is refused and the second takes its place, then two
  // empty answers keep the paths. "J\xC3\xBCrgen " is taken with a note, the euro sign is refused
  // without ending the list, "SYSOP" is taken and the empty line ends the names.
  terminal.input = withColours(
      {"", "", "", "", "", ""},
      {"Price \xE2\x82\xAC", "Caf\xC3\xA9", "", "", "J\xC3\xBCrgen ", "\xE2\x82\xAC", "SYSOP", ""});
  BoardChoices choices;
  ASSERT_TRUE(askForChoices(terminal, choices, Questions{true, true, true}));
  EXPECT_EQ(choices.title, "Caf\x82");
  // The two typed bytes C3 BC become the single byte 81. The space at the end stays, since the
  // note only informs and does not trim the name.
  EXPECT_EQ(choices.excluded, (std::vector<std::string>{"J\x81rgen ", "SYSOP"}));
  for (const char* text :
       {"  Not usable: the title holds \"\xE2\x82\xAC\" (U+20AC), a character code page 437 "
        "has no\n    glyph for, so the bulletin cannot show it.\n",
        "  Note: the excluded name \"J\xC3\xBCrgen \" ends in 1 space; names are compared\n"
        "    exactly, so it excludes only a caller whose record has them too.\n",
        "  Not usable: the name holds \"\xE2\x82\xAC\" (U+20AC)"}) {
    EXPECT_NE(terminal.out.find(text), std::string::npos) << text;
  }
}

// A title with a control byte (typed in a locale that is not UTF-8, where
// bytes are taken as they are) and a base that begins with - are asked for
// again, saying why.
TEST(Prompts, AsksAgainForAControlByteInTheTitleAndABaseBeginningWithADash) {
  support::RecordingTerminal terminal(true, 0, false);
  // The escape byte 1B is the 27 of the message. Both refused answers are followed by their
  // replacement, and the empty answer between "Board" and "-news" keeps the record path.
  terminal.input =
      withColours({"", "", "", "", "", ""}, {"\x1b[5mBoard", "Board", "", "-news", "news", ""});
  BoardChoices choices;
  ASSERT_TRUE(askForChoices(terminal, choices, Questions{true, true, true}));
  EXPECT_EQ(choices.title, "Board");
  EXPECT_EQ(choices.bulletinBase, "news");
  for (const char* text :
       {"  Not usable: the title holds the control byte 27, which callers' terminals\n"
        "    would take as a command.\n",
        "  Not usable: the bulletin base begins with -, which the board's programs could\n"
        "    take for an option.\n"}) {
    EXPECT_NE(terminal.out.find(text), std::string::npos) << text << "\n" << terminal.out;
  }
}

// The default in brackets is drawn as the terminal shows it, and an empty
// answer keeps the bytes as they are.
TEST(Prompts, ShowsCodePage437DefaultsAsGlyphsAndKeepsThem) {
  support::RecordingTerminal terminal(true, 0, true);
  // The first empty answer takes the default y and keeps the names; the second ends the list of
  // new names at once.
  terminal.input = {"", ""};
  BoardChoices choices;
  choices.excluded = {"Ren\x82"};
  // With `configuration` off, no colour, title or path is asked for, so the script holds answers
  // for the names alone.
  Questions names{false, true, true};
  ASSERT_TRUE(askForChoices(terminal, choices, names));
  EXPECT_EQ(choices.excluded, std::vector<std::string>{"Ren\x82"});
  // The whole output is compared, so an extra or missing prompt fails the test too. The stored
  // byte 82 has to appear as the UTF-8 bytes C3 A9.
  EXPECT_EQ(terminal.out,
            "Names never to show now: \"Ren\xC3\xA9\"\n"
            "Keep them? [y]: "
            "Names never to show, one per line, exactly as the caller record holds them\n"
            "(letter case and trailing spaces count); an empty line ends the list.\n"
            "Excluded name: ");
}

TEST(Prompts, DroppingTheCurrentNamesLeavesOnlyTheNewOnes) {
  support::RecordingTerminal terminal(true);
  // "n" drops SYSOP, "Guest" is added to the emptied list, and the empty line ends it.
  terminal.input = {"n", "Guest", ""};
  BoardChoices choices;
  choices.excluded = {"SYSOP"};
  ASSERT_TRUE(askForChoices(terminal, choices, Questions{false, true, false}));
  EXPECT_EQ(choices.excluded, std::vector<std::string>{"Guest"});
}

TEST(Prompts, ALongUtf8TitleIsMeasuredInCodePage437Bytes) {
  support::RecordingTerminal terminal(true, 0, true);
  std::string typed;
  for (int i = 0; i < 55; ++i) typed += "\xC3\xA9";  // 110 bytes typed, 55 in code page 437
  terminal.input = withColours({"", "", "", "", "", ""}, {typed, "", "", ""});
  BoardChoices choices;
  ASSERT_TRUE(askForChoices(terminal, choices, Questions{true, true, true}));
  EXPECT_EQ(choices.title, std::string(55, '\x82'));
  // The absence of this text shows that no cut was offered for the 55 converted bytes.
  EXPECT_EQ(terminal.out.find("Cut it"), std::string::npos);
}

}  // namespace
}  // namespace mossbell::install
