// --check judging the board for accounts other than its own, by the
// permission bits: who is judged, what each may not do, and the one
// command each finding gives (for a POSIX shell).
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "install/check_parts.h"
#include "platform/forwarding.h"
#include "support/board_test.h"
#include "support/table_accounts.h"

namespace mossbell::install {
namespace {

using check::Findings;
using support::TableAccounts;

// An account database of two named accounts: sysop (1000, groups 1000 and
// nodes 2000) and guest (1003, group 1003); the rest of the system's.
class TableDatabase final : public platform::BoardInspectionWrapper {
 public:
  explicit TableDatabase(platform::BoardInspection& real) : BoardInspectionWrapper(real) {}

  std::optional<std::string> accountNamed(std::int64_t account) override {
    if (account == 1000) return "sysop";
    if (account == 1003) return "guest";
    return std::nullopt;
  }
  std::optional<std::string> groupNamed(std::int64_t group) override {
    if (group == 2000) return "nodes";
    return std::nullopt;
  }
  std::optional<std::int64_t> accountNumber(std::string_view name) override {
    if (name == "sysop") return 1000;
    if (name == "guest") return 1003;
    return std::nullopt;
  }
  std::optional<std::vector<std::int64_t>> groupsOf(std::int64_t account) override {
    if (account == 1000) return std::vector<std::int64_t>{1000, 2000};
    if (account == 1003) return std::vector<std::int64_t>{1003};
    return std::nullopt;
  }
};

platform::FileFacts directory(std::int64_t owner, std::int64_t group, std::uint32_t mode) {
  return {owner, group, mode, 2, true, false};
}

platform::FileFacts file(std::int64_t owner, std::int64_t group, std::uint32_t mode) {
  return {owner, group, mode, 1, false, true};
}

// A board of sysop's and the nodes group, each file 0664 unless changed.
std::map<std::string, platform::FileFacts> sharedBoard(
    std::map<std::string, platform::FileFacts> changed = {}) {
  std::map<std::string, platform::FileFacts> entries = {{".", directory(1000, 2000, 02770)},
                                                        {"MossBell.Cfg", file(1000, 2000, 0664)},
                                                        {"DONOT.INC", file(1000, 2000, 0664)},
                                                        {"MOSSBELL.DAT", file(1000, 2000, 0664)}};
  for (auto& [name, facts] : changed) entries[name] = facts;
  return entries;
}

struct EveryAccountCase {
  std::string name;
  std::map<std::string, platform::FileFacts> entries;
  std::int64_t running = 1000;
  std::vector<std::string> named = {};
  std::vector<std::string> findings = {};  // as --check prints them
  friend void PrintTo(const EveryAccountCase& c, std::ostream* out) { *out << c.name; }
};

const std::string ends = "every run for a caller with a name ends with \"No Data File Found.\"";
const std::string configurationEnds = "every run ends with \"No Configuration File Found\"";
// The fix for account 4321, which has no entry: an entry of its own in the
// board directory's group.
const std::string entryFor4321 = "useradd -M -u 4321 -G nodes -s /usr/sbin/nologin board4321";

class EveryAccount : public ::testing::TestWithParam<EveryAccountCase> {};

TEST_P(EveryAccount, NamesWhatEachAccountMayNotUseWithItsFix) {
  TableAccounts accounts;
  accounts.superuser = false;
  accounts.refuseSwitch = true;
  accounts.entries = GetParam().entries;
  std::unique_ptr<platform::BoardInspection> real = platform::makeBoardInspection();
  TableDatabase database(*real);
  Findings findings("/board");
  BulletinSettings settings;
  settings.callerRecordPath = "USER.BBS";
  settings.bulletinBase = "news/LAST";
  accounts.entries["USER.BBS"] = file(1000, 2000, 0664);
  accounts.entries.try_emplace("news", directory(1000, 2000, 02775));
  check::checkEveryAccount(accounts, database, GetParam().running, settings, GetParam().named,
                           findings);
  std::vector<std::string> printed;
  for (const Finding& finding : findings.take()) printed.push_back(finding.line());
  EXPECT_EQ(printed, GetParam().findings);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, EveryAccount,
    ::testing::Values(
        EveryAccountCase{"SharedBoardServesEveryone", sharedBoard()},
        // A directory its group may not write: a board of one account, the
        // group not judged.
        EveryAccountCase{"PrivateBoardJudgesNoGroup",
                         sharedBoard({{".", directory(1000, 2000, 0755)},
                                      {"MossBell.Cfg", file(1000, 2000, 0600)}})},
        EveryAccountCase{
            "GroupLacksReadOfItsOwnFile",
            sharedBoard({{"MossBell.Cfg", file(1000, 2000, 0600)}}),
            1000,
            {},
            {"MossBell.Cfg: problem: the accounts of the board directory's group nodes may not "
             "read it (mode 0600, owner sysop, group nodes), so as any of them, " +
             configurationEnds + "; fix: chmod g+r '/board/MossBell.Cfg'"}},
        // A file of another group without group write: both in one line.
        EveryAccountCase{
            "FileOfAnotherGroup",
            sharedBoard({{"MOSSBELL.DAT", file(5000, 5000, 0644)}}),
            5000,
            {},
            {"MOSSBELL.DAT: problem: the accounts of the board directory's group nodes may not "
             "write it (mode 0644, owner 5000, group 5000), so as any of them, " +
             ends +
             "; fix: chgrp nodes '/board/MOSSBELL.DAT' && chmod g+rw "
             "'/board/MOSSBELL.DAT'"}},
        // Judged from another account, the owner's files of another owner
        // go back to the owner and the directory's group.
        EveryAccountCase{
            "OwnerLacksAFileOfAnother",
            sharedBoard({{"DONOT.INC", file(5000, 5000, 0640)}}),
            0,
            {},
            {"DONOT.INC: problem: sysop, who owns the board directory, may not read it (mode "
             "0640, owner 5000, group 5000), so as sysop, every run for a caller with a name "
             "ends with \"No Do Not Include File found.\"; fix: chown sysop:nodes "
             "'/board/DONOT.INC'",
             "DONOT.INC: problem: the accounts of the board directory's group nodes may not "
             "read it (mode 0640, owner 5000, group 5000), so as any of them, every run for a "
             "caller with a name ends with \"No Do Not Include File found.\"; fix: chgrp nodes "
             "'/board/DONOT.INC'"}},
        // A named account outside the group is added to it; an unknown
        // name is a problem; a name already judged is not judged twice.
        EveryAccountCase{"NamedAccountOutsideTheGroup",
                         sharedBoard(),
                         1000,
                         {"guest", "sysop", "nobody-here"},
                         {"mossbell-install: problem: --account nobody-here: the system has no "
                          "account of that name, so the board was not judged for it; fix: give "
                          "an account's name or number",
                          ".: problem: guest may not read, write or search it (mode 2770, owner "
                          "sysop, group nodes), so as guest, " +
                              ends + "; fix: usermod -a -G nodes guest",
                          "MOSSBELL.DAT: problem: guest may not write it (mode 0664, owner "
                          "sysop, group nodes), so as guest, " +
                              ends + "; fix: usermod -a -G nodes guest",
                          "news: problem: guest may not write it (mode 2775, owner sysop, group "
                          "nodes), so as guest, every run adds the caller to the history, then "
                          "ends with \"No Data File Found.\"; fix: usermod -a -G nodes guest"}},
        // An account by number without an entry has no group the database
        // lists, so it is judged by the bits for others alone, and its fix
        // gives it an entry in the directory's group.
        EveryAccountCase{
            "NumberWithoutAnEntryIsOfNoGroup",
            sharedBoard({{"MossBell.Cfg", file(1000, 2000, 0600)}}),
            1000,
            {"4321"},
            {"MossBell.Cfg: problem: the accounts of the board directory's group nodes may not "
             "read it (mode 0600, owner sysop, group nodes), so as any of them, " +
                 configurationEnds + "; fix: chmod g+r '/board/MossBell.Cfg'",
             ".: problem: 4321, which has no entry in the account database (so no group counts "
             "for it), may not read, write or search it (mode 2770, owner sysop, group nodes), "
             "so as 4321, " +
                 ends + "; fix: " + entryFor4321,
             "MossBell.Cfg: problem: 4321, which has no entry in the account database (so no "
             "group counts for it), may not read it (mode 0600, owner sysop, group nodes), so as "
             "4321, " +
                 configurationEnds + "; fix: " + entryFor4321,
             "MOSSBELL.DAT: problem: 4321, which has no entry in the account database (so no "
             "group counts for it), may not write it (mode 0664, owner sysop, group nodes), so as "
             "4321, " +
                 ends + "; fix: " + entryFor4321,
             "news: problem: 4321, which has no entry in the account database (so no group "
             "counts for it), may not write it (mode 2775, owner sysop, group nodes), so as 4321, "
             "every run adds the caller to the history, then ends with \"No Data File Found.\"; "
             "fix: " +
                 entryFor4321}},
        // The directory's owner without an entry is of no group either: a
        // file of its group that others may not read is one it may not read.
        EveryAccountCase{
            "OwnerWithoutAnEntryIsOfNoGroup",
            sharedBoard({{".", directory(4000, 2000, 02770)},
                         {"DONOT.INC", file(5000, 2000, 0640)}}),
            0,
            {},
            {"DONOT.INC: problem: 4000, who owns the board directory and has no entry in the "
             "account database (so no group counts for it), may not read it (mode 0640, owner "
             "5000, group nodes), so as 4000, every run for a caller with a name ends with \"No Do "
             "Not Include File found.\"; fix: chown 4000:nodes '/board/DONOT.INC'",
             "news: problem: 4000, who owns the board directory and has no entry in the account "
             "database (so no group counts for it), may not write it (mode 2775, owner sysop, "
             "group nodes), so as 4000, every run adds the caller to the history, then ends with "
             "\"No Data File Found.\"; fix: chown 4000:nodes '/board/news'"}},
        // A file the owner gets back whose owner's bits lack what a run
        // needs: the chown goes with the chmod that gives them.
        EveryAccountCase{
            "OwnerGetsAFileBackWithItsBits",
            sharedBoard({{"DONOT.INC", file(5000, 5000, 0040)}}),
            0,
            {},
            {"DONOT.INC: problem: sysop, who owns the board directory, may not read it (mode "
             "0040, owner 5000, group 5000), so as sysop, every run for a caller with a name "
             "ends with \"No Do Not Include File found.\"; fix: chown sysop:nodes "
             "'/board/DONOT.INC' && chmod u+r '/board/DONOT.INC'",
             "DONOT.INC: problem: the accounts of the board directory's group nodes may not "
             "read it (mode 0040, owner 5000, group 5000), so as any of them, every run for a "
             "caller with a name ends with \"No Do Not Include File found.\"; fix: chgrp nodes "
             "'/board/DONOT.INC'"}},
        // A run reads the end of the converter's output before it appends.
        EveryAccountCase{
            "ConverterOutputTheGroupMayOnlyWrite",
            sharedBoard({{"news/LAST.mec", file(1000, 2000, 0620)}}),
            1000,
            {},
            {"news/LAST.mec: problem: the accounts of the board directory's group nodes may not "
             "read it (mode 0620, owner sysop, group nodes), so as any of them, every run adds the "
             "caller to the history, then ends with \"No Data File Found.\"; fix: chmod g+rw "
             "'/board/news/LAST.mec'"}},
        // Each account is judged once, however often and in whichever form
        // it is named; an unknown name is named once, and a number too
        // large for an account is no account.
        EveryAccountCase{"EachAccountJudgedOnce",
                         sharedBoard(),
                         1000,
                         {"guest", "1003", "guest", "nobody-here", "nobody-here",
                          "99999999999999999999", "sysop", "1000"},
                         {"mossbell-install: problem: --account nobody-here: the system has no "
                          "account of that name, so the board was not judged for it; fix: give "
                          "an account's name or number",
                          "mossbell-install: problem: --account 99999999999999999999: the system "
                          "has no account of that name, so the board was not judged for it; fix: "
                          "give an account's name or number",
                          ".: problem: guest may not read, write or search it (mode 2770, owner "
                          "sysop, group nodes), so as guest, " +
                              ends + "; fix: usermod -a -G nodes guest",
                          "MOSSBELL.DAT: problem: guest may not write it (mode 0664, owner "
                          "sysop, group nodes), so as guest, " +
                              ends + "; fix: usermod -a -G nodes guest",
                          "news: problem: guest may not write it (mode 2775, owner sysop, group "
                          "nodes), so as guest, every run adds the caller to the history, then "
                          "ends with \"No Data File Found.\"; fix: usermod -a -G nodes guest"}}),
    support::CaseName());

}  // namespace
}  // namespace mossbell::install
