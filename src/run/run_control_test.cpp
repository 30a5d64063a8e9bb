#include "run/run_control.h"

#include <gtest/gtest.h>

#include "fileio/text_line_writer.h"
#include "run/last_resort.h"
#include "support/board_dir.h"
#include "support/fake_platform.h"

namespace mossbell {
namespace {

using support::BoardDir;
using support::emptyHistory;
using support::fileExists;
using support::readFile;
using support::writeFile;

const std::string banner = "Running Tallgrove Software's MOSSBELL Bulletin Maker\r\n";
const std::string historyLines = "No Data File Found.\r\nRun INSTALL to Create.\r\n";

// A complete board in the current directory.
void writeBoard(const std::string& name = "JOHN DOE") {
  writeFile("MossBell.Cfg", support::configuration("My Board", "USER.BBS", "LAST"));
  writeFile("USER.BBS", support::callerRecord(name));
  writeFile("DONOT.INC", "SYSOP\r\n");
  writeFile("MOSSBELL.DAT", emptyHistory());
}

struct Outcome {
  int status;
  std::string console;
};

Outcome run(support::FaultyFileSystem& files, support::RecordingProcessRunner& processes) {
  support::RecordingTerminal terminal(false);
  int status = runMossbell(files, terminal, processes);
  return {status, terminal.out};
}

TEST(RunControl, NormalRunTakesEveryStageInOrder) {
  BoardDir dir;
  writeBoard();
  support::FaultyFileSystem files;
  support::RecordingProcessRunner processes;
  Outcome outcome = run(files, processes);
  EXPECT_EQ(outcome.status, exitNormal);
  EXPECT_EQ(outcome.console, banner + "Done.\r\n");
  EXPECT_EQ(processes.calls, (std::vector<std::string>{"ansi2mec LAST.ans", "mecca LAST.mec"}));
  EXPECT_EQ(files.count("lock"), 1);
  EXPECT_EQ(files.openFiles(), 0u);
  EXPECT_TRUE(fileExists("LAST.ans"));
}

struct FaultCase {
  std::string name;
  std::string operation;
  std::string pathPart;
  bool bulletinWritten;
  std::size_t commandsRun;
};

class RunFaultTest : public ::testing::TestWithParam<FaultCase> {};

// Every failure from the history stage on prints the history pair.
TEST_P(RunFaultTest, HistoryPairCoversTheRestOfTheRun) {
  BoardDir dir;
  writeBoard();
  support::FaultyFileSystem files;
  files.failPath(GetParam().operation, GetParam().pathPart);
  support::RecordingProcessRunner processes;
  Outcome outcome = run(files, processes);
  EXPECT_EQ(outcome.status, exitStageFailure);
  EXPECT_EQ(outcome.console, banner + historyLines);
  EXPECT_EQ(fileExists("LAST.ans"), GetParam().bulletinWritten);
  EXPECT_EQ(processes.calls.size(), GetParam().commandsRun);
  EXPECT_EQ(files.openFiles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, RunFaultTest,
    ::testing::Values(FaultCase{"Lock", "lock", "MOSSBELL.LCK", false, 0},
                      FaultCase{"HistoryRead", "read", "MOSSBELL.DAT", false, 0},
                      FaultCase{"HistoryRename", "rename", "MOSSBELL.NEW", false, 0},
                      FaultCase{"BulletinOpen", "open", "LAST.ans", false, 0},
                      FaultCase{"BulletinWrite", "write", "LAST.ans", true, 0},
                      FaultCase{"BulletinClose", "close", "LAST.ans", true, 0},
                      FaultCase{"SourceAppend", "open", "LAST.mec", true, 1},
                      FaultCase{"SourceWrite", "write", "LAST.mec", true, 1}),
    [](const auto& info) { return info.param.name; });

TEST(RunControl, InterpreterThatCannotStartPrintsTheHistoryPair) {
  BoardDir dir;
  writeBoard();
  support::FaultyFileSystem files;
  support::RecordingProcessRunner processes;
  processes.failFrom = 2;
  Outcome outcome = run(files, processes);
  EXPECT_EQ(outcome.status, exitStageFailure);
  EXPECT_EQ(outcome.console, banner + historyLines);
  EXPECT_EQ(readFile("LAST.mec"), "\r\n[repeat] [10][enter]\r\n");
}

TEST(RunControl, ScreenColumnIsReadBackAfterTheChildren) {
  BoardDir dir;
  writeBoard();
  support::FaultyFileSystem files;
  support::RecordingProcessRunner processes;
  support::RecordingTerminal terminal(true, 80);
  terminal.cursorAnswer = 78;  // "Done." no longer fits on the row
  EXPECT_EQ(runMossbell(files, terminal, processes), exitNormal);
  std::string tail = terminal.out.substr(terminal.out.size() - 9);
  EXPECT_EQ(tail, "\r\nDone.\r\n");
}

// An allocation fails while the bulletin is being written: the writer is
// unwound with bytes waiting, and the close it makes on the way out is
// refused. The stage's pair comes first, then the last-resort report.
TEST(RunControl, FailedCloseAtTheEndOfTheRunIsTheLastResort) {
  BoardDir dir;
  writeBoard();
  support::FaultyFileSystem files;
  files.throwOnce("write", "LAST.ans");
  files.failPath("close", "LAST.ans", platform::ErrorKind::diskFull);
  support::RecordingProcessRunner processes;
  support::RecordingTerminal terminal(false);
  EXPECT_EQ(runMossbell(files, terminal, processes), exitLastResort);
  EXPECT_EQ(terminal.out, banner + historyLines + "\r\nDisk full while closing the open file\r\n");
  EXPECT_EQ(readFile("LAST.ans").size(), 512u);  // the waiting bytes were handed over
  EXPECT_TRUE(processes.calls.empty());
  EXPECT_EQ(files.openFiles(), 0u);
}

TEST(LastResort, AsksForAKeyOnlyOnAConsole) {
  support::RecordingTerminal stream(false);
  EXPECT_EQ(reportLastResort(stream, "Out of string space", "while starting"), 255);
  EXPECT_EQ(stream.out, "\r\nOut of string space while starting\r\n");
  EXPECT_EQ(stream.keyWaits, 0);
  support::RecordingTerminal console(true, 80);
  reportLastResort(console, "Disk full", "at the end");
  EXPECT_EQ(console.out, "\r\nDisk full at the end\r\n\r\nHit any key to return to system\r\n");
  EXPECT_EQ(console.keyWaits, 1);
}

TEST(LastResort, TextsNameTheKindOfFailure) {
  EXPECT_EQ(lastResortText(platform::ErrorKind::diskFull), "Disk full");
  EXPECT_EQ(lastResortText(platform::ErrorKind::accessDenied), "Permission denied");
  EXPECT_EQ(lastResortText(platform::ErrorKind::deviceError), "Device I/O error");
  EXPECT_EQ(lastResortText(platform::ErrorKind::other), "Path/File access error");
}

}  // namespace
}  // namespace mossbell
