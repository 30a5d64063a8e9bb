// The screens that only the Linux build has, checked for real: the binary
// runs in a pseudo-terminal whose output drives a terminal emulator, and the
// emulator's screen is read back cell by cell. The screens both builds draw
// are in cases/screen_cases.cpp, run here on the terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "cases/screen_board.h"
#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/emulated_screen.h"
#include "support/expectations.h"
#include "support/program.h"

namespace mossbell {
namespace cases {

// What the screen cases need of the Linux build.
void ScreenTest::SetUp() {
  support::writeStandIns(bin_);
  program_ = MOSSBELL_BINARY;
}

support::Launch ScreenTest::onTerminal() const {
  support::Launch launch = support::mossbellIn(dir_.path(), bin_);
  launch.program = program_;
  launch.in = launch.out = launch.err = support::Stream::terminal();
  launch.environment = {{"LC_ALL", "C.UTF-8"}, {"TERM", "xterm"}};
  return launch;
}

void ScreenTest::writeStandIn(const std::string& name, const std::string& text,
                              bool endsLine) const {
  support::writeScript(
      bin_, name,
      "#!/bin/sh\nprintf '%s" + std::string(endsLine ? "\\n" : "") + "' '" + text + "'\n");
}

}  // namespace cases

namespace {

using cases::ScreenTest;
using support::bannerLine;
using support::bannerText;
using support::configurationLines;
using support::EmulatedScreen;
using support::excludedLead;
using support::readFile;
using support::rowsOf;

using cases::Screen;

// `launch` starting `program` instead.
support::Launch running(support::Launch launch, const std::string& program) {
  launch.program = program;
  return launch;
}

// The locale and terminal type of the session, and what a listed caller's
// name (code page 437 bytes: "Jürgen Ñúñez") looks like on the screen.
struct LocaleCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> environment;
  std::string row2;  // the screen's second row, under the banner
  bool escapes;      // whether the terminal received any escape byte
  friend void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.name; }
};

class ScreenLocale : public ScreenTest, public ::testing::WithParamInterface<LocaleCase> {};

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
  support::Launch launch = running(onTerminal(), "/bin/sh");
  launch.args = {"-c", "\"$0\"; sleep 1; stty -icanon min 0 time 0; cat > leftover.txt",
                 MOSSBELL_BINARY};
  EXPECT_EQ(screen.run(launch), 0);
  EXPECT_EQ(readFile("leftover.txt"), "");
  EXPECT_NE(screen.text().find("Done."), std::string::npos) << screen.text();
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

// A converter that leaves a directory where the run appends its lines: the
// failure pair follows the converter's text, on its row when it fits.
struct FailureCase {
  std::string name;
  std::string converter;          // the stand-in converter's script
  std::vector<std::string> rows;  // from row 1
  friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class FailureRow : public ScreenTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureRow, ContinuesWhereTheConverterLeftTheCursor) {
  const FailureCase& c = GetParam();
  support::writeScript(bin_, "ansi2mec", c.converter);
  support::writeScript(bin_, "mecca", "#!/bin/sh\ntrue\n");
  support::writeBoard();
  EmulatedScreen screen(25, 80);
  EXPECT_EQ(screen.run(onTerminal()), 1);
  for (std::size_t r = 0; r < c.rows.size(); ++r) {
    EXPECT_EQ(screen.row(static_cast<int>(r) + 1), c.rows[r]) << "row " << r + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cursors, FailureRow,
    ::testing::Values(
        FailureCase{"FailureAfterTheConverter",
                    "#!/bin/sh\nrm -f LAST.mec; mkdir LAST.mec\nprintf 'converted '\n",
                    rowsOf(bannerLine + "converted " + support::historyLines)},
        FailureCase{"FailureWithTooLittleRoomLeft",
                    "#!/bin/sh\nrm -f LAST.mec; mkdir LAST.mec\nprintf '%070d' 0\n",
                    rowsOf(bannerLine + std::string(70, '0') + "\r\n" + support::historyLines)}),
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
  EXPECT_EQ(screen.converse(running(onTerminal(), MOSSBELL_INSTALL_BINARY), answers), 0)
      << screen.text();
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
  support::ProgramResult result = support::run(support::mossbellIn(dir_.path(), bin_));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            bannerLine + support::converterSays + support::compilerSays + support::doneLine);
  EXPECT_EQ(readFile("MOSSBELL.DAT").substr(0, 10), "JOHN DOE\r\n");
}

TEST_F(Screen, InstallerOffersToCutALongTitle) {
  std::string longTitle(60, 'T');
  std::string typed = "\n\n\n\n\n\n" + longTitle + "\ny\n\n\n\n";
  EmulatedScreen screen(40, 100);
  EXPECT_EQ(screen.run(running(onTerminal(), MOSSBELL_INSTALL_BINARY), typed), 0);
  std::string cfg = readFile("MossBell.Cfg");
  EXPECT_NE(cfg.find("\r\n" + std::string(55, 'T') + "\r\n"), std::string::npos);
  EXPECT_EQ(readFile("DONOT.INC"), "\r\n");
}

}  // namespace
}  // namespace mossbell
