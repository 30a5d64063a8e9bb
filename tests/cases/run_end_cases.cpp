// Runs that end before the history, on every system: a board file missing,
// a caller with no name or a listed one. Each prints its lines and ends with
// its status, runs no converter, and leaves the history as it was (or makes
// none where there was none).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cases/board_run.h"
#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/expectations.h"

namespace mossbell::cases {
namespace {

using support::callerRecord;
using support::fileExists;
using support::readFile;
using support::writeFile;

// One change to the usual board (title "My Board", caller JOHN DOE, record
// USER.BBS, base LAST, SYSOP excluded, five earlier callers) and its end.
struct EndCase {
  std::string name;
  // Changes the board in the current directory; given the system's path separator.
  std::function<void(const std::string& separator)> change;
  std::string console;  // after the banner
  int status;
  bool historyKept;                     // else there is none, and none is made
  std::function<void()> check = [] {};  // anything else the case leaves behind
  friend void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }
};

class RunEnd : public BoardRun, public ::testing::TestWithParam<EndCase> {};

TEST_P(RunEnd, PrintsItsLinesAndLeavesTheBoard) {
  const EndCase& c = GetParam();
  support::writeBoard({.history = support::oldHistory()});
  c.change(separator);
  std::string historyBefore = c.historyKept ? readFile("MOSSBELL.DAT") : "";

  support::ProgramResult result = run();
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.out, support::bannerLine + c.console);
  EXPECT_EQ(result.err, "");
  if (c.historyKept) {
    EXPECT_EQ(readFile("MOSSBELL.DAT"), historyBefore);
  } else {
    EXPECT_FALSE(fileExists("MOSSBELL.DAT"));
  }
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
  EXPECT_FALSE(fileExists("LAST.ans"));
  EXPECT_FALSE(fileExists("LAST.mec"));
  EXPECT_EQ(calls(), "");
  c.check();
}

std::function<void(const std::string&)> removed(const std::vector<std::string>& names) {
  return [names](const std::string&) {
    for (const std::string& name : names) ASSERT_TRUE(std::filesystem::remove(name)) << name;
  };
}

std::function<void(const std::string&)> calledBy(const std::string& name) {
  return [name](const std::string&) { writeFile("USER.BBS", callerRecord(name)); };
}

// The caller is `name`, and DONOT.INC lists it after SYSOP.
std::function<void(const std::string&)> listedCaller(const std::string& name) {
  return [name](const std::string&) {
    writeFile("USER.BBS", callerRecord(name));
    writeFile("DONOT.INC", "SYSOP\r\n" + name + "\r\n");
  };
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunEnd,
    ::testing::Values(
        // Missing files.
        EndCase{"NoBoardFilesAtAll",
                removed({"MossBell.Cfg", "USER.BBS", "DONOT.INC", "MOSSBELL.DAT"}),
                support::configurationLines, 1, false,
                [] { EXPECT_EQ(listing("."), (std::set<std::string>{"bin"})); }},
        EndCase{"MissingConfiguration", removed({"MossBell.Cfg"}), support::configurationLines, 1,
                true},
        EndCase{"MissingCallerRecordIsCreatedEmpty", removed({"USER.BBS"}), "", 0, true,
                [] { EXPECT_EQ(readFile("USER.BBS"), ""); }},
        EndCase{"CallerRecordInAMissingDirectory",
                [](const std::string& separator) {
                  writeFile(
                      "MossBell.Cfg",
                      support::configuration("My Board", "nodir" + separator + "USER.BBS", "LAST"));
                },
                support::callerLines, 1, true, [] { EXPECT_FALSE(fileExists("nodir")); }},
        EndCase{"MissingExclusionList", removed({"DONOT.INC"}), support::exclusionLines, 1, true},
        EndCase{"MissingHistory", removed({"MOSSBELL.DAT"}), support::historyLines, 1, false},
        // A caller with no name ends the run quietly, before the exclusion
        // list and the history are needed.
        EndCase{"EmptyCallerName", calledBy(""), "", 0, true},
        EndCase{"EmptyCallerNameNeedsNoListNorHistory",
                [](const std::string& separator) {
                  calledBy("     ")(separator);
                  removed({"DONOT.INC", "MOSSBELL.DAT"})(separator);
                },
                "", 0, false},
        // Listed callers: the name stays on the message's line up to 49 bytes.
        EndCase{"ListedCallerFirstOnTheList", calledBy("SYSOP"),
                support::excludedLead + "SYSOP\r\n", 0, true},
        EndCase{"ListedCallerOf3Bytes", listedCaller("BOB"), support::excludedLead + "BOB\r\n", 0,
                true},
        EndCase{"ListedCallerOf49Bytes", listedCaller(std::string(49, 'N')),
                support::excludedLead + std::string(49, 'N') + "\r\n", 0, true},
        EndCase{"ListedCallerOf50Bytes", listedCaller(std::string(50, 'M')),
                support::excludedLead + "\r\n" + std::string(50, 'M') + "\r\n", 0, true}),
    support::CaseName());

}  // namespace
}  // namespace mossbell::cases
