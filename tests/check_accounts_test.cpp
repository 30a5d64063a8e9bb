// `mossbell-install --check` started as root on a board of another account:
// it says which account a run acts as, looks at the board as that account
// (with the account's own groups), and agrees with real runs started as
// root. The account is one with a name and a group of its own besides its
// primary one, made here with groupadd and useradd and removed afterwards.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "support/board_dir.h"
#include "support/expectations.h"
#include "support/program.h"

namespace mossbell {
namespace {

using support::callerRecord;
using support::configuration;
using support::writeFile;

// A name of its own for each test, which ctest may run side by side.
std::string testSuffix() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::to_string(std::hash<std::string>{}(test->name()) % 1000000);
}

// Runs `command` until it succeeds, a few times: the account tools fail
// while another test holds the account database's lock.
bool succeeds(const std::string& command) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (std::system((command + " 2>/dev/null").c_str()) == 0) return true;
  }
  return false;
}

// The account and its second group, made for the test and removed after it.
class NamedAccount {
 public:
  NamedAccount() {
    if (::geteuid() != 0) {
      why_ = "needs root to make an account";
      return;
    }
    removeAll();
    if (!succeeds("groupadd " + nodesGroup) ||
        !succeeds("useradd --no-create-home --shell /usr/sbin/nologin --groups " + nodesGroup +
                  " " + accountName)) {
      why_ = "groupadd or useradd could not make an account with a second group";
      removeAll();
      return;
    }
    passwd* entry = ::getpwnam(accountName.c_str());
    group* nodes = ::getgrnam(nodesGroup.c_str());
    if (entry == nullptr || nodes == nullptr) {
      why_ = "the account made is not in the account database";
      return;
    }
    account_ = entry->pw_uid;
    ownGroup_ = entry->pw_gid;
    nodes_ = nodes->gr_gid;
  }
  ~NamedAccount() {
    if (::geteuid() == 0) removeAll();
  }
  NamedAccount(const NamedAccount&) = delete;
  NamedAccount& operator=(const NamedAccount&) = delete;

  const std::string accountName = "mbcheck" + testSuffix();
  const std::string nodesGroup = "mbnodes" + testSuffix();

  // Why the account could not be made; empty when it was.
  const std::string& why() const { return why_; }
  uid_t account() const { return account_; }
  gid_t ownGroup() const { return ownGroup_; }
  gid_t nodes() const { return nodes_; }

 private:
  void removeAll() const {
    if (::getpwnam(accountName.c_str()) != nullptr) (void)succeeds("userdel " + accountName);
    if (::getgrnam(nodesGroup.c_str()) != nullptr) (void)succeeds("groupdel " + nodesGroup);
  }

  std::string why_;
  uid_t account_ = 0;
  gid_t ownGroup_ = 0;
  gid_t nodes_ = 0;
};

// A board of the named account's whose caller record is in a directory of
// root's that only the nodes group may read.
class CheckAsTheBoardsAccount : public support::StandInBoard, public ::testing::Test {
 protected:
  void SetUp() override {
    if (!made_.why().empty()) GTEST_SKIP() << made_.why();
    ASSERT_EQ(::mkdir("shared", 0750), 0);
    writeFile("shared/USER.BBS", callerRecord("JOHN DOE"));
    support::writeBoard({.recordPath = "shared/USER.BBS", .history = support::oldHistory()});
    std::string chown = "chown -R " + made_.accountName + ":" + made_.accountName + " .";
    ASSERT_EQ(std::system(chown.c_str()), 0);
    ASSERT_EQ(::chown("shared", 0, made_.nodes()), 0);
    ASSERT_EQ(::chown("shared/USER.BBS", 0, made_.nodes()), 0);
    ASSERT_EQ(::chmod("shared/USER.BBS", 0640), 0);
    ASSERT_EQ(::chmod(".", 0750), 0);
  }

  support::ProgramResult run(const std::string& program, const std::vector<std::string>& args) {
    support::Launch launch = mossbell();
    launch.program = program;
    launch.args = args;
    launch.pathPrefix.clear();
    launch.environment = {{"PATH", bin_ + ":/usr/bin:/bin"}};
    support::ProgramResult result = support::run(launch, std::chrono::seconds(20));
    EXPECT_FALSE(result.timedOut) << program;
    return result;
  }

  // The note --check begins with.
  std::string actsAs() const {
    const std::string& name = made_.accountName;
    return ".: note: a run started as root acts as " + name + ", who owns the board directory, " +
           "with " + name + "'s groups and none of root's; this check looks at the board as " +
           name + " too; fix: none needed\n";
  }

  NamedAccount made_;
};

// Through its second group the account reads the record: --check has only
// its note, and the run as root ends with "Done.".
TEST_F(CheckAsTheBoardsAccount, ReachesWhatTheAccountsGroupsReach) {
  support::ProgramResult check = run(MOSSBELL_INSTALL_BINARY, {"--check"});
  EXPECT_EQ(check.out, actsAs());
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(check.status, 0);
  support::ProgramResult ran = run(MOSSBELL_BINARY, {});
  EXPECT_EQ(ran.status, 0);
  EXPECT_TRUE(ran.out.ends_with(support::doneLine)) << ran.out;
}

