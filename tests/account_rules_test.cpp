// The account and ownership rules of a run started as root, through the
// built program: which board files others may write make a root board one
// a run refuses, whom a run acts as on a board of another account, which
// owner and group the files it writes get, and a second name of the
// account's own file in a board other accounts may write. The accounts are
// made here with groupadd and useradd, with explicit numbers whose user and
// group numbers differ, and removed afterwards; every case runs only as
// root.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/expectations.h"
#include "support/file_modes.h"
#include "support/program.h"
#include "support/shared_programs.h"

namespace mossbell {
namespace {

using support::fileExists;
using support::readFile;
using support::writeFile;

const std::string setpriv = "/usr/bin/setpriv";
constexpr gid_t unlistedGroup = 4242;  // a group number root may give without an entry
const std::string done =
    support::bannerLine + support::converterSays + support::compilerSays + support::doneLine;

bool isRoot() {
  return ::geteuid() == 0 && ::access(setpriv.c_str(), X_OK) == 0;
}

// The full name of the running test, parameters included.
std::string testName() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(test->test_suite_name()) + "." + test->name();
}

// Runs `command` until it succeeds, a few times: the account tools fail
// while another test holds the account database's lock.
bool succeeds(const std::string& command) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) == 0) return true;
  }
  return false;
}

using support::modeOwnerGroup;

// Gives the board directory and its files to `owner` and `group`.
void giveBoardTo(uid_t owner, gid_t group, mode_t directoryMode) {
  for (const char* name : {"MossBell.Cfg", "USER.BBS", "DONOT.INC", "MOSSBELL.DAT"}) {
    ASSERT_EQ(::chown(name, owner, group), 0) << name;
  }
  ASSERT_EQ(::chown(".", owner, group), 0);
  ASSERT_EQ(::chmod(".", directoryMode), 0);
}

// Stand-ins that print their line and create nothing, leaving every board
// file to the run; the converter runs `converterFirst` (shell lines) first.
void writeQuietStandIns(const std::string& bin, const std::string& converterFirst = "") {
  support::writeScript(bin, "ansi2mec",
                       "#!/bin/sh\n" + converterFirst + "echo \"ansi2mec stand-in\"\n");
  support::writeScript(bin, "mecca", "#!/bin/sh\necho \"mecca stand-in\"\n");
}

// A board of root's in a fresh directory ("board"), with "bin" (the
// stand-ins) and "outside" beside it, all of them open to every account.
class RootBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!isRoot()) GTEST_SKIP() << "needs root to run for the board";
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    board_ = dir_.path() + "/board";
    outside_ = dir_.path() + "/outside";
    bin_ = dir_.path() + "/bin";
    ASSERT_EQ(::mkdir(board_.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(outside_.c_str(), 0755), 0);
    writeQuietStandIns(bin_);
    ASSERT_EQ(::chdir(board_.c_str()), 0);
    support::writeBoard({.history = support::oldHistory()});
  }
  void TearDown() override { ::chdir(dir_.path().c_str()); }

  // mossbell started as root in the board.
  support::ProgramResult runAsRoot() { return support::run(support::mossbellIn(board_, bin_)); }

  support::BoardDir dir_;
  std::string board_;
  std::string outside_;
  std::string bin_;
};

struct StickyCase {
  std::string name;
  std::string file;  // a board file of root's, with the sticky bit
  mode_t mode;
  gid_t group;
  bool refused;
  friend void PrintTo(const StickyCase& c, std::ostream* out) { *out << c.name; }
};

class StickyBoardFile : public RootBoard, public ::testing::WithParamInterface<StickyCase> {};

// The sticky bit keeps others from replacing the files of a directory; on
// a file it stops no writer: a root board whose file others may write is
// refused before anything is opened, and one whose files only root writes
// is run.
TEST_P(StickyBoardFile, StopsNoWriterOfTheFile) {
  const StickyCase& c = GetParam();
  ASSERT_EQ(::chown(c.file.c_str(), 0, c.group), 0);
  ASSERT_EQ(::chmod(c.file.c_str(), c.mode), 0);
  support::ProgramResult result = runAsRoot();
  EXPECT_EQ(result.status, c.refused ? 1 : 0);
  EXPECT_EQ(result.out, c.refused ? support::bannerLine + support::configurationLines : done);
  EXPECT_EQ(readFile("MOSSBELL.DAT") == support::oldHistory(), c.refused);
  EXPECT_EQ(fileExists("LAST.ans"), !c.refused);
  EXPECT_EQ(fileExists("MOSSBELL.LCK"), !c.refused);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, StickyBoardFile,
    ::testing::Values(StickyCase{"HistoryEveryAccountWrites", "MOSSBELL.DAT", 01666, 0, true},
                      StickyCase{"ListItsGroupWrites", "DONOT.INC", 01664, unlistedGroup, true},
                      StickyCase{"HistoryOnlyRootWrites", "MOSSBELL.DAT", 01644, unlistedGroup,
                                 false}),
    support::CaseName());

