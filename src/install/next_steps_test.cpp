/*
 * Compares the whole of nextStepsText's result with literal text, for both shells and for known
 * and unknown directories. The conventions are passed in as part of each case, so the POSIX and
 * the Windows forms are both tested in one run. A change of wording, spacing or line order in the
 * closing lines has to be made here as well.
 */
#include "install/next_steps.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace mossbell::install {
namespace {

struct NextStepsCase {
  std::string name;
  platform::SystemConventions system;
  NextStepPlaces places;
  std::string text;
  // Lets a failure message name the case instead of showing the struct's raw bytes.
  friend void PrintTo(const NextStepsCase& c, std::ostream* out) { *out << c.name; }
};

class NextSteps : public ::testing::TestWithParam<NextStepsCase> {};

TEST_P(NextSteps, QuoteEveryPathAndNameTheProgramsByTheirPaths) {
  EXPECT_EQ(nextStepsText(GetParam().places, GetParam().system), GetParam().text);
}

// Ends both POSIX texts; the Windows texts have no such note.
const std::string posixTail =
    "(with ansi2mec and mecca on the event's PATH, in a directory that only\n"
    "root or the board's account may write)\n";

// A quote inside a single-quoted POSIX word is written by closing the word, adding an escaped
// quote and opening it again: My B'BS becomes 'My B'\''BS', with the backslash doubled in the
// literals here. The second case shows that a path is quoted even when it holds no space, and that
// programs without a directory are named bare. The last case expects BOARD unquoted and the
// explaining line at the end, which the case with a known Windows board must not have.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextSteps,
    ::testing::Values(
        NextStepsCase{"PosixFullPaths", platform::posixConventions,
                      NextStepPlaces{"/srv/My B'BS", "/opt/moss bell/bin"},
                      "Next: check the board with\n"
                      "  '/opt/moss bell/bin/mossbell-install' --dir '/srv/My B'\\''BS' --check\n"
                      "then call mossbell from the board's after-call event:\n"
                      "  cd '/srv/My B'\\''BS' && '/opt/moss bell/bin/mossbell' || logger "
                      "\"mossbell failed: $?\"\n" +
                          posixTail},
        NextStepsCase{"PosixProgramsOnPath", platform::posixConventions,
                      NextStepPlaces{"/srv/bbs", std::nullopt},
                      "Next: check the board with\n"
                      "  mossbell-install --dir '/srv/bbs' --check\n"
                      "then call mossbell from the board's after-call event:\n"
                      "  cd '/srv/bbs' && mossbell || logger \"mossbell failed: $?\"\n" +
                          posixTail},
        NextStepsCase{"WindowsFullPaths", platform::windowsConventions,
                      NextStepPlaces{"D:\\My BBS", "C:\\Program Files\\MossBell"},
                      "Next: check the board with\n"
                      "  \"C:\\Program Files\\MossBell\\mossbell-install.exe\" --dir \"D:\\My "
                      "BBS\" --check\n"
                      "then call mossbell from the board's after-call event:\n"
                      "  cd /d \"D:\\My BBS\"\n"
                      "  \"C:\\Program Files\\MossBell\\mossbell.exe\"\n"
                      "  if errorlevel 1 echo mossbell failed >> \"D:\\My BBS\\EVENTS.LOG\"\n"},
        NextStepsCase{"WindowsBoardUnknown", platform::windowsConventions,
                      NextStepPlaces{std::nullopt, "C:\\MossBell"},
                      "Next: check the board with\n"
                      "  \"C:\\MossBell\\mossbell-install.exe\" --dir BOARD --check\n"
                      "then call mossbell from the board's after-call event:\n"
                      "  cd /d BOARD\n"
                      "  \"C:\\MossBell\\mossbell.exe\"\n"
                      "  if errorlevel 1 echo mossbell failed >> BOARD\\EVENTS.LOG\n"
                      "(BOARD: the board directory's full path, quoted)\n"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mossbell::install
