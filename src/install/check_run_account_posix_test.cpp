// The account rule as --check applies it, with its advice for a POSIX shell
// (the only kind of system where a run starts as the superuser).
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "install/check_run_account.h"
#include "support/board_test.h"
#include "support/memory_file_system.h"
#include "support/table_accounts.h"

namespace mossbell::install {
namespace {

using support::TableAccounts;

// The two flags at the end mark a directory that is not a regular file, so a case gives only
// owner, group and mode.
platform::FileFacts directory(std::int64_t owner, std::int64_t group, std::uint32_t mode) {
  return {owner, group, mode, 2, true, false};
}

// The same for a regular file, with the two flags the other way round.
platform::FileFacts file(std::int64_t owner, std::int64_t group, std::uint32_t mode) {
  return {owner, group, mode, 1, false, true};
}

// The defaults describe a check started as root whose switch would succeed, which goes on,
// switches to nobody and prints nothing. A case that gives only a name and entries therefore
// expects silence.
struct AccountCase {
  std::string name;
  // Keyed by the path as the rule asks for it: "." is the board directory, a bare name a file in
  // it. An empty map makes the board directory one that cannot be looked at.
  std::map<std::string, platform::FileFacts> entries;
  // False for a check not started as root, where the rule has nothing to apply.
  bool superuser = true;
  // Makes the attempt to take an account fail with "Operation not permitted".
  bool refuseSwitch = false;
  // The expected return value of actAsTheRun; false only where taking the account fails, not where
  // the board is refused.
  bool goesOn = true;
  // The accounts the check is expected to try to take, in order. A refused attempt counts too: the
  // failing case expects 1000 here.
  std::vector<std::int64_t> switches = {};
  std::vector<std::string> findings = {};  // as --check prints them
  // Tells an owner the rule must refuse (5555) from one it may switch to (1000).
  std::set<std::int64_t> unlisted = {};    // accounts without an entry
  friend void PrintTo(const AccountCase& c, std::ostream* out) { *out << c.name; }
};

class CheckRunAccount : public ::testing::TestWithParam<AccountCase> {};

// Sets up the accounts table from the case, runs actAsTheRun once, and compares its return value,
// its printed findings and the switches it tried. All three matter: a board can be refused while
// the check goes on, and a switch can be tried and fail.
TEST_P(CheckRunAccount, LooksAsTheRunWould) {
  TableAccounts accounts;
  accounts.superuser = GetParam().superuser;
  accounts.refuseSwitch = GetParam().refuseSwitch;
  accounts.entries = GetParam().entries;
  accounts.unlisted = GetParam().unlisted;
  support::MemoryFileSystem files;
  support::MemoryBoardInspection inspection(files);  // names every account "board"
  std::vector<Finding> found;
  // The apostrophe in the path is deliberate: it shows that the fixes quote the board's path so
  // that it can be pasted into a shell.
  EXPECT_EQ(actAsTheRun(accounts, inspection, {"/srv/it's"}, found), GetParam().goesOn);
  std::vector<std::string> lines;
  for (const Finding& finding : found) lines.push_back(finding.line());
  // The whole list is compared, so an extra finding fails a case as much as a missing or reworded
  // one.
  EXPECT_EQ(lines, GetParam().findings);
  // An empty expected list also proves that no switch was tried, which matters for boards that are
  // refused.
  EXPECT_EQ(accounts.switches, GetParam().switches);
}

// Follows the file's name and a colon, so the same words serve "." and a file such as DONOT.INC.
const std::string refuses = "problem: a run started as root refuses this board: ";
// Stops in the middle of the chown command; a case appends the account's name, the quoted path and
// the second way out.
const std::string everyRunFails =
    ", so another account could change the board's files while root uses them; every run as "
    "root ends with \"No Configuration File Found\"; fix: give the board to its account (chown "
    "-R ";
// The board directory's full path, quoted for the shell.
const std::string board = "'/srv/it'\\''s'";
// The ways out where no account is known to give the board to.
const std::string unknownAccount =
    ", so another account could change the board's files while root uses them; every run as "
    "root ends with \"No Configuration File Found\"; fix: take the write permission away ";
// Completes the text begun by unknownAccount, after the case's own chmod command.
const std::string namedLater =
    ", or give the board to the account that runs it (chown -R with that account's name, on " +
    board + ")";

// The values after the entries are superuser, refuseSwitch, goesOn, switches, findings and
// unlisted: "true, true, false, {1000}" is root, whose switch to 1000 is tried, fails and stops
// the check. Modes 0777 and 01777 differ only in the sticky bit, yet the first is refused and the
// second passes without a finding. For group 50 the inspection knows an account, "board", so chown
// is offered first; where every account may write none is known, so chmod leads. The unlisted
// owner's directory has group 0 and mode 0770, and still no switch is tried.
INSTANTIATE_TEST_SUITE_P(
    Boards, CheckRunAccount,
    ::testing::Values(
        AccountCase{"NotRootNothingToSay", {{".", directory(1000, 1000, 0755)}}, false},
        AccountCase{"RootBoardNobodyElseMayChange",
                    {{".", directory(0, 0, 0755)}, {"MOSSBELL.DAT", file(0, 0, 0644)}}},
        AccountCase{"BoardOfAnotherAccountIsTaken",
                    {{".", directory(1000, 1001, 0750)}},
                    true,
                    false,
                    true,
                    {1000},
                    {".: note: a run started as root acts as board, who owns the board "
                     "directory, with board's groups and none of root's; this check looks at the "
                     "board as board too; fix: none needed"}},
        AccountCase{"BoardOfAnUnlistedAccountIsRefused",
                    {{".", directory(5555, 0, 0770)}},
                    true,
                    false,
                    true,
                    {},
                    {".: problem: a run started as root refuses this board: the board directory "
                     "belongs to account 5555, which has no entry in the account database, so a "
                     "run cannot know that account's groups (it never takes the directory's group "
                     "in their place); every run as root ends with \"No Configuration File "
                     "Found\"; fix: give account 5555 an entry (as root: useradd -M -u 5555 -s "
                     "/usr/sbin/nologin board5555), or give the board to a listed account (as "
                     "root: chown -R with that account's name, on " +
                     board + ")"},
                    {5555}},
        AccountCase{"TakingTheAccountFails",
                    {{".", directory(1000, 1000, 0750)}},
                    true,
                    true,
                    false,
                    {1000},
                    {".: problem: a run started as root takes the account board before it opens "
                     "anything, and here that failed (Operation not permitted); every run as root "
                     "ends with \"No Configuration File Found\"; fix: run it as board itself"}},
        AccountCase{"RootBoardItsGroupMayWrite",
                    {{".", directory(0, 50, 0775)}},
                    true,
                    false,
                    true,
                    {},
                    {".: " + refuses +
                     "the board directory is root's, and its group (group 50) may write it "
                     "(mode 0775, no sticky bit)" +
                     everyRunFails + "board " + board + "), or take the write permission away " +
                     "(chmod g-w " + board + ")"}},
        AccountCase{"RootBoardEveryAccountMayWrite",
                    {{".", directory(0, 0, 0777)}},
                    true,
                    false,
                    true,
                    {},
                    {".: " + refuses +
                     "the board directory is root's, and every account may write it (mode 0777, "
                     "no sticky bit)" +
                     unknownAccount + "(chmod go-w " + board + ")" + namedLater}},
        AccountCase{"StickyBitKeepsOthersFromReplacingFiles", {{".", directory(0, 0, 01777)}}},
        AccountCase{
            "RootBoardWithAFileOfAnotherAccount",
            {{".", directory(0, 0, 0755)}, {"DONOT.INC", file(1000, 1000, 0644)}},
            true,
            false,
            true,
            {},
            {"DONOT.INC: " + refuses + "DONOT.INC belongs to board in a board directory of root's" +
             everyRunFails + "board " + board +
             "), or take the write permission away (chown root '/srv/" + "it'\\''s/DONOT.INC')"}},
        AccountCase{"RootBoardWithAFileOthersMayWrite",
                    {{".", directory(0, 0, 0755)}, {"MossBell.Cfg", file(0, 0, 0666)}},
                    true,
                    false,
                    true,
                    {},
                    {"MossBell.Cfg: " + refuses +
                     "MossBell.Cfg is root's, and every account may write it (mode 0666)" +
                     unknownAccount + "(chmod go-w '/srv/it'\\''s/MossBell.Cfg')" + namedLater}},
        AccountCase{"DirectoryThatCannotBeLookedAt",
                    {},
                    true,
                    false,
                    true,
                    {},
                    {".: problem: the board directory cannot be looked at; every run as root "
                     "ends with \"No Configuration File Found\"; fix: run it where the board "
                     "directory can be read"}}),
    support::CaseName());

}  // namespace
}  // namespace mossbell::install
