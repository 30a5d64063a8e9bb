#include "console/console.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/console_sequences.h"
#include "support/board_test.h"
#include "support/fake_platform.h"

namespace mossbell {
namespace {

using support::RecordingTerminal;

const std::string fixed = "Name in DONOT.INC - Do Not Use ";

TEST(StreamConsole, LinesEndInCrLfAndCarryNoEscapes) {
  RecordingTerminal terminal(false);
  Console console(terminal);
  console.clearConsole();
  console.setConsoleColour(11, 0);
  console.printLine("Banner");
  console.printText("ab");
  console.printLine("cd");
  EXPECT_EQ(terminal.out, "Banner\r\nabcd\r\n");
  EXPECT_EQ(terminal.clears, 1);  // the controlling terminal is cleared all the same
}

struct WrapCase {
  std::size_t nameLength;
  std::string expected;
  std::string name() const { return "Name" + std::to_string(nameLength); }
  friend void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.name(); }
};

class StreamExclusionTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(StreamExclusionTest, NameStartsANewLineOnlyWhenItDoesNotFit) {
  RecordingTerminal terminal(false);
  Console console(terminal);
  console.printText(fixed);
  console.printLine(std::string(GetParam().nameLength, 'N'));
  EXPECT_EQ(terminal.out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, StreamExclusionTest,
    ::testing::Values(WrapCase{3, fixed + "NNN\r\n"},
                      WrapCase{49, fixed + std::string(49, 'N') + "\r\n"},
                      WrapCase{50, fixed + "\r\n" + std::string(50, 'N') + "\r\n"},
                      WrapCase{90, fixed + "\r\n" + std::string(90, 'N') + "\r\n"}),
    support::CaseName());

TEST(StreamConsole, ControlBytesMoveTheColumn) {
  RecordingTerminal terminal(false);
  Console console(terminal);
  console.printText("a\nb");  // 10 is written as CR LF; the column restarts
  EXPECT_EQ(terminal.out, "a\r\nb");
  console.printText(std::string(79, 'x'));  // column 2: 79 fit exactly
  EXPECT_EQ(terminal.out, "a\r\nb" + std::string(79, 'x'));
  terminal.out.clear();
  console.printLine("");
  console.printText("\t");  // column 9
  console.printText(std::string(72, 'y'));
  console.printText("z");  // column 81: a fresh line first
  EXPECT_EQ(terminal.out, "\r\n\t" + std::string(72, 'y') + "\r\nz");
  terminal.out.clear();
  console.printText("\x0c");  // 12 sets the column to 1 and is written unchanged
  console.printText(std::string(80, 'w'));
  EXPECT_EQ(terminal.out, "\x0c" + std::string(80, 'w'));
}

TEST(StreamConsole, ChildOutputDoesNotMoveTheColumn) {
  RecordingTerminal terminal(false);
  terminal.cursorAnswer = 70;
  Console console(terminal);
  console.continueAfterChildProcess();
  console.printLine(std::string(20, 'd'));
  EXPECT_EQ(terminal.out, std::string(20, 'd') + "\r\n");
}

TEST(ScreenConsole, ClearsAndColoursWithItsOwnSequences) {
  RecordingTerminal terminal(true, 80);
  Console console(terminal);
  console.clearConsole();
  console.setConsoleColour(11, 0);
  console.printLine("Hi");
  EXPECT_EQ(terminal.out, "\x1b[0;37;40m\x1b[2J\x1b[H\x1b[0;96;40mHi\r\n");
  EXPECT_EQ(terminal.clears, 0);
}

TEST(ScreenConsole, WrapsAtTheTerminalWidth) {
  RecordingTerminal terminal(true, 10);
  Console console(terminal);
  console.printLine(std::string(25, 'a'));
  EXPECT_EQ(terminal.out, std::string(10, 'a') + "\r\n" + std::string(10, 'a') + "\r\n" +
                              std::string(5, 'a') + "\r\n");
  terminal.out.clear();
  console.printText(std::string(10, 'b'));  // fills the row exactly
  console.printLine("c");                   // no room left: a fresh line
  EXPECT_EQ(terminal.out, std::string(10, 'b') + "\r\nc\r\n");
}

struct GlyphCase {
  std::string name;
  std::string text;
  bool utf8;
  std::string drawn;
  platform::ScreenCharset charset = platform::ScreenCharset::codePage437;  // when not UTF-8
  friend void PrintTo(const GlyphCase& c, std::ostream* out) { *out << c.name; }
};

class ScreenGlyphTest : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(ScreenGlyphTest, DrawsBytesAsGlyphsNeverAsControls) {
  RecordingTerminal terminal(true, 80, GetParam().utf8);
  terminal.charset = GetParam().charset;
  Console console(terminal);
  console.printText(GetParam().text);
  EXPECT_EQ(terminal.out, GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, ScreenGlyphTest,
    ::testing::Values(
        GlyphCase{"EscapeAsArrow", "\x1b[2J", true, "\u2190[2J"},
        GlyphCase{"SmileyFace", "\x01", true, "\u263A"},
        GlyphCase{"BoxCorners", "\xC9\xCD\xBB", true, "\u2554\u2550\u2557"},
        GlyphCase{"HouseAndCent", "\x7f\x9b", true, "\u2302\u00A2"},
        GlyphCase{"ZeroAsSpace", std::string("\0", 1), true, " "},
        GlyphCase{"CodePage437ControlsAsQuestionMarks", "\x1b[2J\x01\x9b", false, "?[2J?\x9b"},
        GlyphCase{"CodePage437HighBytesKept", "\xC9\xFF\x81", false, "\xC9\xFF\x81"},
        GlyphCase{"Latin1LettersAsTheirBytes",
                  "J\x81rgen \xA5\xA3\xA4"
                  "ez \xC9",
                  false,
                  "J\xFCrgen \xD1\xFA\xF1"
                  "ez ?",
                  platform::ScreenCharset::latin1},
        GlyphCase{"AsciiOnlyTheRestQuestionMarks", "J\x81rgen\x01", false, "J?rgen?",
                  platform::ScreenCharset::ascii},
        GlyphCase{"BellKept", "\a", true, "\a"},
        GlyphCase{"TabAsSpaces", "a\tb", true, "a       b"},
        GlyphCase{"CarriageReturnEndsLine", "a\rb", true, "a\r\nb"},
        GlyphCase{"LineFeedEndsLine", "a\nb", true, "a\r\nb"},
        GlyphCase{"VerticalTabHomes", "ab\x0b", true, "ab\x1b[H"},
        GlyphCase{"FormFeedClears", "ab\x0c", true, "ab\x1b[2J\x1b[H"},
        GlyphCase{"CursorMoves", "ab\x1c\x1d\x1e\x1f", true, "ab\x1b[C\x1b[D\x1b[A\x1b[B"},
        GlyphCase{"LeftAtColumnOne", "\x1d", true, ""}),
    support::CaseName());

// A tab goes to the next column of the eight-column grid, over the row's
// end where the grid's next column is on the next row; on a screen of fewer
// than eight columns, which has no second column of the grid, it ends the
// row instead.
TEST(ScreenConsole, TabStopsOnScreensOfEveryWidth) {
  struct Case {
    int width;
    std::string text;
    std::string drawn;
  };
  for (const Case& c : {Case{5, "a\tb", "a    \r\nb"}, Case{1, "\t\t", " \r\n "},
                        Case{7, "abcdefg\tb", "abcdefg\r\n       \r\nb"},
                        Case{10, "abcdefghi\tb", "abcdefghi \r\n        b"}}) {
    RecordingTerminal terminal(true, c.width);
    Console console(terminal);
    console.printText(c.text);
    EXPECT_EQ(terminal.out, c.drawn) << c.width << " columns";
  }
}

TEST(ScreenConsole, ContinuesWhereAChildLeftTheCursor) {
  RecordingTerminal terminal(true, 80);
  Console console(terminal);
  terminal.cursorAnswer = 70;
  console.continueAfterChildProcess();
  console.printLine("Done.");  // fits in columns 70 to 74
  console.printText(std::string(5, 'x'));
  terminal.cursorAnswer = 77;
  console.continueAfterChildProcess();
  console.printLine("Done.");  // does not fit in columns 77 to 80
  EXPECT_EQ(terminal.out, "Done.\r\nxxxxx\r\nDone.\r\n");
}

TEST(ScreenConsole, NoAnswerFromTheTerminalMeansColumnOne) {
  RecordingTerminal terminal(true, 80);
  Console console(terminal);
  console.printText(std::string(60, 'x'));
  console.continueAfterChildProcess();
  console.printLine(std::string(30, 'y'));
  EXPECT_EQ(terminal.out, std::string(60, 'x') + std::string(30, 'y') + "\r\n");
}

TEST(ScreenConsole, UnknownWidthIs80) {
  // Eighty columns: a text of 21 bytes after 60 moves to a fresh line, one of
  // 20 does not.
  RecordingTerminal terminal(true, 0);
  Console console(terminal);
  console.printText(std::string(60, 'x'));
  console.printText(std::string(20, 'y'));
  console.printText(std::string(1, 'z'));
  EXPECT_EQ(terminal.out, std::string(60, 'x') + std::string(20, 'y') + "\r\nz");
}

// The commands of the escape sequences in `out`; a sequence outside the
// console's contract is added to `strangers`.
std::set<platform::ScreenCommand> commandsSent(std::string_view out,
                                               std::vector<std::string>& strangers) {
  std::set<platform::ScreenCommand> commands;
  for (std::size_t at = out.find('\x1b'); at != std::string_view::npos; at = out.find('\x1b', at)) {
    std::size_t length = platform::sequenceLength(out.substr(at));
    std::string_view sequence = out.substr(at, length == 0 ? out.size() - at : length);
    std::optional<platform::ScreenSequence> read = platform::readScreenSequence(sequence);
    if (read) {
      commands.insert(read->command);
    } else {
      strangers.emplace_back(sequence.substr(1));
    }
    at += sequence.size();
  }
  return commands;
}

// Every escape sequence the screen console sends, whatever it is asked to
// do, is one of the contract's, and between them they use every command
// the contract has: each colour (in range or not), every byte at every
// column of narrow and wide screens, in every character set, after a child
// left the cursor anywhere.
TEST(ScreenConsole, SendsOnlyTheSequencesOfItsContract) {
  std::set<platform::ScreenCommand> used;
  std::vector<std::string> strangers;
  for (bool utf8 : {true, false}) {
    for (int width : {0, 1, 7, 8, 13, 80}) {
      RecordingTerminal terminal(true, width, utf8);
      terminal.cursorAnswer = width + 3;
      Console console(terminal);
      console.clearConsole();
      for (int fg : {-1, 0, 7, 8, 15, 16, 300}) {
        for (int bg = -1; bg <= 16; ++bg) {
          console.setConsoleColour(static_cast<ColourIndex>(fg), static_cast<ColourIndex>(bg));
        }
      }
      std::string everyByte;
      for (int byte = 0; byte < 256; ++byte) everyByte.push_back(static_cast<char>(byte));
      console.printText(everyByte);
      console.continueAfterChildProcess();
      console.printLine(everyByte + everyByte);
      console.printText("\x1c\x1d\x1e\x1f\x0b\x0c");
      console.clearConsole();
      std::set<platform::ScreenCommand> commands = commandsSent(terminal.out, strangers);
      used.insert(commands.begin(), commands.end());
    }
  }
  EXPECT_EQ(strangers, std::vector<std::string>{});
  EXPECT_EQ(used, std::set<platform::ScreenCommand>(platform::screenCommands.begin(),
                                                    platform::screenCommands.end()));
}

}  // namespace
}  // namespace mossbell
