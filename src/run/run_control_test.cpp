#include "run/run_control.h"

#include <gtest/gtest.h>

#include "fileio/text_line_writer.h"
#include "run/last_resort.h"
#include "support/board_dir.h"
#include "support/fake_platform.h"

namespace mossbell {
namespace {

using testing::BoardDir;
using testing::emptyHistory;
using testing::fileExists;
using testing::readFile;
using testing::writeFile;

const std::string banner = "Running Tallgrove Software's MOSSBELL Bulletin Maker\r\n";
const std::string historyLines = "No Data File Found.\r\nRun INSTALL to Create.\r\n";

// A complete board in the current directory.
void writeBoard(const std::string& name = "JOHN DOE") {
  writeFile("MossBell.Cfg", testing::configuration("My Board", "USER.BBS", "LAST"));
  writeFile("USER.BBS", testing::callerRecord(name));
  writeFile("DONOT.INC", "SYSOP\r\n");
  writeFile("MOSSBELL.DAT", emptyHistory());
}

struct Outcome {
  int status;
  std::string console;
};

Outcome run(testing::FaultyFileSystem& files, testing::RecordingProcessRunner& processes) {
  testing::RecordingTerminal terminal(false);
  int status = runMossbell(files, terminal, processes);
  return {status, terminal.out};
}

TEST(RunControl, NormalRunTakesEveryStageInOrder) {
  BoardDir dir;
  writeBoard();
  testing::FaultyFileSystem files;
  testing::RecordingProcessRunner processes;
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
  testing::FaultyFileSystem files;
  files.failPath(GetParam().operation, GetParam().pathPart);
  testing::RecordingProcessRunner processes;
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
  testing::FaultyFileSystem files;
  testing::RecordingProcessRunner processes;
  processes.failFrom = 2;
  Outcome outcome = run(files, processes);
  EXPECT_EQ(outcome.status, exitStageFailure);
  EXPECT_EQ(outcome.console, banner + historyLines);
  EXPECT_EQ(readFile("LAST.mec"), "\r\n[repeat] [10][enter]\r\n");
}

TEST(RunControl, ScreenColumnIsReadBackAfterTheChildren) {
  BoardDir dir;
  writeBoard();
  testing::FaultyFileSystem files;
  testing::RecordingProcessRunner processes;
  testing::RecordingTerminal terminal(true, 80);
  terminal.cursorAnswer = 78;  // "Done." no longer fits on the row
  EXPECT_EQ(runMossbell(files, terminal, processes), exitNormal);
  std::string tail = terminal.out.substr(terminal.out.size() - 9);
  EXPECT_EQ(tail, "\r\nDone.\r\n");
}

TEST(RunControl, FailedCloseAtTheEndOfTheRunIsTheLastResort) {
  BoardDir dir;
  writeBoard();
  testing::FaultyFileSystem files;
  testing::RecordingProcessRunner processes;
  lateCloseFailure() = platform::Status::failure(platform::ErrorKind::diskFull, "write", "full");
  testing::RecordingTerminal terminal(false);
  EXPECT_EQ(runMossbell(files, terminal, processes), exitLastResort);
  EXPECT_EQ(terminal.out, banner + "Done.\r\n" + "\r\nDisk full while closing the open file\r\n");
  EXPECT_FALSE(lateCloseFailure().has_value());
}

TEST(LastResort, AsksForAKeyOnlyOnAConsole) {
  testing::RecordingTerminal stream(false);
  EXPECT_EQ(reportLastResort(stream, "Out of string space", "while starting"), 255);
  EXPECT_EQ(stream.out, "\r\nOut of string space while starting\r\n");
  EXPECT_EQ(stream.keyWaits, 0);
  testing::RecordingTerminal console(true, 80);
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