// A record only root may read: --check names it as a problem of the
// account's, with the fix, and the run as root fails on it in the same way.
TEST_F(CheckAsTheBoardsAccount, NamesARecordOnlyRootMayRead) {
  ASSERT_EQ(::chmod("shared/USER.BBS", 0600), 0);
  support::ProgramResult check = run(MOSSBELL_INSTALL_BINARY, {"--check"});
  std::string record = support::currentDirectory() + "/shared/USER.BBS";
  EXPECT_EQ(check.out, actsAs() +
                           "MossBell.Cfg:8: problem: the caller record shared/USER.BBS "
                           "cannot be read by " +
                           made_.accountName +
                           " (Permission denied); every run ends with \"User File Not Found - "
                           "Aborting Program\"; fix: chown " +
                           made_.accountName + " '" + record +
                           "' if it is the board's record, or correct the path\n");
  EXPECT_EQ(check.status, 1);
  support::ProgramResult ran = run(MOSSBELL_BINARY, {});
  EXPECT_EQ(ran.status, 1);
  EXPECT_TRUE(ran.out.ends_with(support::callerLines)) << ran.out;
}

// A directory on the record's path that the account may not search: the
// finding names that directory, not only the record.
TEST_F(CheckAsTheBoardsAccount, NamesTheDirectoryPartTheAccountMayNotSearch) {
  ASSERT_EQ(::chmod("shared", 0700), 0);
  support::ProgramResult check = run(MOSSBELL_INSTALL_BINARY, {"--check"});
  std::string shared = support::currentDirectory() + "/shared";
  EXPECT_EQ(check.out, actsAs() + "MossBell.Cfg:8: problem: " + made_.accountName +
                           " may not search the directory shared on the caller record's path; "
                           "every run as " +
                           made_.accountName +
                           " ends with \"User File Not Found - Aborting Program\"; fix: chmod "
                           "a+x '" +
                           shared + "' (or correct the path)\n");
  EXPECT_EQ(check.status, 1);
  support::ProgramResult ran = run(MOSSBELL_BINARY, {});
  EXPECT_EQ(ran.status, 1);
  EXPECT_TRUE(ran.out.ends_with(support::callerLines)) << ran.out;
}

// A board file only root may read: named with the command that gives it to
// the board's account.
TEST_F(CheckAsTheBoardsAccount, NamesABoardFileOnlyRootMayRead) {
  ASSERT_EQ(::chown("DONOT.INC", 0, 0), 0);
  ASSERT_EQ(::chmod("DONOT.INC", 0600), 0);
  support::ProgramResult check = run(MOSSBELL_INSTALL_BINARY, {"--check"});
  EXPECT_EQ(check.out, actsAs() +
                           "DONOT.INC: problem: DONOT.INC cannot be read (Permission "
                           "denied); every run for a caller with a name ends with \"No "
                           "Do Not Include File found.\"; fix: chown " +
                           made_.accountName + " '" + support::currentDirectory() +
                           "/DONOT.INC'\n");
  EXPECT_EQ(check.status, 1);
  support::ProgramResult ran = run(MOSSBELL_BINARY, {});
  EXPECT_EQ(ran.status, 1);
  EXPECT_TRUE(ran.out.ends_with(support::exclusionLines)) << ran.out;
}

// The bulletin's files that an earlier run as root left root's: both named
// in one finding, with one command that gives them to the account.
TEST_F(CheckAsTheBoardsAccount, NamesTheBulletinsFilesTheAccountMayNotWrite) {
  writeFile("LAST.ans", "");
  writeFile("LAST.mec", "");
  support::ProgramResult check = run(MOSSBELL_INSTALL_BINARY, {"--check"});
  std::string board = support::currentDirectory();
  EXPECT_EQ(check.out, actsAs() + "MossBell.Cfg:9: problem: " + made_.accountName +
                           " may not write LAST.ans and write LAST.mec; every run adds the caller "
                           "to the history, then ends with \"No Data File Found.\" and does not "
                           "finish the bulletin; fix: chown " +
                           made_.accountName + " '" + board + "/LAST.ans' '" + board +
                           "/LAST.mec'\n");
  EXPECT_EQ(check.status, 1);
  support::ProgramResult ran = run(MOSSBELL_BINARY, {});
  EXPECT_EQ(ran.status, 1);
  EXPECT_TRUE(ran.out.ends_with(support::historyLines)) << ran.out;
}

// The installer started as root in a board directory of another account's
// writes as that account, so the files it creates are the board's, and a
// run as root (acting as that account) replaces them.
class InstallForTheBoardsAccount : public support::StandInBoard, public ::testing::Test {};

TEST_F(InstallForTheBoardsAccount, CreatesTheBoardsFilesAsItsAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the board to another account";
  constexpr uid_t board = 65534;
  writeFile("USER.BBS", callerRecord("JOHN DOE"));
  ASSERT_EQ(::chown("USER.BBS", board, board), 0);
  ASSERT_EQ(::chown(".", board, board), 0);
  support::Launch install = mossbell();
  install.program = MOSSBELL_INSTALL_BINARY;
  install.args = {"--batch", "--caller-record", "USER.BBS"};
  support::ProgramResult installed = support::run(install, std::chrono::seconds(20));
  EXPECT_EQ(installed.status, 0) << installed.err;
  EXPECT_EQ(installed.out, "wrote MossBell.Cfg\nwrote DONOT.INC\nwrote MOSSBELL.DAT\n");
  for (const char* name : {"MossBell.Cfg", "DONOT.INC", "MOSSBELL.DAT", "MOSSBELL.LCK"}) {
    struct stat info {};
    ASSERT_EQ(::stat(name, &info), 0) << name;
    EXPECT_EQ(info.st_uid, board) << name;
  }
  support::ProgramResult ran = support::run(mossbell(), std::chrono::seconds(20));
  EXPECT_EQ(ran.status, 0);
  EXPECT_TRUE(ran.out.ends_with(support::doneLine)) << ran.out;
}

}  // namespace
}  // namespace mossbell
