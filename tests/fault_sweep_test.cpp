// The fault sweep: one full run lists every operating-system operation it
// makes; then the run is repeated once per operation with exactly that one
// failing (and, for writes, once more with a short write, as a full disk
// gives). Every outcome must be the right message pair and exit status, the
// history either the old or the new file byte for byte, no temporary file
// left, no later stage run and no file left open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>

#include "history/caller_history.h"
#include "run/run_control.h"
#include "support/board_dir.h"
#include "support/expectations.h"
#include "support/fake_platform.h"

namespace mossbell {
namespace {

using support::BoardDir;
using support::fileExists;
using support::oldHistory;
using support::readFile;
using support::writeFile;

using support::bannerLine;

void writeBoard() {
  support::writeBoard({.callerName = "NEW CALLER", .history = oldHistory()});
}

// The stage a file belongs to, in run order.
int stageOf(const std::string& logEntry) {
  const std::pair<const char*, int> stages[] = {
      {"MossBell.Cfg", 0}, {"USER.BBS", 1}, {"DONOT.INC", 2}, {"LAST.ans", 4}, {"LAST.mec", 5}};
  for (const auto& [name, stage] : stages) {
    if (logEntry.find(name) != std::string::npos) return stage;
  }
  return 3;  // the history, its temporary file and the lock
}

// The failure report of a stage: each of the first three has its own, and
// everything from the history on reports the history's.
const std::string& pairLines(int stage) {
  switch (stage) {
    case 0:
      return support::configurationLines;
    case 1:
      return support::callerLines;
    case 2:
      return support::exclusionLines;
    default:
      return support::historyLines;
  }
}

struct Outcome {
  int status;
  std::string console;
  std::vector<std::string> log;
  std::vector<std::string> calls;
  std::size_t openFiles;
};

Outcome runOnce(support::FaultyFileSystem& files, support::RecordingProcessRunner& processes) {
  processes.onRun = [](std::string_view program, std::string_view) {
    if (program == "ansi2mec") writeFile("LAST.mec", "MEC\x1a");
  };
  support::RecordingTerminal terminal(false);
  auto accounts = platform::makeAccounts();
  int status = runMossbell(files, terminal, processes, *accounts);
  return {status, terminal.out, files.log(), processes.calls, files.openFiles()};
}

std::string operationOf(const std::string& logEntry) {
  return logEntry.substr(0, logEntry.find(' '));
}

TEST(FaultSweep, EveryOperationFailingAloneLosesNothing) {
  std::vector<std::string> reference;
  std::string newHistory;
  {
    BoardDir dir;
    writeBoard();
    support::FaultyFileSystem files;
    support::RecordingProcessRunner processes;
    Outcome clean = runOnce(files, processes);
    ASSERT_EQ(clean.status, exitNormal);
    ASSERT_EQ(clean.console, bannerLine + support::doneLine);
    reference = clean.log;
    if (std::getenv("MOSSBELL_SHOW_OPERATIONS") != nullptr) {
      for (const std::string& entry : reference) std::cout << entry << "\n";
    }
    newHistory = readFile("MOSSBELL.DAT");
  }
  ASSERT_NE(newHistory, oldHistory());

  int tried = 0;
  std::map<std::string, int> seen;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    std::string operation = operationOf(reference[i]);
    int nth = ++seen[operation];
    for (bool shortWrite : {false, true}) {
      if (shortWrite && operation != "write") continue;
      SCOPED_TRACE("fault " + std::to_string(i + 1) + ": " + reference[i] + " #" +
                   std::to_string(nth) + (shortWrite ? " (short write)" : ""));
      BoardDir dir;
      writeBoard();
      support::FaultyFileSystem files;
      files.failOn(operation, nth, platform::ErrorKind::diskFull, shortWrite);
      support::RecordingProcessRunner processes;
      Outcome outcome = runOnce(files, processes);
      ++tried;
      int stage = stageOf(reference[i]);
      EXPECT_EQ(outcome.status, exitStageFailure);
      EXPECT_EQ(outcome.console, bannerLine + pairLines(stage));
      std::string history = readFile("MOSSBELL.DAT");
      EXPECT_TRUE(history == oldHistory() || history == newHistory) << history;
      EXPECT_FALSE(fileExists(std::string(historyTempName)));
      EXPECT_EQ(outcome.openFiles, 0u);
      for (std::size_t j = i + 1; j < outcome.log.size(); ++j) {
        EXPECT_LE(stageOf(outcome.log[j]), stage) << "a later stage ran: " << outcome.log[j];
      }
      if (stage < 5) {
        EXPECT_TRUE(outcome.calls.empty());
      }
      if (stage < 4) {
        EXPECT_FALSE(fileExists("LAST.ans"));
      }
    }
  }
  for (int failing = 1; failing <= 2; ++failing) {
    SCOPED_TRACE("child process " + std::to_string(failing) + " cannot start");
    BoardDir dir;
    writeBoard();
    support::FaultyFileSystem files;
    support::RecordingProcessRunner processes;
    processes.failFrom = failing;
    Outcome outcome = runOnce(files, processes);
    ++tried;
    EXPECT_EQ(outcome.status, exitStageFailure);
    EXPECT_EQ(outcome.console, bannerLine + pairLines(3));
    EXPECT_EQ(readFile("MOSSBELL.DAT"), newHistory);
    EXPECT_EQ(outcome.calls.size(), static_cast<std::size_t>(failing));
  }
  std::cout << "fault points tried: " << tried << " (" << reference.size()
            << " operations in a full run, writes also short, and 2 child starts)\n";
  ::testing::Test::RecordProperty("fault_points", tried);
  EXPECT_GT(tried, 30);
}

}  // namespace
}  // namespace mossbell
