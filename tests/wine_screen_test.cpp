// The screen of the Windows build, checked for real: mossbell.exe runs under
// wine in a pseudo-terminal, wine draws the program's console on that
// terminal, and a terminal emulator reads the screen back cell by cell.
//
// MOSSBELL_WINDOWS_BUILD names the Windows build directory (the one holding
// src/mossbell.exe): scripts/windows sets it, through the test preset
// "wine-screen". Every test skips, saying why, when wine is not installed or
// the variable is not set (a plain `ctest` in the build folder), and fails
// when the build it names has no mossbell.exe. wine runs in the prefix
// WINEPREFIX names (its own default when unset).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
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
using support::RowsCase;
using support::rowsOf;
using support::writeFile;

constexpr const char* wine = "/usr/bin/wine";

// The Windows form of a Unix path, as wine's drive Z: shows it.
std::string windowsPath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

// A fresh board directory with the stand-in converter and compiler as the
// command interpreter finds them: batch files in bin/, which is put first
// on the PATH wine gives the program. The board's own files are left to
// the test. A test skips without wine or a named Windows build, and fails at
// once when the build named has no mossbell.exe.
class WineScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(wine, X_OK) != 0) {
      GTEST_SKIP() << "wine is not installed, so the Windows build's screens are not checked "
                      "(scripts/windows installs it and runs them)";
    }
    const char* build = std::getenv("MOSSBELL_WINDOWS_BUILD");
    if (build == nullptr || *build == '\0') {
      GTEST_SKIP() << "MOSSBELL_WINDOWS_BUILD does not name the Windows build directory (the "
                      "one holding src/mossbell.exe), so its screens are not checked "
                      "(scripts/windows runs them)";
    }
    program_ = std::string(build) + "/src/mossbell.exe";
    ASSERT_TRUE(support::fileExists(program_)) << "no Windows build of mossbell at " << program_;
    ::mkdir(bin_.c_str(), 0755);
    writeStandIn("ansi2mec", "@echo ansi2mec stand-in");
    writeStandIn("mecca", "@echo mecca stand-in");
  }

  // Writes bin/NAME.cmd, a batch file of one command line.
  void writeStandIn(const std::string& name, const std::string& command) {
    writeFile(bin_ + "/" + name + ".cmd", command + "\r\n");
  }

  // The board's caller is `name`, listed in DONOT.INC after SYSOP.
  static void writeListedCaller(const std::string& name) {
    support::writeBoard({.callerName = name, .exclusions = "SYSOP\r\n" + name + "\r\n"});
  }

  // mossbell.exe under wine in the board, with its three standard streams on
  // the screen's terminal, in a UTF-8 locale.
  support::Launch onTerminal() const {
    support::Launch launch;
    launch.program = wine;
    launch.args = {program_};
    launch.directory = dir_.path();
    launch.in = launch.out = launch.err = support::Stream::terminal();
    launch.environment = {{"LC_ALL", "C.UTF-8"},
                          {"TERM", "xterm"},
                          {"WINEDEBUG", "-all"},
                          {"WINEPATH", windowsPath(bin_)}};
    return launch;
  }

  support::BoardDir dir_;
  std::string bin_ = dir_.path() + "/bin";
  std::string program_;  // the Windows build's mossbell.exe
};

