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
#include <sstream>
#include <string>
#include <vector>

#include "support/board_dir.h"
#include "support/expectations.h"
#include "support/program.h"
#include "support/shared_programs.h"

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
                           "Aborting Program\" (if it is not the board's record, correct the "
                           "path); fix: chown " +
                           made_.accountName + " '" + record + "'\n");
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
                           " ends with \"User File Not Found - Aborting Program\" (or correct "
                           "the path); fix: chmod a+x '" +
                           shared + "'\n");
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
// in one finding, with one command that gives them to the account with the
// bits a run needs.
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
                           "/LAST.mec' && chmod u+w '" + board + "/LAST.ans' && chmod u+rw '" +
                           board + "/LAST.mec'\n");
  EXPECT_EQ(check.status, 1);
  support::ProgramResult ran = run(MOSSBELL_BINARY, {});
  EXPECT_EQ(ran.status, 1);
  EXPECT_TRUE(ran.out.ends_with(support::historyLines)) << ran.out;
}

// A node board of the account's (its second group may write the directory)
// with an exclusion list another account put there, of no group of the
// board's: a run as root acts as the account and refuses the list for
// whose it is; --check names it with the fix, and once the fix is pasted
// (as root, in another directory) the run ends with "Done.".
TEST_F(CheckAsTheBoardsAccount, NamesAFileARunRefusesForWhoseItIs) {
  std::string chgrp = "chgrp -R " + made_.nodesGroup +
                      " . && chmod 0664 MossBell.Cfg DONOT.INC "
                      "MOSSBELL.DAT";
  ASSERT_EQ(std::system(chgrp.c_str()), 0);
  ASSERT_EQ(::chmod(".", 02770), 0);
  constexpr uid_t another = 65534;
  ASSERT_EQ(::chown("DONOT.INC", another, another), 0);
  std::string list = support::currentDirectory() + "/DONOT.INC";
  std::string fix = "chown " + made_.accountName + ":" + made_.nodesGroup + " '" + list + "'";
  support::ProgramResult check = run(MOSSBELL_INSTALL_BINARY, {"--check"});
  EXPECT_EQ(check.out, actsAs() + "DONOT.INC: problem: belongs to " + ::getpwuid(another)->pw_name +
                           ", in a directory its group " + made_.nodesGroup +
                           " may write (mode 2770, owner " + made_.accountName +
                           "), where a run as " + made_.accountName +
                           " uses only files of its own, of group " + made_.nodesGroup +
                           " or of an account of that group, so every run for a caller with a "
                           "name ends with \"No Do Not Include File found.\"; as root, give it "
                           "to the directory's owner; fix: " +
                           fix + "\n");
  EXPECT_EQ(check.status, 1);
  support::ProgramResult ran = run(MOSSBELL_BINARY, {});
  EXPECT_EQ(ran.status, 1);
  EXPECT_TRUE(ran.out.ends_with(support::exclusionLines)) << ran.out;
  support::Launch paste = mossbell();
  paste.program = "/bin/sh";
  paste.args = {"-c", fix};
  paste.directory = "/";
  ASSERT_EQ(support::run(paste, std::chrono::seconds(20)).status, 0) << fix;
  EXPECT_EQ(run(MOSSBELL_INSTALL_BINARY, {"--check"}).out, actsAs());
  ran = run(MOSSBELL_BINARY, {});
  EXPECT_EQ(ran.status, 0);
  EXPECT_TRUE(ran.out.ends_with(support::doneLine)) << ran.out;
}

// A board of root's in a folder of its own, "board" inside the test's
// directory, whose lock file every account's bits may open: --check as root
// names it exactly when an account outside the board (the named account,
// of none of root's groups) can reach it from "/" and open it, whatever the
// folder above the board lets through.
class LockBehindAFolder : public support::StandInBoard, public ::testing::Test {
 protected:
  void SetUp() override {
    if (!made_.why().empty()) GTEST_SKIP() << made_.why();
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv";
    ASSERT_EQ(::mkdir("board", 0711), 0);
    ASSERT_EQ(::chdir("board"), 0);
    writeFile("USER.BBS", callerRecord("JOHN DOE"));
    support::writeBoard({.history = support::oldHistory()});
    writeFile("MOSSBELL.LCK", "");
    ASSERT_EQ(::chmod("MOSSBELL.LCK", 0644), 0);
    // Another account's lock file, whose bits a run cannot narrow.
    ASSERT_EQ(::chown("MOSSBELL.LCK", 65534, 65534), 0);
    ASSERT_EQ(::chdir(".."), 0);
  }

