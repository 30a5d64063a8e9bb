// The screen target, checked for real: the binary runs in a pseudo-terminal
// whose output drives a terminal emulator, and the emulator's screen is read
// back cell by cell.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/emulated_screen.h"
#include "support/expectations.h"
#include "support/program.h"

namespace mossbell {
namespace {

using support::bannerLine;
using support::bannerText;
using support::cellsOf;
using support::configurationLines;
using support::EmulatedScreen;
using support::excludedLead;
using support::expectLightCyanRows;
using support::lightCyan;
using support::readFile;
using support::RowsCase;
using support::rowsOf;

// A fresh directory with the stand-ins; the board itself is written by each
// test.
class ScreenTest : public support::StandInBoard {
 protected:
  // The board's caller is `name`, listed in DONOT.INC after SYSOP.
  void writeListedCaller(const std::string& name) {
    support::writeBoard({.callerName = name, .exclusions = "SYSOP\r\n" + name + "\r\n"});
  }

  // `program` in the board, with its three standard streams on the screen's
  // terminal, in a UTF-8 locale.
  support::Launch onTerminal(const std::string& program = MOSSBELL_BINARY) {
    support::Launch launch = mossbell();
    launch.program = program;
    launch.in = launch.out = launch.err = support::Stream::terminal();
    launch.environment = {{"LC_ALL", "C.UTF-8"}, {"TERM", "xterm"}};
    return launch;
  }
};

class Screen : public ScreenTest, public ::testing::Test {};

class ScreenRows : public ScreenTest, public ::testing::TestWithParam<RowsCase> {};

TEST_P(ScreenRows, ClearsTheScreenAndDrawsEveryRowInLightCyan) {
  const RowsCase& c = GetParam();
  if (!c.listedCaller.empty()) writeListedCaller(c.listedCaller);
  EmulatedScreen screen(25, c.columns);
  screen.feed("old text\r\nmore old text\r\n");
  EXPECT_EQ(screen.run(onTerminal()), c.status);
  expectLightCyanRows(screen, c.rows);
}

const std::string name50(50, 'N');

INSTANTIATE_TEST_SUITE_P(
    Runs, ScreenRows,
    ::testing::Values(
        RowsCase{"NoConfiguration", 80, "", 1, rowsOf(bannerLine + configurationLines)},
        RowsCase{"WrapsAtTheTerminalWidth", 40, "", 1,
                 rowsOf(bannerText.substr(0, 40) + "\r\n" + bannerText.substr(40) + "\r\n" +
                        configurationLines)},
        RowsCase{"ListedNameOf50BytesOnItsOwnRow", 80, name50, 0,
                 rowsOf(bannerLine + excludedLead + "\r\n" + name50 + "\r\n")},
        RowsCase{"ListedNameOf90BytesWraps", 80, std::string(80, 'A') + std::string(10, 'B'), 0,
                 rowsOf(bannerLine + excludedLead + "\r\n" + std::string(80, 'A') + "\r\n" +
                        std::string(10, 'B') + "\r\n")},
        // ESC shows as a left arrow, the bell sounds, 0x01 is a face, 0x9B a
        // cent sign; the screen is not cleared by the name.
        RowsCase{"EscapeInANameIsDrawnAndNotObeyed", 80,
                 "EVIL\x1b[2J\x1b]0;t\x07\x01\x9b"
                 "1mX",
                 0,
                 rowsOf(bannerLine + excludedLead +
                        "EVIL\u2190[2J\u2190]0;t\u263A\u00A2"
                        "1mX\r\n")}),
    support::CaseName());

// The locale and terminal type of the session, and what a listed caller's
// name (code page 437 bytes: "Jürgen Ñúñez") looks like on the screen.
struct LocaleCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> environment;
  std::string row2;  // the screen's second row, under the banner
  bool escapes;      // whether the terminal received any escape byte
  friend void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.name; }
};

class ScreenLocale : public ScreenTest, public ::testing::TestWithParam<LocaleCase> {};

TEST_P(ScreenLocale, DrawsTheNameAsTheTerminalCan) {
  writeListedCaller(
      "J\x81rgen \xA5\xA3\xA4"
      "ez");
  EmulatedScreen screen(25, 80);
  support::Launch launch = onTerminal();
  launch.environment = GetParam().environment;
  EXPECT_EQ(screen.run(launch), 0);
  EXPECT_EQ(screen.row(2), GetParam().row2) << screen.text();
  EXPECT_EQ(screen.raw.find('\x1b') != std::string::npos, GetParam().escapes) << screen.raw;
}

