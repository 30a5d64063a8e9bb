// The screen of the Windows build, checked for real: mossbell.exe runs under
// wine in a pseudo-terminal, wine draws the program's console on that
// terminal, and a terminal emulator reads the screen back cell by cell. The
// screens both builds draw are in cases/screen_cases.cpp, run here under
// wine; this file adds what only the Windows build has.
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
#include <string>

#include "cases/screen_board.h"
#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/emulated_screen.h"
#include "support/expectations.h"
#include "support/program.h"

namespace mossbell {
namespace {

constexpr const char* wine = "/usr/bin/wine";

// The Windows form of a Unix path, as wine's drive Z: shows it.
std::string windowsPath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

}  // namespace

namespace cases {

// What the screen cases need of the Windows build: the stand-in converter
// and compiler are batch files in bin/, which is put first on the PATH wine
// gives the program. A test skips without wine or a named Windows build,
// and fails at once when the build named has no mossbell.exe.
void ScreenTest::SetUp() {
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
  writeStandIn("ansi2mec", "ansi2mec stand-in", true);
  writeStandIn("mecca", "mecca stand-in", true);
}

// mossbell.exe under wine.
support::Launch ScreenTest::onTerminal() const {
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

// bin/NAME.cmd, a batch file of one command line.
void ScreenTest::writeStandIn(const std::string& name, const std::string& text,
                              bool endsLine) const {
  std::string command = endsLine       ? "@echo " + text
                        : text.empty() ? std::string("@rem")
                                       : "@<nul set /p =" + text;
  support::writeFile(bin_ + "/" + name + ".cmd", command + "\r\n");
}

}  // namespace cases

namespace {

using cases::Screen;
using support::bannerLine;
using support::cellsOf;
using support::EmulatedScreen;

// The preview draws the bulletin's bright colours (bold, then a colour) as
// the bright forms: the frame in light blue (9), the title in white (15).
TEST_F(Screen, PreviewDrawsTheBulletinsBrightColours) {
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

}  // namespace
}  // namespace mossbell