  // The lock's finding, as --check as root prints it.
  std::string lockFinding() {
    support::Launch launch = mossbell();
    launch.program = MOSSBELL_INSTALL_BINARY;
    launch.args = {"--check"};
    launch.directory = board();
    launch.pathPrefix.clear();
    launch.environment = {{"PATH", bin_ + ":/usr/bin:/bin"}};
    std::istringstream lines(support::run(launch, std::chrono::seconds(20)).out);
    std::string found;
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("MOSSBELL.LCK: ")) found += line + "\n";
    }
    return found;
  }

  // Whether the account, with its own groups, opens the lock by its full
  // path from "/".
  bool accountOpensTheLock() {
    std::string id = std::to_string(made_.account());
    std::string line =
        "cd / && /usr/bin/setpriv --reuid=" + id + " --regid=" + std::to_string(made_.ownGroup()) +
        " --init-groups /bin/sh -c 'exec 3< " + board() + "/MOSSBELL.LCK' 2>/dev/null";
    return std::system(line.c_str()) == 0;
  }

  std::string board() const { return dir_.path() + "/board"; }

  NamedAccount made_;
};

TEST_F(LockBehindAFolder, NamedExactlyWhenAnOutsiderReachesIt) {
  struct Folder {
    mode_t mode;
    gid_t group;      // the folder's group
    std::string who;  // the finding's subject; empty: no finding
  };
  const std::string passes = made_.accountName +
                             ", an account outside the board that may pass every directory on "
                             "the way,";
  // The account is of its own group as its primary one and of the nodes
  // group as a member.
  const Folder folders[] = {{0700, 0, ""},
                            {0750, 0, ""},
                            {0711, 0, "every account"},
                            {0750, made_.nodes(), passes},
                            {0750, made_.ownGroup(), passes},
                            {0755, made_.nodes(), "every account"}};
  for (const Folder& folder : folders) {
    std::ostringstream trace;
    trace << "folder mode " << std::oct << folder.mode << std::dec << ", group " << folder.group;
    SCOPED_TRACE(trace.str());
    ASSERT_EQ(::chown(dir_.path().c_str(), 0, folder.group), 0);
    ASSERT_EQ(::chmod(dir_.path().c_str(), folder.mode), 0);
    std::string expected =
        folder.who.empty()
            ? ""
            : "MOSSBELL.LCK: problem: " + folder.who +
                  " may open it (mode 0644), and one that holds a lock on it keeps every run "
                  "waiting until it ends with \"No Data File Found.\"; fix: chmod o-rw '" +
                  board() + "/MOSSBELL.LCK'\n";
    EXPECT_EQ(lockFinding(), expected);
    EXPECT_EQ(accountOpensTheLock(), !folder.who.empty());
  }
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

// Boards that several accounts run: the directory's owner 61000 and the
// node accounts of its group 62000 (numbers without entries in the account
// database, so that the findings name them by number). --check as root reports a problem exactly
// when a run as one of them fails, and each fix it prints, pasted into a shell in another
// directory, takes that problem away.
constexpr uid_t boardOwner = 61000;
constexpr uid_t nodeAccount = 61001;
constexpr gid_t nodesGroup = 62000;
constexpr uid_t farAccount = 65000;  // the owner on the machine a board came from

struct SharedBoardCase {
  std::string name;
  std::function<void()> setup;  // in the board directory, after the usual board
  std::string problems;         // the problem lines --check prints, as printf %s would
  friend void PrintTo(const SharedBoardCase& c, std::ostream* out) { *out << c.name; }
};

void giveAll(uid_t owner, gid_t group, mode_t mode) {
  for (const char* name : {"MossBell.Cfg", "DONOT.INC", "MOSSBELL.DAT", "USER.BBS"}) {
    ASSERT_EQ(::chown(name, owner, group), 0) << name;
    ASSERT_EQ(::chmod(name, mode), 0) << name;
  }
}

void boardOfTheNodes(uid_t owner) {
  ASSERT_EQ(::chown(".", owner, nodesGroup), 0);
  ASSERT_EQ(::chmod(".", 02770), 0);
}

// What --check as root says of a board whose owner has no account entry: a
// run started as root refuses it. The fix is for the account database, so
// the tests below leave it out of what they paste.
std::string unlistedOwner(uid_t owner) {
  std::string number = std::to_string(owner);
  return ".: problem: a run started as root refuses this board: the board directory belongs to "
         "account " +
         number +
         ", which has no entry in the account database, so a run cannot know that account's "
         "groups (it never takes the directory's group in their place); every run as root ends "
         "with \"No Configuration File Found\"; fix: give account " +
         number + " an entry (as root: useradd -M -u " + number + " -s /usr/sbin/nologin board" +
         number +
         "), or give the board to a listed account (as root: chown -R with that account's name, "
         "on 'BOARD')\n";
}

const std::vector<SharedBoardCase> sharedBoards = {
    // As a fresh board was written before: every file the owner's alone.
    {"PrivateFilesInAGroupDirectory",
     [] {
       giveAll(boardOwner, nodesGroup, 0600);
       boardOfTheNodes(boardOwner);
     },
     unlistedOwner(boardOwner) +
         "MossBell.Cfg: problem: the accounts of the board directory's group 62000 may not read it "
         "(mode 0600, owner 61000, group 62000), so as any of them, every run ends with \"No "
         "Configuration File Found\"; fix: chmod g+r 'BOARD/MossBell.Cfg'\n"
         "DONOT.INC: problem: the accounts of the board directory's group 62000 may not read it "
         "(mode 0600, owner 61000, group 62000), so as any of them, every run for a caller with a "
         "name ends with \"No Do Not Include File found.\"; fix: chmod g+r 'BOARD/DONOT.INC'\n"
         "MOSSBELL.DAT: problem: the accounts of the board directory's group 62000 may not read or "
         "write it (mode 0600, owner 61000, group 62000), so as any of them, every run for a "
         "caller "
         "with a name ends with \"No Data File Found.\"; fix: chmod g+rw 'BOARD/MOSSBELL.DAT'\n"
         "USER.BBS: problem: the accounts of the board directory's group 62000 may not read it "
         "(mode 0600, owner 61000, group 62000), so as any of them, every run ends with \"User "
         "File "
         "Not Found - Aborting Program\"; fix: chmod g+r 'BOARD/USER.BBS'\n"},
    // Unpacked from another machine: its owner's number has no entry here,
    // and the bulletin its converter left only that owner may write.
    {"CopiedFromAnotherMachine",
     [] {
       giveAll(farAccount, nodesGroup, 0664);
       writeFile("LAST.ans", "");
       ASSERT_EQ(::chown("LAST.ans", farAccount, farAccount), 0);
       ASSERT_EQ(::chmod("LAST.ans", 0644), 0);
       boardOfTheNodes(farAccount);
     },
     unlistedOwner(farAccount) +
         "LAST.ans: problem: the accounts of the board directory's group 62000 may not write it "
         "(mode 0644, owner 65000, group 65000), so as any of them, every run adds the caller to "
         "the "
         "history, then ends with \"No Data File Found.\"; fix: chgrp 62000 'BOARD/LAST.ans' && "
         "chmod g+w 'BOARD/LAST.ans'\n"},
    // A run as root of a board of root's left the converter's output root's;
    // the board now belongs to its account.
    {"OutputLeftByARootRun",
     [] {
       giveAll(boardOwner, nodesGroup, 0664);
       writeFile("LAST.mec", "");
       ASSERT_EQ(::chmod("LAST.mec", 0644), 0);
       boardOfTheNodes(boardOwner);
     },
     unlistedOwner(boardOwner) +
         "LAST.mec: problem: 61000, who owns the board directory and has no entry in the "
         "account database (so no group counts for it), may not write it (mode 0644, owner "
         "root, group root), so as 61000, every run adds the caller to the history, then ends "
         "with \"No Data File Found.\"; fix: chown 61000:62000 'BOARD/LAST.mec'\n"
         "LAST.mec: problem: the accounts of the board directory's group 62000 may not write it "
         "(mode 0644, owner root, group root), so as any of them, every run adds the caller to the "
         "history, then ends with \"No Data File Found.\"; fix: chgrp 62000 'BOARD/LAST.mec' && "
         "chmod g+rw 'BOARD/LAST.mec'\n"},
    // An exclusion list another account left, its owner's bits empty: given
    // back to the owner, it needs the owner's read bit as well.
    {"ListOfAnotherAccountWithoutItsOwnersBits",
     [] {
       giveAll(boardOwner, nodesGroup, 0664);
       ASSERT_EQ(::chown("DONOT.INC", farAccount, farAccount), 0);
       ASSERT_EQ(::chmod("DONOT.INC", 0040), 0);
       boardOfTheNodes(boardOwner);
     },
     unlistedOwner(boardOwner) +
         "DONOT.INC: problem: belongs to account 65000, in a directory its group 62000 may write "
         "(mode 2770, owner account 61000), where a run as root uses only files of its own or of "
         "the directory's owner, of group 62000 or of an account of that group, so every run for "
         "a caller with a name ends with \"No Do Not Include File found.\"; as root, give it to "
         "the directory's owner; fix: chown 61000:62000 'BOARD/DONOT.INC' && chmod u+r "
         "'BOARD/DONOT.INC'\n"
         "DONOT.INC: problem: 61000, who owns the board directory and has no entry in the account "
         "database (so no group counts for it), may not read it (mode 0040, owner 65000, group "
         "65000), so as 61000, every run for a caller with a name ends with \"No Do Not Include "
         "File found.\"; fix: chown 61000:62000 'BOARD/DONOT.INC' && chmod u+r "
         "'BOARD/DONOT.INC'\n"
         "DONOT.INC: problem: the accounts of the board directory's group 62000 may not read it "
         "(mode 0040, owner 65000, group 65000), so as any of them, every run for a caller with a "
         "name ends with \"No Do Not Include File found.\"; fix: chgrp 62000 'BOARD/DONOT.INC'\n"},
};

// One shared board in a fresh directory, with stand-ins that leave every
// file to the run (the board's converter writes its output with the node
// account's own umask).
uid_t ownerOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_uid : 0;
}