INSTANTIATE_TEST_SUITE_P(
    Locales, ScreenLocale,
    ::testing::Values(LocaleCase{"Utf8",
                                 {{"LC_ALL", "C.UTF-8"}, {"TERM", "xterm"}},
                                 excludedLead + "J\u00fcrgen \u00d1\u00fa\u00f1"
                                                "ez",
                                 true},
                      // No character set named: today's terminals draw UTF-8.
                      LocaleCase{"CLocale",
                                 {{"LC_ALL", "C"}, {"TERM", "xterm"}},
                                 excludedLead + "J\u00fcrgen \u00d1\u00fa\u00f1"
                                                "ez",
                                 true},
                      LocaleCase{"PosixLocale",
                                 {{"LC_ALL", "POSIX"}, {"TERM", "xterm"}},
                                 excludedLead + "J\u00fcrgen \u00d1\u00fa\u00f1"
                                                "ez",
                                 true},
                      // A dumb terminal gets the stream form: the bytes as they are, and no
                      // escape sequence at all (the emulator shows the bytes it cannot
                      // decode as replacement characters).
                      LocaleCase{"DumbTerminal",
                                 {{"LC_ALL", "C.UTF-8"}, {"TERM", "dumb"}},
                                 excludedLead + "J\ufffdrgen \ufffd\ufffd\ufffd"
                                                "ez",
                                 false}),
    support::CaseName());

// A terminal that answers the cursor query only after the wait: the late
// answer is read and dropped, never left for the next program to read.
TEST_F(Screen, LateCursorAnswerIsNotLeftForTheNextProgram) {
  support::writeBoard();
  EmulatedScreen screen(25, 80);
  screen.answerDelay = std::chrono::milliseconds(1200);
  support::Launch launch = onTerminal("/bin/sh");
  launch.args = {"-c", "\"$0\"; sleep 1; stty -icanon min 0 time 0; cat > leftover.txt",
                 MOSSBELL_BINARY};
  EXPECT_EQ(screen.run(launch), 0);
  EXPECT_EQ(readFile("leftover.txt"), "");
  EXPECT_NE(screen.text().find("Done."), std::string::npos) << screen.text();
}

TEST_F(Screen, RedirectedOutputStillClearsTheTerminal) {
  EmulatedScreen screen(25, 80);
  screen.feed("old text\r\nmore old text");
  support::Launch launch = onTerminal();
  launch.out = support::Stream::file(dir_.path() + "/console.txt");
  EXPECT_EQ(screen.run(launch), 1);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(screen.row(r), "") << "row " << r;
  EXPECT_EQ(readFile("console.txt"), bannerLine + configurationLines);
}

// The control sequences the program itself sends to the screen.
bool isOwnSequence(const std::string& raw, std::size_t at, std::size_t& length) {
  static const std::regex own("^\x1b\\[(0;(3[0-7]|9[0-7]);(4[0-7]|10[0-7])m|2J|H|6n|[ABCD])");
  std::smatch match;
  std::string rest = raw.substr(at, 16);
  if (!std::regex_search(rest, match, own)) return false;
  length = static_cast<std::size_t>(match.length(0));
  return true;
}

TEST_F(Screen, NoCallerByteReachesTheTerminalAsAControl) {
  std::string name = "X";
  for (int b = 1; b < 32; ++b) {
    bool obeyed = b == 7 || b == 9 || b == 10 || b == 13 || b == 11 || b == 12 || b >= 28;
    // A name holding byte 26 cannot be listed (the list ends there), so it is
    // never printed.
    if (!obeyed && b != 26) name.push_back(static_cast<char>(b));
  }
  name += "\x7f\x80\x84\x85\x8d\x90\x9b\x9c\x9d\x9e\x9f[31m]2;x";
  writeListedCaller(name);
  EmulatedScreen screen(25, 120);
  EXPECT_EQ(screen.run(onTerminal()), 0);
  EXPECT_EQ(screen.row(1), bannerText);
  std::string drawn = screen.row(2);
  EXPECT_EQ(drawn,
            excludedLead +
                "X\u263A\u263B\u2665\u2666\u2663\u2660\u25D8\u266B"
                "\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2190"
                "\u2302\u00C7\u00E4\u00E0\u00EC\u00C9\u00A2\u00A3\u00A5\u20A7\u0192[31m]2;x");
  // In the raw bytes, every ESC starts one of the program's own sequences,
  // and no other control byte (nor any C1 control) appears at all.
  const std::string& raw = screen.raw;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    auto byte = static_cast<unsigned char>(raw[i]);
    if (byte == 0x1b) {
      std::size_t length = 0;
      ASSERT_TRUE(isOwnSequence(raw, i, length)) << "foreign sequence at " << i;
      i += length - 1;
    } else {
      EXPECT_TRUE(byte >= 32 || byte == '\r' || byte == '\n' || byte == '\a')
          << "control byte " << int(byte) << " at " << i;
      EXPECT_TRUE(byte < 0x80 || byte >= 0xC0 || i > 0) << "stray byte";
    }
  }
}

// Children that leave the cursor somewhere on the row, and where "Done." (or
// the failure pair of a step after them) goes.
struct DoneCase {
  std::string name;
  std::string converter;          // the stand-in converter's script
  std::string compiler;           // the stand-in compiler's script
  std::vector<std::string> rows;  // from row 1
  int status = 0;
  friend void PrintTo(const DoneCase& c, std::ostream* out) { *out << c.name; }
};

class DoneRow : public ScreenTest, public ::testing::TestWithParam<DoneCase> {};

