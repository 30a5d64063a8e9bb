/*
 * Runs the rule that picks a run's account over made-up facts, so no superuser rights, real files
 * or account database are needed. Each case builds its entries with the two helpers below, passes
 * them to the chooseRunAccount overload that takes facts already gathered, and compares the parts
 * of the answer. The overload that gathers facts through platform::Accounts is not called here.
 */
#include "core/run_account.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace mossbell {
namespace {

// Modes are written in octal, as for chmod. The group defaults to 0, the superuser's own, whose
// write bit the rule ignores; a case about group writing must therefore pass another group, such
// as 4242.
platform::FileFacts directory(std::int64_t owner, std::uint32_t mode, std::int64_t group = 0) {
  return {owner, group, mode, 2, true, false};
}

// Differs from a directory in the last two flags, which decide how the mode is read: the sticky
// bit excuses a directory but not a regular file.
platform::FileFacts file(std::int64_t owner, std::uint32_t mode, std::int64_t group = 0) {
  return {owner, group, mode, 1, false, true};
}

struct AccountCase {
  std::string name;
  bool superuser;
  // The directory must come first, as ".", because the rule takes the front entry as the board
  // directory whatever its name.
  std::vector<BoardEntry> entries;
  RunAccount::Action action;
  UnsafeCause cause;
  std::string file;
  // The directory's owner when the run becomes that account or the owner is unlisted; 0 for the
  // other refusals, even where a file belongs to account 1000.
  std::int64_t account;
  bool ownerListed = true;  // the account database has an entry for the directory's owner
};

void PrintTo(const AccountCase& c, std::ostream* out) {
  *out << c.name;
}

class RunAccountRule : public ::testing::TestWithParam<AccountCase> {};

TEST_P(RunAccountRule, ChoosesWhomTheRunActsAs) {
  const AccountCase& c = GetParam();
  RunAccount choice = chooseRunAccount(c.superuser, c.entries, c.ownerListed);
  EXPECT_EQ(choice.action, c.action);
  EXPECT_EQ(choice.cause, c.cause);
  EXPECT_EQ(choice.file, c.file);
  // On keep the account field carries no meaning, so it is left unchecked.
  if (c.action != RunAccount::Action::keep) {
    EXPECT_EQ(choice.account, c.account);
  }
}

using Action = RunAccount::Action;
// Neither directory nor regular file, so its 0777 says nothing about writers. Its owner is still
// compared, and 1000 on a superuser's board is enough for a refusal.
const platform::FileFacts link{1000, 0, 0777, 1, false, false};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. Several rows pin the order of the checks: with the directory owned by 1000 the
// run becomes 1000 before any file is looked at, so a configuration file of mode 0666 changes
// nothing. On a superuser's board the owner is tested before the bits, so DONOT.INC of account
// 1000 is refused even with mode 0600. Mode 0664 passes with group 0, while 0660 with group 4242
// is refused.
INSTANTIATE_TEST_SUITE_P(
    Boards, RunAccountRule,
    ::testing::Values(
        AccountCase{"NotTheSuperuserKeepsItsAccount",
                    false,
                    {{".", directory(1000, 0777)}},
                    Action::keep,
                    UnsafeCause::none,
                    "",
                    0},
        AccountCase{"BoardOfAnotherAccountIsRunAsIt",
                    true,
                    {{".", directory(1000, 0755, 50)}, {"MossBell.Cfg", file(0, 0666)}},
                    Action::become,
                    UnsafeCause::none,
                    "",
                    1000},
        AccountCase{"UnlistedOwnerIsRefusedNotRunWithTheDirectorysGroup",
                    true,
                    {{".", directory(5555, 0770, 0)}},
                    Action::refuse,
                    UnsafeCause::ownerUnlisted,
                    ".",
                    5555,
                    false},
        AccountCase{"UnlistedRootIsStillRoot",
                    true,
                    {{".", directory(0, 0755)}},
                    Action::keep,
                    UnsafeCause::none,
                    "",
                    0,
                    false},
        AccountCase{"RootBoardWrittenByNobodyElse",
                    true,
                    {{".", directory(0, 0755)},
                     {"MossBell.Cfg", file(0, 0644)},
                     {"MOSSBELL.DAT", file(0, 0664)}},
                    Action::keep,
                    UnsafeCause::none,
                    "",
                    0},
        AccountCase{"RootBoardInAStickyDirectory",
                    true,
                    {{".", directory(0, 01777)}},
                    Action::keep,
                    UnsafeCause::none,
                    "",
                    0},
        AccountCase{"GroupWritableDirectory",
                    true,
                    {{".", directory(0, 0775, 4242)}},
                    Action::refuse,
                    UnsafeCause::groupMayWrite,
                    ".",
                    0},
        AccountCase{"DirectoryEveryoneWrites",
                    true,
                    {{".", directory(0, 0757)}},
                    Action::refuse,
                    UnsafeCause::othersMayWrite,
                    ".",
                    0},
        AccountCase{"FileOfAnotherAccount",
                    true,
                    {{".", directory(0, 0755)}, {"DONOT.INC", file(1000, 0600)}},
                    Action::refuse,
                    UnsafeCause::otherOwner,
                    "DONOT.INC",
                    0},
        AccountCase{"FileEveryoneWrites",
                    true,
                    {{".", directory(0, 01777)}, {"MOSSBELL.DAT", file(0, 0646)}},
                    Action::refuse,
                    UnsafeCause::othersMayWrite,
                    "MOSSBELL.DAT",
                    0},
        // The sticky bit keeps others from replacing the files of a
        // directory; on a file it stops no writer.
        AccountCase{"StickyFileEveryoneWrites",
                    true,
                    {{".", directory(0, 0755)}, {"MOSSBELL.DAT", file(0, 01666)}},
                    Action::refuse,
                    UnsafeCause::othersMayWrite,
                    "MOSSBELL.DAT",
                    0},
        AccountCase{"StickyFileItsGroupWrites",
                    true,
                    {{".", directory(0, 01755)}, {"DONOT.INC", file(0, 01660, 4242)}},
                    Action::refuse,
                    UnsafeCause::groupMayWrite,
                    "DONOT.INC",
                    0},
        AccountCase{"StickyFileOnlyRootWrites",
                    true,
                    {{".", directory(0, 0755)}, {"MOSSBELL.DAT", file(0, 01644, 4242)}},
                    Action::keep,
                    UnsafeCause::none,
                    "",
                    0},
        AccountCase{"FileItsGroupWrites",
                    true,
                    {{".", directory(0, 0755)}, {"MossBell.Cfg", file(0, 0660, 4242)}},
                    Action::refuse,
                    UnsafeCause::groupMayWrite,
                    "MossBell.Cfg",
                    0},
        AccountCase{"RootsOwnLinkIsNoWriterByItsBits",
                    true,
                    {{".", directory(0, 0755)}, {"MOSSBELL.DAT", {0, 0, 0777, 1, false, false}}},
                    Action::keep,
                    UnsafeCause::none,
                    "",
                    0},
        AccountCase{"LinkOfAnotherAccount",
                    true,
                    {{".", directory(0, 01777)}, {"MOSSBELL.DAT", link}},
                    Action::refuse,
                    UnsafeCause::otherOwner,
                    "MOSSBELL.DAT",
                    0}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mossbell
