// The account rule as the installer applies it before it writes: started as
// root on a board it may not act for, or whose account it cannot take, it
// says why and writes nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "install/installer.h"
#include "platform/forwarding.h"
#include "support/board_test.h"
#include "support/fake_platform.h"
#include "support/table_accounts.h"

namespace mossbell::install {
namespace {

platform::FileFacts directory(std::int64_t owner, std::int64_t group, std::uint32_t mode) {
  return {owner, group, mode, 2, true, false};
}

// The system's answers, with every account named "board".
class BoardNamedInspection final : public platform::BoardInspectionWrapper {
 public:
  using BoardInspectionWrapper::BoardInspectionWrapper;
  std::string accountName(std::int64_t) override { return "board"; }
};

struct WritingCase {
  std::string name;
  std::map<std::string, platform::FileFacts> entries;  // what the rule is shown
  bool refuseSwitch;
  std::set<std::int64_t> unlisted;     // accounts without an entry in the account database
  std::vector<std::int64_t> switches;  // the accounts the installer asked to take
  int status;
  std::string err;  // the start of standard error (all of it when empty)
  bool writes;      // the board's files were written
  friend void PrintTo(const WritingCase& c, std::ostream* out) { *out << c.name; }
};

class InstallerAccount : public support::BoardCaseTest<WritingCase> {};

TEST_P(InstallerAccount, WritesOnlyAsTheBoardsAccount) {
  const WritingCase& c = GetParam();
  support::TableAccounts accounts;
  accounts.entries = c.entries;
  accounts.refuseSwitch = c.refuseSwitch;
  accounts.unlisted = c.unlisted;
  BoardNamedInspection inspection(*inspection_);
  support::RecordingTerminal terminal(false, 0, false);
  support::RecordingProcessRunner processes;
  EXPECT_EQ(runInstaller({"--batch"}, files_, inspection, terminal, processes, accounts), c.status);
  if (c.err.empty()) {
    EXPECT_EQ(terminal.err, "");
  } else {
    EXPECT_TRUE(terminal.err.starts_with(c.err)) << terminal.err;
    EXPECT_EQ(terminal.out, "");
  }
  EXPECT_EQ(accounts.switches, c.switches);
  EXPECT_EQ(!files_.log().empty(), c.writes) << ::testing::PrintToString(files_.log());
  EXPECT_EQ(!std::filesystem::is_empty(dir_.path()), c.writes);
  EXPECT_EQ(files_.openFiles(), 0u);
}

const std::map<std::string, platform::FileFacts> boardOf1000 = {{".", directory(1000, 1001, 0750)}};

INSTANTIATE_TEST_SUITE_P(
    Boards, InstallerAccount,
    ::testing::Values(
        WritingCase{"AccountTaken", boardOf1000, false, {}, {1000}, exitDone, "", true},
        WritingCase{"AccountRefused",
                    boardOf1000,
                    true,
                    {},
                    {1000},
                    exitRefused,
                    "mossbell-install: cannot act as board, who owns the board directory "
                    "(Operation\n  not permitted); nothing was written\n",
                    false},
        WritingCase{"OwnerWithoutAnEntry",
                    {{".", directory(5555, 0, 0770)}},
                    false,
                    {5555},
                    {},
                    exitRefused,
                    "mossbell-install: refused: a run started as root refuses this board:",
                    false},
        WritingCase{"RootBoardEveryAccountWrites",
                    {{".", directory(0, 0, 0777)}},
                    false,
                    {},
                    {},
                    exitRefused,
                    "mossbell-install: refused: a run started as root refuses this board:",
                    false}),
    support::CaseName());

}  // namespace
}  // namespace mossbell::install