TEST_P(DoneRow, ContinuesWhereTheChildrenLeftTheCursor) {
  const DoneCase& c = GetParam();
  support::writeScript(bin_, "ansi2mec", c.converter);
  support::writeScript(bin_, "mecca", c.compiler);
  support::writeBoard();
  EmulatedScreen screen(25, 80);
  EXPECT_EQ(screen.run(onTerminal()), c.status);
  for (std::size_t r = 0; r < c.rows.size(); ++r) {
    EXPECT_EQ(screen.row(static_cast<int>(r) + 1), c.rows[r]) << "row " << r + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cursors, DoneRow,
    ::testing::Values(
        DoneCase{"RoomLeftOnTheRow", "#!/bin/sh\nprintf 'converted '\n",
                 "#!/bin/sh\nprintf 'compiled '\n",
                 rowsOf(bannerLine + "converted compiled Done.\r\n")},
        // The cursor was left at column 78: too little room for "Done.".
        DoneCase{"TooLittleRoomLeft", "#!/bin/sh\nprintf '%077d' 0\n", "#!/bin/sh\ntrue\n",
                 rowsOf(bannerLine + std::string(77, '0') + "\r\nDone.\r\n")},
        // The converter leaves a directory where the run appends its
        // lines: the failure pair follows the converter's text.
        DoneCase{"FailureAfterTheConverter",
                 "#!/bin/sh\nrm -f LAST.mec; mkdir LAST.mec\nprintf 'converted '\n",
                 "#!/bin/sh\ntrue\n", rowsOf(bannerLine + "converted " + support::historyLines), 1},
        DoneCase{"FailureWithTooLittleRoomLeft",
                 "#!/bin/sh\nrm -f LAST.mec; mkdir LAST.mec\nprintf '%070d' 0\n",
                 "#!/bin/sh\ntrue\n",
                 rowsOf(bannerLine + std::string(70, '0') + "\r\n" + support::historyLines), 1}),
    support::CaseName());

TEST_F(Screen, InstallerAsksForEachItemAndMossbellRunsOnWhatItWrote) {
  // Answers: six colours (the fourth refused once), the title, the caller
  // record, the bulletin base, two excluded names and the end of the list,
  // each typed once its question is on the screen, however slow the
  // machine. Each question and its echoed answer then take one row, which
  // is wide enough for the longest.
  std::vector<EmulatedScreen::Answer> answers = {{"Colour of the frame [", "1\n"},
                                                 {"Colour of the title [", "2\n"},
                                                 {"Colour of the heading [", "3\n"},
                                                 {"Colour of the name column (", "99\n"},
                                                 {"Not usable: colour 99", ""},
                                                 {"Colour of the name column (", "4\n"},
                                                 {"Colour of the middle column (", "\n"},
                                                 {"Colour of the right column (", "\n"},
                                                 {"Title [", "My Board\n"},
                                                 {"Caller record file [", "USER.BBS\n"},
                                                 {"Bulletin path and base name [", "NEWS\n"},
                                                 {"Excluded name: ", "SYSOP\n"},
                                                 {"Excluded name: ", "GUEST\n"},
                                                 {"Excluded name: ", "\n"}};
  EmulatedScreen screen(40, 200);
  EXPECT_EQ(screen.converse(onTerminal(MOSSBELL_INSTALL_BINARY), answers), 0) << screen.text();
  EXPECT_EQ(readFile("MossBell.Cfg"),
            "1\r\n2\r\n3\r\n4\r\n10\r\n12\r\nMy Board\r\nUSER.BBS\r\nNEWS\r\n");
  EXPECT_EQ(readFile("DONOT.INC"), "SYSOP\r\nGUEST\r\n");
  EXPECT_EQ(readFile("MOSSBELL.DAT"), support::emptyHistory());
  bool refused = false;
  bool offeredNames = false;
  for (int r = 1; r <= 40; ++r) {
    refused = refused || screen.row(r).find(
                             "Not usable: colour 99 is not a colour number from 0 "
                             "to 15.") != std::string::npos;
    offeredNames = offeredNames || screen.row(r).find("0 black, 1 blue") != std::string::npos;
  }
  EXPECT_TRUE(refused) << screen.text();
  EXPECT_TRUE(offeredNames) << screen.text();

  support::writeFile("USER.BBS", support::callerRecord("JOHN DOE"));
  support::ProgramResult result = support::run(mossbell());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            bannerLine + support::converterSays + support::compilerSays + support::doneLine);
  EXPECT_EQ(readFile("MOSSBELL.DAT").substr(0, 10), "JOHN DOE\r\n");
}

TEST_F(Screen, InstallerOffersToCutALongTitle) {
  std::string longTitle(60, 'T');
  std::string typed = "\n\n\n\n\n\n" + longTitle + "\ny\n\n\n\n";
  EmulatedScreen screen(40, 100);
  EXPECT_EQ(screen.run(onTerminal(MOSSBELL_INSTALL_BINARY), typed), 0);
  std::string cfg = readFile("MossBell.Cfg");
  EXPECT_NE(cfg.find("\r\n" + std::string(55, 'T') + "\r\n"), std::string::npos);
  EXPECT_EQ(readFile("DONOT.INC"), "\r\n");
}

}  // namespace
}  // namespace mossbell
