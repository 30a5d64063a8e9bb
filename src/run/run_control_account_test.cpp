// The account rule as the run applies it, before any board file is opened:
// a board the rule refuses, and a board whose account cannot be taken, end
// with the configuration's pair and status 1 without a file opened or a
// program started.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "run/run_control.h"
#include "support/board_test.h"
#include "support/expectations.h"
#include "support/fake_platform.h"
#include "support/table_accounts.h"

namespace mossbell {
namespace {

platform::FileFacts directory(std::int64_t owner, std::int64_t group, std::uint32_t mode) {
  return {owner, group, mode, 2, true, false};
}

platform::FileFacts file(std::int64_t owner, std::int64_t group, std::uint32_t mode) {
  return {owner, group, mode, 1, false, true};
}

struct SwitchCase {
  std::string name;
  std::map<std::string, platform::FileFacts> entries;  // what the rule is shown
  bool refuseSwitch;
  std::set<std::int64_t> unlisted;     // accounts without an entry in the account database
  std::vector<std::int64_t> switches;  // the accounts the run asked to take
  int status;
  std::string console;  // after the banner
  bool opensFiles;      // the run went on to the board's files
  friend void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }
};

class RunAccountSwitch : public support::BoardCaseTest<SwitchCase> {};

TEST_P(RunAccountSwitch, OpensNothingUnlessItActsForTheBoard) {
  const SwitchCase& c = GetParam();
  support::writeBoard();
  support::TableAccounts accounts;
  accounts.entries = c.entries;
  accounts.refuseSwitch = c.refuseSwitch;
  accounts.unlisted = c.unlisted;
  support::RecordingTerminal terminal;
  support::RecordingProcessRunner processes;
  EXPECT_EQ(runMossbell(files_, terminal, processes, accounts), c.status);
  EXPECT_EQ(terminal.out, support::bannerLine + c.console);
  EXPECT_EQ(accounts.switches, c.switches);
  EXPECT_EQ(!files_.log().empty(), c.opensFiles) << ::testing::PrintToString(files_.log());
  EXPECT_EQ(!processes.calls.empty(), c.opensFiles);
  EXPECT_EQ(files_.openFiles(), 0u);
}

const std::map<std::string, platform::FileFacts> boardOf1000 = {
    {".", directory(1000, 1001, 0750)}, {"MOSSBELL.DAT", file(1000, 1001, 0640)}};

INSTANTIATE_TEST_SUITE_P(
    Boards, RunAccountSwitch,
    ::testing::Values(
        // The board's account is taken, then the run goes on as usual.
        SwitchCase{"AccountTaken", boardOf1000, false, {}, {1000}, 0, support::doneLine, true},
        SwitchCase{
            "AccountRefused", boardOf1000, true, {}, {1000}, 1, support::configurationLines, false},
        SwitchCase{"OwnerWithoutAnEntry",
                   {{".", directory(5555, 0, 0770)}},
                   false,
                   {5555},
                   {},
                   1,
                   support::configurationLines,
                   false},
        SwitchCase{"RootBoardEveryAccountWrites",
                   {{".", directory(0, 0, 0777)}},
                   false,
                   {},
                   {},
                   1,
                   support::configurationLines,
                   false},
        SwitchCase{"RootBoardWithAStickyHistoryEveryAccountWrites",
                   {{".", directory(0, 0, 0755)}, {"MOSSBELL.DAT", file(0, 0, 01666)}},
                   false,
                   {},
                   {},
                   1,
                   support::configurationLines,
                   false}),
    support::CaseName());

}  // namespace
}  // namespace mossbell