// A root board whose history belongs to another group that may only read
// it: the new history, the bulletin, the converter's output and the lock
// the run creates keep root and that group, with the history's bits (the
// lock without any for others).
TEST_F(RootBoard, NewFilesKeepTheHistorysGroup) {
  ASSERT_EQ(::chown("MOSSBELL.DAT", 0, unlistedGroup), 0);
  ASSERT_EQ(::chmod("MOSSBELL.DAT", 0644), 0);
  support::ProgramResult result = runAsRoot();
  EXPECT_EQ(result.out, done);
  const std::string kept = "0:" + std::to_string(unlistedGroup);
  EXPECT_EQ(modeOwnerGroup("MOSSBELL.DAT"), "0644 " + kept);
  EXPECT_EQ(modeOwnerGroup("LAST.ans"), "0644 " + kept);
  EXPECT_EQ(modeOwnerGroup("LAST.mec"), "0644 " + kept);
  EXPECT_EQ(modeOwnerGroup("MOSSBELL.LCK"), "0640 " + kept);
}

// Groups and accounts of explicit numbers, made for one test and removed
// after it: account A (user number base+1) with its own group (base) and a
// second group numbered as A's user (base+1), so that a group taken from
// the user number is one A may give; account B (base+2) in A's own group.
// The names carry the test's own suffix and the block is chosen from it,
// so tests that ctest runs side by side never share one.
class MadeAccounts {
 public:
  MadeAccounts() {
    if (!isRoot()) {
      why_ = "needs root to make accounts";
      return;
    }
    std::size_t hash = std::hash<std::string>{}(testName());
    std::string suffix = std::to_string(hash % 1000000);
    ownGroup_ = "mbo" + suffix;
    mirrorGroup_ = "mbm" + suffix;
    a_ = "mba" + suffix;
    b_ = "mbb" + suffix;
    removeAll();
    if (!chooseBlock(hash)) {
      why_ = "no free block of user and group numbers";
      return;
    }
    if (!makeGroup(ownGroup_, base_) || !makeGroup(mirrorGroup_, base_ + 1) ||
        !makeAccount(a_, base_ + 1, ownGroup_, mirrorGroup_) ||
        !makeAccount(b_, base_ + 2, ownGroup_, "")) {
      why_ = "groupadd or useradd could not make the accounts";
      removeAll();
    }
  }
  ~MadeAccounts() {
    if (isRoot()) removeAll();
  }
  MadeAccounts(const MadeAccounts&) = delete;
  MadeAccounts& operator=(const MadeAccounts&) = delete;

  // Why the accounts could not be made; empty when they were.
  const std::string& why() const { return why_; }
  uid_t a() const { return base_ + 1; }
  uid_t b() const { return base_ + 2; }
  gid_t ownGroup() const { return base_; }         // A's own group, and B's
  gid_t mirrorGroup() const { return base_ + 1; }  // A's second group, numbered as A

 private:
  // A block of four numbers no account or group has, between 61000 and
  // 65000: above those useradd and groupadd pick by themselves, so the
  // accounts other tests make meanwhile take none of them.
  bool chooseBlock(std::size_t hash) {
    for (std::size_t attempt = 0; attempt < 100; ++attempt) {
      auto base = static_cast<uid_t>(61000 + 4 * ((hash + attempt) % 1000));
      bool taken = false;
      for (uid_t n = base; n < base + 4; ++n) {
        taken = taken || ::getpwuid(n) != nullptr || ::getgrgid(n) != nullptr;
      }
      if (!taken) {
        base_ = base;
        return true;
      }
    }
    return false;
  }
  static bool makeGroup(const std::string& name, gid_t number) {
    return succeeds("groupadd -g " + std::to_string(number) + " " + name);
  }
  // The account without a home, a log entry or subordinate numbers (which
  // only slow the tools down).
  static bool makeAccount(const std::string& name, uid_t number, const std::string& own,
                          const std::string& other) {
    return succeeds(
        "useradd --no-create-home --no-user-group --no-log-init "
        "-K SUB_UID_COUNT=0 -K SUB_GID_COUNT=0 --shell /usr/sbin/nologin -u " +
        std::to_string(number) + " -g " + own + (other.empty() ? "" : " -G " + other) + " " + name);
  }
  void removeAll() const {
    for (const std::string& name : {a_, b_}) {
      if (::getpwnam(name.c_str()) != nullptr) (void)succeeds("userdel " + name);
    }
    for (const std::string& name : {mirrorGroup_, ownGroup_}) {
      if (::getgrnam(name.c_str()) != nullptr) (void)succeeds("groupdel " + name);
    }
  }

  std::string why_;
  std::string ownGroup_;
  std::string mirrorGroup_;
  std::string a_;
  std::string b_;
  uid_t base_ = 0;
};