class SharedBoard : public support::StandInBoard {
 public:
  explicit SharedBoard(const SharedBoardCase& board) {
    support::writeScript(bin_, "ansi2mec", "echo \"ansi2mec stand-in\"\n");
    support::writeScript(bin_, "mecca", "echo \"mecca stand-in\"\n");
    writeFile("USER.BBS", callerRecord("JOHN DOE"));
    support::writeBoard({.history = support::oldHistory()});
    ::chmod(dir_.path().c_str(), 0755);
    for (const std::string& program :
         {support::forEveryAccount(MOSSBELL_BINARY), bin_ + "/ansi2mec"}) {
      if (!unreachable_) unreachable_ = support::whyOthersCannotRun(program);
    }
    for (uid_t account : {boardOwner, nodeAccount, nodeAccount + 1, farAccount}) {
      if (!unreachable_ && ::getpwuid(account) != nullptr) {
        unreachable_ = "account " + std::to_string(account) + " has an entry on this system";
      }
    }
    board.setup();
  }

  // Why the board cannot be tried here; nothing when it can.
  const std::optional<std::string>& unreachable() const { return unreachable_; }

  support::ProgramResult check() {
    support::Launch launch = mossbell();
    launch.program = MOSSBELL_INSTALL_BINARY;
    launch.args = {"--check"};
    launch.pathPrefix.clear();
    launch.environment = {{"PATH", bin_ + ":/usr/bin:/bin"}};
    return support::run(launch, std::chrono::seconds(20));
  }

