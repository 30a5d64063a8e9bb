#include "run/run_control.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "run/last_resort.h"
#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/expectations.h"
#include "support/fake_platform.h"
#include "support/own_account.h"

namespace mossbell {
namespace {

using support::bannerLine;
using support::fileExists;
using support::readFile;

// A complete board in a fresh directory, the real file system with any
// operation made to fail on demand, and stand-ins for the console and for
// the converter and compiler.
class RunControl : public support::BoardTest {
 protected:
  RunControl() { support::writeBoard(); }

  // One whole run as the program makes it, with the default lock wait.
  int run() { return runMossbell(files_, terminal_, processes_, accounts_); }

  support::RecordingTerminal terminal_{false};
  support::RecordingProcessRunner processes_;
  support::OwnAccount accounts_;
};

TEST_F(RunControl, NormalRunTakesEveryStageInOrder) {
  EXPECT_EQ(run(), exitNormal);
  EXPECT_EQ(terminal_.out, bannerLine + "Done.\r\n");
  EXPECT_EQ(processes_.calls, (std::vector<std::string>{"ansi2mec LAST.ans", "mecca LAST.mec"}));
  EXPECT_EQ(files_.count("lock"), 1);
  EXPECT_EQ(files_.openFiles(), 0u);
  EXPECT_TRUE(fileExists("LAST.ans"));
}

TEST_F(RunControl, WaitsUpToAMinuteForTheBoardLock) {
  EXPECT_EQ(run(), exitNormal);
  EXPECT_EQ(files_.lastLockWait(), 60000);
}

struct FaultCase {
  std::string name;
  std::string operation;
  std::string pathPart;
  bool bulletinWritten;
  std::size_t commandsRun;
  friend void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }
};

class RunFaultTest : public RunControl, public ::testing::WithParamInterface<FaultCase> {};

// Every failure from the history stage on prints the history pair.
TEST_P(RunFaultTest, HistoryPairCoversTheRestOfTheRun) {
  files_.failPath(GetParam().operation, GetParam().pathPart);
  EXPECT_EQ(run(), exitStageFailure);
  EXPECT_EQ(terminal_.out, bannerLine + support::historyLines);
  EXPECT_EQ(fileExists("LAST.ans"), GetParam().bulletinWritten);
  EXPECT_EQ(processes_.calls.size(), GetParam().commandsRun);
  EXPECT_EQ(files_.openFiles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, RunFaultTest,
    ::testing::Values(FaultCase{"Lock", "lock", "MOSSBELL.LCK", false, 0},
                      FaultCase{"HistoryRead", "read", "MOSSBELL.DAT", false, 0},
                      FaultCase{"HistoryCommit", "commit", "MOSSBELL.NEW", false, 0},
                      FaultCase{"BulletinOpen", "open", "LAST.ans", false, 0},
                      FaultCase{"BulletinWrite", "write", "LAST.ans", true, 0},
                      FaultCase{"BulletinClose", "close", "LAST.ans", true, 0},
                      // the converter's output is opened before the converter starts
                      FaultCase{"SourceOpen", "open", "LAST.mec", true, 0},
                      FaultCase{"SourceWrite", "write", "LAST.mec", true, 1}),
    support::CaseName());

TEST_F(RunControl, InterpreterThatCannotStartPrintsTheHistoryPair) {
  processes_.failFrom = 2;
  EXPECT_EQ(run(), exitStageFailure);
  EXPECT_EQ(terminal_.out, bannerLine + support::historyLines);
  EXPECT_EQ(readFile("LAST.mec"), "\r\n[repeat] [10][enter]\r\n");
}

TEST_F(RunControl, ScreenColumnIsReadBackAfterTheChildren) {
  support::RecordingTerminal screen(true, 80);
  screen.cursorAnswer = 78;  // "Done." no longer fits on the row
  EXPECT_EQ(runMossbell(files_, screen, processes_, accounts_), exitNormal);
  std::string tail = screen.out.substr(screen.out.size() - 9);
  EXPECT_EQ(tail, "\r\nDone.\r\n");
}

// An allocation fails while the bulletin is being written: the writer is
// unwound with bytes waiting, and the close it makes on the way out is
// refused. The stage's pair comes first, then the last-resort report.
TEST_F(RunControl, FailedCloseAtTheEndOfTheRunIsTheLastResort) {
  files_.throwOnce("write", "LAST.ans");
  files_.failPath("close", "LAST.ans", platform::ErrorKind::diskFull);
  EXPECT_EQ(run(), exitLastResort);
  EXPECT_EQ(terminal_.out,
            bannerLine + support::historyLines + "\r\nDisk full while closing the open file\r\n");
  EXPECT_EQ(readFile("LAST.ans").size(), 512u);  // the waiting bytes were handed over
  EXPECT_TRUE(processes_.calls.empty());
  EXPECT_EQ(files_.openFiles(), 0u);
}

// The last-resort report on a stream and on a console, where it asks for a
// key and throws away keys typed before the prompt and with the key press.
// It asks only when both standard input and standard output are terminals:
// a prompt written to a log, or a key awaited from a file, would block the
// node.
struct ReportCase {
  std::string name;
  bool console;                       // standard output is a terminal
  std::optional<bool> inputTerminal;  // standard input, when it differs
  std::string out;
  std::vector<std::string> events;
  friend void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }
};

class LastResortTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(LastResortTest, ReportsAndAsksForAKeyOnlyOnAConsole) {
  support::RecordingTerminal terminal(GetParam().console, 80);
  terminal.stdinTerminal = GetParam().inputTerminal;
  EXPECT_EQ(reportLastResort(terminal, "Disk full", "at the end"), 255);
  EXPECT_EQ(terminal.out, GetParam().out);
  EXPECT_EQ(terminal.events, GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, LastResortTest,
    ::testing::Values(
        ReportCase{"Stream", false, std::nullopt, "\r\nDisk full at the end\r\n", {}},
        ReportCase{"Console",
                   true,
                   std::nullopt,
                   "\r\nDisk full at the end\r\n\r\nHit any key to return to system\r\n",
                   {"pause", "discard", "wait", "discard"}},
        ReportCase{"OutputToALog", false, true, "\r\nDisk full at the end\r\n", {}},
        ReportCase{"InputFromAFile", true, false, "\r\nDisk full at the end\r\n", {}}),
    support::CaseName());

struct KindCase {
  std::string name;
  platform::ErrorKind kind;
  std::string text;
  friend void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }
};

class LastResortTextTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(LastResortTextTest, NamesTheKindOfFailure) {
  EXPECT_EQ(lastResortText(GetParam().kind), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LastResortTextTest,
    ::testing::Values(KindCase{"DiskFull", platform::ErrorKind::diskFull, "Disk full"},
                      KindCase{"AccessDenied", platform::ErrorKind::accessDenied,
                               "Permission denied"},
                      KindCase{"DeviceError", platform::ErrorKind::deviceError, "Device I/O error"},
                      KindCase{"NotFound", platform::ErrorKind::notFound, "Path/File access error"},
                      KindCase{"TimedOut", platform::ErrorKind::timedOut, "Path/File access error"},
                      KindCase{"Other", platform::ErrorKind::other, "Path/File access error"}),
    support::CaseName());

}  // namespace
}  // namespace mossbell