class WineScreenRows : public WineScreenTest, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(WineScreenRows, ClearsTheScreenAndDrawsEveryRowInLightCyan) {
  const RowsCase& c = GetParam();
  if (!c.listedCaller.empty()) writeListedCaller(c.listedCaller);
  EmulatedScreen screen(25, c.columns);
  screen.feed("old text\r\nmore old text\r\n");
  EXPECT_EQ(screen.run(onTerminal()), c.status);
  expectLightCyanRows(screen, c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WineScreenRows,
    ::testing::Values(
        RowsCase{"NoConfiguration", 80, "", 1, rowsOf(bannerLine + configurationLines)},
        RowsCase{"WrapsAtTheTerminalWidth", 40, "", 1,
                 rowsOf(bannerText.substr(0, 40) + "\r\n" + bannerText.substr(40) + "\r\n" +
                        configurationLines)},
        RowsCase{"ListedNameOf90BytesWraps", 80, std::string(80, 'A') + std::string(10, 'B'), 0,
                 rowsOf(bannerLine + excludedLead + "\r\n" + std::string(80, 'A') + "\r\n" +
                        std::string(10, 'B') + "\r\n")}),
    support::CaseName());

using WineScreen = WineScreenTest;

// Box lines, accents, a face, the house and an escape sequence in a name:
// each byte is drawn as its code page 437 glyph, and the escape sequence is
// not obeyed (the banner stays).
TEST_F(WineScreen, DrawsTheGlyphsOfANameInCodePage437) {
  writeListedCaller(
      "\xC9\xCD\xBB J\x81rgen \xA5\xA3\xA4"
      "ez \x01\x7f\x1b[2J");
  EmulatedScreen screen(25, 80);
  EXPECT_EQ(screen.run(onTerminal()), 0);
  expectLightCyanRows(screen, rowsOf(bannerLine + excludedLead +
                                     "\u2554\u2550\u2557 J\u00fcrgen \u00d1\u00fa\u00f1"
                                     "ez \u263A\u2302\u2190[2J\r\n"));
}

// The preview draws the bulletin's bright colours (bold, then a colour) as
// the bright forms: the frame in light blue (9), the title in white (15).
TEST_F(WineScreen, PreviewDrawsTheBulletinsBrightColours) {
  support::writeBoard({});
  EmulatedScreen screen(25, 80);
  support::Launch launch = onTerminal();
  launch.args = {program_.substr(0, program_.rfind('/')) + "/mossbell-install.exe", "--preview"};
  EXPECT_EQ(screen.run(launch), 0);
  // The column (from 1) where `text` starts on `row`; 0 when it is not there.
  auto columnOf = [&](int row, const std::string& text) {
    std::size_t at = screen.row(row).find(text);
    return at == std::string::npos ? 0 : cellsOf(screen.row(row).substr(0, at)) + 1;
  };
  int frame = columnOf(1, "\u2554");
  int title = columnOf(2, "My Board");
  ASSERT_GT(frame, 0) << screen.text();
  ASSERT_GT(title, 0) << screen.text();
  EXPECT_EQ(screen.foreground(1, frame), 12);
  EXPECT_EQ(screen.foreground(2, title), 15);
}

// A line that fills its row exactly (the 31 bytes of the lead and a name of
// 49) leaves the cursor at the start of the next row, not one further: the
// console has moved there already when the row filled.
TEST_F(WineScreen, AFullRowIsNotFollowedByABlankRow) {
  writeListedCaller(std::string(49, 'N'));
  EmulatedScreen screen(25, 80);
  EXPECT_EQ(screen.run(onTerminal()), 0);
  expectLightCyanRows(screen, rowsOf(bannerLine + excludedLead + std::string(49, 'N') + "\r\n"));
  EXPECT_EQ(screen.cursor(), std::make_pair(3, 1)) << screen.text();
}

// With standard output in a file, the console itself is still cleared.
TEST_F(WineScreen, RedirectedOutputStillClearsTheConsole) {
  EmulatedScreen screen(25, 80);
  screen.feed("old text\r\nmore old text");
  support::Launch launch = onTerminal();
  launch.out = support::Stream::file(dir_.path() + "/console.txt");
  EXPECT_EQ(screen.run(launch), 1);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(screen.row(r), "") << "row " << r;
  EXPECT_EQ(support::readFile("console.txt"), bannerLine + configurationLines);
}

// Children that leave the cursor somewhere on the row, and where "Done." goes.
struct DoneCase {
  std::string name;
  std::string converter;          // the stand-in converter's command
  std::string compiler;           // the stand-in compiler's command
  std::vector<std::string> rows;  // from row 1
  friend void PrintTo(const DoneCase& c, std::ostream* out) { *out << c.name; }
};

class WineDoneRow : public WineScreenTest, public ::testing::WithParamInterface<DoneCase> {};

TEST_P(WineDoneRow, ContinuesWhereTheChildrenLeftTheCursor) {
  const DoneCase& c = GetParam();
  writeStandIn("ansi2mec", c.converter);
  writeStandIn("mecca", c.compiler);
  support::writeBoard();
  EmulatedScreen screen(25, 80);
  EXPECT_EQ(screen.run(onTerminal()), 0);
  for (std::size_t r = 0; r < c.rows.size(); ++r) {
    EXPECT_EQ(screen.row(static_cast<int>(r) + 1), c.rows[r]) << "row " << r + 1 << "\n"
                                                              << screen.text();
  }
  // The last line is ended: the cursor waits at the start of the row below.
  EXPECT_EQ(screen.cursor(), std::make_pair(static_cast<int>(c.rows.size()), 1));
}

// A batch line that prints `text` with no line end.
std::string printsWithoutLineEnd(const std::string& text) {
  return "@<nul set /p =" + text;
}

INSTANTIATE_TEST_SUITE_P(
    Cursors, WineDoneRow,
    ::testing::Values(
        DoneCase{"StandInsEndTheirLines", "@echo ansi2mec stand-in", "@echo mecca stand-in",
                 rowsOf(bannerLine + "ansi2mec stand-in\r\nmecca stand-in\r\nDone.\r\n")},
        DoneCase{"RoomLeftOnTheRow", printsWithoutLineEnd("converted "),
                 printsWithoutLineEnd("compiled "),
                 rowsOf(bannerLine + "converted compiled Done.\r\n")},
        // The cursor was left at column 78: too little room for "Done.".
        DoneCase{"TooLittleRoomLeft", printsWithoutLineEnd(std::string(77, '0')), "@rem",
                 rowsOf(bannerLine + std::string(77, '0') + "\r\nDone.\r\n")},
        // The row was filled to its last column.
        DoneCase{"RowFilled", printsWithoutLineEnd(std::string(80, '0')), "@rem",
                 rowsOf(bannerLine + std::string(80, '0') + "\r\nDone.\r\n")}),
    support::CaseName());

}  // namespace
}  // namespace mossbell