  // The problem lines of --check, with the board's path as BOARD.
  std::string problems() {
    std::istringstream lines(check().out);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
      if (line.find(": problem: ") == std::string::npos) continue;
      for (std::size_t at; (at = line.find(dir_.path())) != std::string::npos;) {
        line.replace(at, dir_.path().size(), "BOARD");
      }
      kept += line + "\n";
    }
    return kept;
  }

  // A run for the board's caller as `account` of the nodes group.
  bool runsAs(uid_t account) {
    support::Launch launch = mossbell();
    support::underUmask(launch, "022");
    support::asAccount(launch, account, nodesGroup);
    support::ProgramResult ran = support::run(launch, std::chrono::seconds(20));
    writeFile("USER.BBS", callerRecord("JOHN DOE"));  // the same caller for every run
    return ran.status == 0 && ran.out.ends_with(support::doneLine);
  }

  // Runs `fix` as root in a shell started in another directory.
  int paste(const std::string& fix) {
    support::Launch launch = mossbell();
    launch.program = "/bin/sh";
    launch.args = {"-c", fix};
    launch.directory = "/";
    return support::run(launch, std::chrono::seconds(20)).status;
  }

  const std::string& path() const { return dir_.path(); }

 private:
  std::optional<std::string> unreachable_;
};

class SharedBoards : public ::testing::TestWithParam<SharedBoardCase> {};

