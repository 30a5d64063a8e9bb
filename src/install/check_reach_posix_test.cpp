// Who outside the board may reach its lock file and its directory: every
// directory from "/" down is judged, so a directory above the board that
// no outsider may pass keeps the lock out of their reach.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "install/check_parts.h"
#include "support/board_test.h"
#include "support/memory_file_system.h"
#include "support/table_accounts.h"

namespace mossbell::install {
namespace {

platform::FileFacts directory(std::int64_t owner, std::int64_t group, std::uint32_t mode) {
  return {owner, group, mode, 2, true, false};
}

// The board /srv/bbs/board of sysop (1000) and its group nodes (2000),
// below /srv/bbs, whose facts each case gives.
struct ReachCase {
  std::string name;
  platform::FileFacts above;  // /srv/bbs
  std::uint32_t board = 0711;
  std::vector<std::string> findings = {};                // as --check prints them
  std::map<std::string, platform::FileFacts> more = {};  // other directories' facts
  friend void PrintTo(const ReachCase& c, std::ostream* out) { *out << c.name; }
};

class LockReach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(LockReach, FollowsEveryDirectoryFromTheRoot) {
  support::TableAccounts accounts;
  accounts.entries = {{"/", directory(0, 0, 0755)},
                      {"/srv", directory(0, 0, 0755)},
                      {"/srv/bbs", GetParam().above},
                      {".", directory(1000, 2000, GetParam().board)},
                      {"MOSSBELL.LCK", {1000, 2000, 0644, 1, false, true}}};
  for (const auto& [path, facts] : GetParam().more) accounts.entries[path] = facts;
  support::MemoryFileSystem files;
  support::MemoryBoardInspection database(files);
  database.database = {{0, {"root", {0}}},
                       {1000, {"sysop", {1000, 2000}}},
                       {1001, {"node", {1001, 2000}}},
                       {1003, {"guest", {1003, 3000}}},
                       {1004, {"staff", {1004, 4000}}},
                       {1005, {"lone", {1005}}},
                       {1006, {"other", {1006, 3000, 4000}}}};
  check::Findings findings("/srv/bbs/board");
  check::checkLockBlockers(accounts, database, findings);
  std::vector<std::string> printed;
  for (const Finding& finding : findings.take()) printed.push_back(finding.line());
  EXPECT_EQ(printed, GetParam().findings);
}

const std::string waits =
    " may open it (mode 0644), and one that holds a lock on it keeps every run waiting until it "
    "ends with \"No Data File Found.\"; fix: chmod o-rw '/srv/bbs/board/MOSSBELL.LCK'";
const std::string passing = " outside the board that may pass every directory on the way,";
const std::string everyAccount = "MOSSBELL.LCK: problem: every account" + waits;

INSTANTIATE_TEST_SUITE_P(
    Directories, LockReach,
    ::testing::Values(
        ReachCase{"AllOpen", directory(0, 0, 0755), 0711, {everyAccount}},
        ReachCase{"FolderAboveOnlyItsOwnerPasses", directory(0, 0, 0700)},
        ReachCase{"FolderAboveEveryAccountPasses", directory(0, 0, 0711), 0711, {everyAccount}},
        ReachCase{"FolderAboveOfAGroupNotTheBoards",
                  directory(0, 3000, 0750),
                  0711,
                  {"MOSSBELL.LCK: problem: guest and other, accounts" + passing + waits}},
        // Its members are all of the board: none is an outsider.
        ReachCase{"FolderAboveOfTheBoardsGroup", directory(0, 2000, 0750)},
        // Group 0 is root's.
        ReachCase{"FolderAboveOfGroup0", directory(0, 0, 0750)},
        // A sysop's private home: only the board's own owner passes it.
        ReachCase{"FolderAboveOfTheBoardsOwner", directory(1000, 1000, 0700)},
        ReachCase{"FolderAboveOfAnOutsider",
                  directory(1005, 1005, 0700),
                  0711,
                  {"MOSSBELL.LCK: problem: lone, an account" + passing + waits}},
        // An account without an entry is of no group: an outsider.
        ReachCase{"FolderAboveOfAnAccountWithoutAnEntry",
                  directory(4321, 4321, 0700),
                  0711,
                  {"MOSSBELL.LCK: problem: 4321, an account" + passing + waits}},
        // Only an account of both groups passes both.
        ReachCase{"TwoFoldersOfTwoGroups",
                  directory(0, 4000, 0750),
                  0711,
                  {"MOSSBELL.LCK: problem: other, an account" + passing + waits},
                  {{"/srv", directory(0, 3000, 0750)}}},
        ReachCase{"TwoFoldersOfGroupsNobodyShares",
                  directory(0, 4000, 0750),
                  0711,
                  {},
                  {{"/srv", directory(0, 3000, 0750)}, {"/", directory(0, 1003, 0710)}}},
        ReachCase{
            "RootFolderClosed", directory(0, 0, 0755), 0711, {}, {{"/", directory(0, 0, 0700)}}},
        ReachCase{"BoardDirectoryClosed", directory(0, 0, 0755), 0700},
        // Nothing is locked on the board directory: who may open it holds
        // no run.
        ReachCase{"BoardDirectoryOpenInAFolderOfAnotherGroup",
                  directory(0, 3000, 0750),
                  0755,
                  {"MOSSBELL.LCK: problem: guest and other, accounts" + passing + waits}},
        ReachCase{"BoardDirectoryOpenInAClosedFolder", directory(0, 0, 0700), 0755}),
    support::CaseName());

}  // namespace
}  // namespace mossbell::install