// A board of root's, with the accounts made.
class AccountBoard : public RootBoard {
 protected:
  void SetUp() override {
    RootBoard::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!made_.why().empty()) GTEST_SKIP() << made_.why();
    for (const std::string& program :
         {support::mossbellIn(board_, bin_).program, bin_ + "/ansi2mec"}) {
      if (auto why = support::whyOthersCannotRun(program)) GTEST_SKIP() << *why;
    }
  }

  MadeAccounts made_;
};

// The numbers in a line of `id`'s output.
std::multiset<std::string> numbersOf(const std::string& line) {
  std::istringstream words(line);
  std::multiset<std::string> numbers;
  for (std::string word; words >> word;) numbers.insert(word);
  return numbers;
}

// On a board of A's (owner A, group A's own, whose number differs from
// A's), a run started as root acts as A, with A's own group and its other
// group, and so do the converter and compiler it starts; the history, the
// bulletin, the converter's output and the lock it writes keep A and A's
// own group, though A may also give the group numbered as A.
TEST_F(AccountBoard, RootRunActsAsTheOwnerAndKeepsItsGroup) {
  writeQuietStandIns(bin_, "id -u > who; id -g >> who; id -G >> who\n");
  giveBoardTo(made_.a(), made_.ownGroup(), 0755);
  ASSERT_EQ(::chmod("MOSSBELL.DAT", 0640), 0);
  support::ProgramResult result = runAsRoot();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, done);
  std::istringstream who(fileExists("who") ? readFile("who") : "");
  std::string user;
  std::string group;
  std::string groups;
  std::getline(who, user);
  std::getline(who, group);
  std::getline(who, groups);
  EXPECT_EQ(user, std::to_string(made_.a()));
  EXPECT_EQ(group, std::to_string(made_.ownGroup()));
  EXPECT_EQ(numbersOf(groups), (std::multiset<std::string>{std::to_string(made_.ownGroup()),
                                                           std::to_string(made_.mirrorGroup())}));
  const std::string kept = std::to_string(made_.a()) + ":" + std::to_string(made_.ownGroup());
  EXPECT_EQ(modeOwnerGroup("MOSSBELL.DAT"), "0640 " + kept);
  EXPECT_EQ(modeOwnerGroup("LAST.ans"), "0640 " + kept);
  EXPECT_EQ(modeOwnerGroup("LAST.mec"), "0640 " + kept);
  EXPECT_EQ(modeOwnerGroup("MOSSBELL.LCK"), "0640 " + kept);
}

// A node board (A's, setgid, that A's own group may write, which B shares)
// runs for B. Then the history becomes a second name of A's private file
// elsewhere, as any account of the group could make it where protected
// hard links are off (planted by root here): the file is A's own, yet a run
// started as root, acting as A, refuses it with the history's pair, and
// nothing of the file reaches the bulletin or changes.
TEST_F(AccountBoard, SecondNameOfTheAccountsOwnFileInANodeBoardIsRefused) {
  for (const char* name : {"MossBell.Cfg", "USER.BBS", "DONOT.INC", "MOSSBELL.DAT"}) {
    ASSERT_EQ(::chmod(name, 0664), 0) << name;
  }
  giveBoardTo(made_.a(), made_.ownGroup(), 02770);
  support::Launch node = support::mossbellIn(board_, bin_);
  support::asAccount(node, made_.b(), made_.ownGroup());
  support::ProgramResult nodeRun = support::run(node);
  ASSERT_EQ(nodeRun.out, done) << nodeRun.err;
  std::string secret;
  for (int i = 0; i < 5; ++i) secret += "SECRET CALLER\r\nTown\r\n1:00\r\n";
  std::string own = outside_ + "/private.dat";
  writeFile(own, secret);
  ASSERT_EQ(::chown(own.c_str(), made_.a(), made_.ownGroup()), 0);
  ASSERT_EQ(::chmod(own.c_str(), 0600), 0);
  ASSERT_EQ(::unlink("MOSSBELL.DAT"), 0);
  ASSERT_EQ(::link(own.c_str(), "MOSSBELL.DAT"), 0);
  std::string bulletin = readFile("LAST.ans");
  support::ProgramResult result = runAsRoot();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, support::bannerLine + support::historyLines);
  EXPECT_EQ(readFile(own), secret);
  EXPECT_EQ(modeOwnerGroup(own),
            "0600 " + std::to_string(made_.a()) + ":" + std::to_string(made_.ownGroup()));
  struct stat named {};
  struct stat original {};
  ASSERT_EQ(::stat("MOSSBELL.DAT", &named), 0);
  ASSERT_EQ(::stat(own.c_str(), &original), 0);
  EXPECT_EQ(named.st_ino, original.st_ino);  // the history was not replaced
  EXPECT_EQ(readFile("LAST.ans"), bulletin);
}

}  // namespace
}  // namespace mossbell