// The problems are the ones listed, and they are there exactly when a run
// of the owner, of a node account or as root fails.
TEST_P(SharedBoards, CheckNamesWhatEachAccountCannotUse) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root and setpriv to run as other accounts";
  }
  SharedBoard board(GetParam());
  if (auto why = board.unreachable()) GTEST_SKIP() << *why;
  EXPECT_EQ(board.problems(), GetParam().problems);
  bool everyRunDone =
      board.runsAs(boardOwner) && board.runsAs(nodeAccount) &&
      support::run(board.mossbell(), std::chrono::seconds(20)).out.ends_with(support::doneLine);
  EXPECT_EQ(board.problems().empty(), everyRunDone);
}

// Each fix, pasted alone from another directory, takes its own problem
// away (not only some of it); all of them together let every account run
// the board.
TEST_P(SharedBoards, EveryFixWorksWhenPasted) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root and setpriv to run as other accounts";
  }
  std::vector<std::string> lines;
  {
    SharedBoard board(GetParam());
    if (auto why = board.unreachable()) GTEST_SKIP() << *why;
    std::istringstream found(board.problems());
    for (std::string line; std::getline(found, line);) {
      if (line + "\n" != unlistedOwner(ownerOf(board.path()))) lines.push_back(line);
    }
  }
  ASSERT_FALSE(lines.empty());
  SharedBoard all(GetParam());
  for (const std::string& line : lines) {
    SharedBoard board(GetParam());
    std::string fix = line.substr(line.rfind("; fix: ") + 7);
    for (std::size_t at; (at = fix.find("BOARD")) != std::string::npos;) {
      fix.replace(at, 5, board.path());
    }
    EXPECT_EQ(board.paste(fix), 0) << fix;
    // Gone, not only changed: no problem of the same file, account and
    // kind is left (the facts in parentheses may differ).
    std::string same = line.substr(0, line.find(" (mode "));
    std::istringstream left(board.problems());
    for (std::string after; std::getline(left, after);) {
      EXPECT_FALSE(after.starts_with(same)) << fix << "\nleft " << after;
    }
    std::string forAll = fix;
    for (std::size_t at; (at = forAll.find(board.path())) != std::string::npos;) {
      forAll.replace(at, board.path().size(), all.path());
    }
    EXPECT_EQ(all.paste(forAll), 0) << forAll;
  }
  uid_t owner = ownerOf(all.path());
  EXPECT_EQ(all.problems(), ::getpwuid(owner) == nullptr ? unlistedOwner(owner) : "");
  EXPECT_TRUE(all.runsAs(boardOwner));
  EXPECT_TRUE(all.runsAs(nodeAccount));
  EXPECT_TRUE(all.runsAs(nodeAccount + 1));
}

// --check run by a node account itself on a board whose files are the
// owner's alone: it judges the account by the groups it runs with (the
// group it was given, with no entry in the account database), so it names
// only what the group lacks, each fix a command that keeps the files the
// owner's; pasted, they let the node run the board.
TEST(SharedBoardForANode, CheckByTheNodeGivesFixesThatWorkForIt) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root and setpriv to run as other accounts";
  }
  SharedBoard board(sharedBoards.front());
  if (auto why = board.unreachable()) GTEST_SKIP() << *why;
  std::string installer = support::forEveryAccount(MOSSBELL_INSTALL_BINARY);
  if (auto why = support::whyOthersCannotRun(installer)) GTEST_SKIP() << *why;
  auto checkAsNode = [&] {
    support::Launch launch = board.mossbell();
    launch.program = installer;
    launch.args = {"--check"};
    support::asAccount(launch, nodeAccount, nodesGroup);
    return support::run(launch, std::chrono::seconds(20));
  };
  EXPECT_EQ(checkAsNode().status, 1);
  // As a sysop does: paste the fixes, check again, until nothing is left
  // (a file named only once the one before it reads, such as the record
  // the configuration names, takes a second round).
  for (int round = 0; round < 3; ++round) {
    std::istringstream lines(checkAsNode().out);
    for (std::string line; std::getline(lines, line);) {
      if (line.find(": problem: ") == std::string::npos) continue;
      std::string fix = line.substr(line.rfind("; fix: ") + 7);
      EXPECT_TRUE(fix.starts_with("chmod g+r") || fix.starts_with("rm -f ")) << line;
      EXPECT_EQ(board.paste(fix), 0) << fix;
    }
  }
  support::ProgramResult after = checkAsNode();
  EXPECT_EQ(after.out.find(": problem: "), std::string::npos) << after.out;
  EXPECT_TRUE(board.runsAs(nodeAccount));
  EXPECT_TRUE(board.runsAs(boardOwner));
}

INSTANTIATE_TEST_SUITE_P(Accounts, SharedBoards, ::testing::ValuesIn(sharedBoards),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mossbell
