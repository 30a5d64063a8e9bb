// A board directory that several accounts may write: links planted among
// the board's files (before a run, or swapped in while runs go on), runs by
// different accounts, and the signals and limits of an event's environment.
// Nothing outside the board directory is created, written, truncated,
// chmodded or shown in the bulletin, and the history is the old file or the
// new one. The cases that need other accounts run only as root.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <concepts>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "install/installer.h"
#include "platform/forwarding.h"
#include "run/run_control.h"
#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/expectations.h"
#include "support/fake_platform.h"
#include "support/file_modes.h"
#include "support/made_account.h"
#include "support/program.h"
#include "support/shared_programs.h"

namespace mossbell {
namespace {

using support::BoardDir;
using support::fileExists;
using support::readFile;
using support::writeFile;

constexpr uid_t otherAccount = 65534;
constexpr uid_t secondNode = 65533;
constexpr gid_t boardGroup = 4242;
const std::string setpriv = "/usr/bin/setpriv";
const std::string done =
    support::bannerLine + support::converterSays + support::compilerSays + "Done.\r\n";
const std::string secret = "SECRET CALLER";

bool isRoot() {
  return ::geteuid() == 0 && ::access(setpriv.c_str(), X_OK) == 0;
}

// The bytes of the regular file at `path` (never through a link), or ""
// when there is none, also when a racer removes it meanwhile.
std::string bytesIfThere(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// A case of a table below prints as its name.
template <class Case>
requires requires(const Case& c) {
  { c.name } -> std::convertible_to<std::string>;
}
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// What a file outside the board is, so that any change to it shows.
struct Snapshot {
  bool exists = false;
  std::string bytes;
  mode_t mode = 0;
  uid_t owner = 0;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  return {true, S_ISREG(info.st_mode) ? readFile(path) : "", info.st_mode, info.st_uid};
}

// A board in a fresh directory, with a directory "outside" beside it that
// holds files no run may touch.
class Shared : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);  // other accounts reach the stand-ins
    board_ = dir_.path() + "/board";
    outside_ = dir_.path() + "/outside";
    ASSERT_EQ(::mkdir(board_.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(outside_.c_str(), 0755), 0);
    // Every account may write the board; the sticky bit keeps each one from
    // replacing the files of others, so a root run acts for it as root.
    ASSERT_EQ(::chmod(board_.c_str(), 01777), 0);
    ASSERT_EQ(::chdir(board_.c_str()), 0);
    bin_ = dir_.path() + "/bin";
    support::writeStandIns(bin_);
    // As root the other accounts need mossbell and the stand-ins within reach.
    if (isRoot()) {
      for (const std::string& program :
           {support::mossbellIn(board_, bin_).program, bin_ + "/ansi2mec"}) {
        if (auto why = support::whyOthersCannotRun(program)) GTEST_SKIP() << *why;
      }
    }
    support::writeBoard({.history = support::oldHistory()});
    // A private history of someone else's, and a file only its owner reads.
    writeFile(outside_ + "/private.dat", secretHistory());
    ASSERT_EQ(::chmod((outside_ + "/private.dat").c_str(), 0600), 0);
    writeFile(outside_ + "/victim", "do not touch\n");
    ASSERT_EQ(::chmod((outside_ + "/victim").c_str(), 0600), 0);
  }
  void TearDown() override { ::chdir(dir_.path().c_str()); }

 public:
  static std::string secretHistory() {
    std::string text;
    for (int i = 0; i < 5; ++i) text += secret + "\r\nTown\r\n1:00\r\n";
    return text;
  }

 protected:
  // The outside files, as they are now.
  std::vector<Snapshot> outsideNow() {
    std::vector<Snapshot> all;
    for (const char* name : {"private.dat", "victim", "missing"}) {
      all.push_back(snapshot(outside_ + "/" + name));
    }
    return all;
  }

  // The run said `console` after the banner, and the files outside are as
  // they were `before` it.
  void expectOutsideKept(const support::ProgramResult& result, const std::string& console,
                         const std::vector<Snapshot>& before) {
    EXPECT_EQ(result.out, support::bannerLine + console);
    EXPECT_EQ(outsideNow(), before);
  }

  // A fresh directory beside the board that only root may enter; its path.
  std::string rootOnlyDirectory() {
    std::string path = dir_.path() + "/rootonly";
    EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    return path;
  }

  // A symbolic link at `name` in the board leading to `target`, owned by
  // `owner`.
  void plantLink(const std::string& name, const std::string& target, uid_t owner) {
    ::unlink(name.c_str());
    ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0) << name;
    ASSERT_EQ(::lchown(name.c_str(), owner, owner), 0) << name;
  }

  support::ProgramResult runAs(std::optional<uid_t> account, gid_t group = otherAccount) {
    support::Launch launch = support::mossbellIn(board_, bin_);
    if (account) support::asAccount(launch, *account, group);
    return support::run(launch);
  }

  BoardDir dir_;
  std::string board_;
  std::string outside_;
  std::string bin_;
};

struct LinkCase {
  std::string name;
  std::string linkName;  // in the board
  std::string target;    // below "outside"
  std::string console;   // after the banner
  bool historyUpdated;
  bool quietConverter = false;  // the stand-in converter writes no file of its own
};

class PlantedLink : public Shared, public ::testing::WithParamInterface<LinkCase> {};

// Run as root, with the link another account's: the link is refused with
// the stage's pair, and nothing outside the board changes.
TEST_P(PlantedLink, IsRefusedAndNothingOutsideChanges) {
  if (!isRoot()) GTEST_SKIP() << "needs root to plant another account's link";
  const LinkCase& c = GetParam();
  if (c.quietConverter) support::writeScript(bin_, "ansi2mec", "echo \"ansi2mec stand-in\"\n");
  plantLink(c.linkName, outside_ + "/" + c.target, otherAccount);
  std::vector<Snapshot> before = outsideNow();
  support::ProgramResult result = runAs(std::nullopt);
  EXPECT_EQ(result.status, 1);
  expectOutsideKept(result, c.console, before);
  std::string history = fileExists("MOSSBELL.DAT") ? readFile("MOSSBELL.DAT") : "";
  if (c.historyUpdated) {
    EXPECT_TRUE(support::wellFormedHistory(history));
    EXPECT_EQ(history.substr(0, 10), "JOHN DOE\r\n");
  } else if (c.linkName != "MOSSBELL.DAT") {
    EXPECT_EQ(history, support::oldHistory());
  }
  std::string bulletin = snapshot("LAST.ans").bytes;  // "" unless a regular file
  EXPECT_EQ(bulletin.find(secret), std::string::npos);
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
}

INSTANTIATE_TEST_SUITE_P(
    Links, PlantedLink,
    ::testing::Values(
        // A board file that is another account's (here its link) makes the
        // board one a root run does not act for.
        LinkCase{"HistoryToAnotherUsersHistory", "MOSSBELL.DAT", "private.dat",
                 support::configurationLines, false},
        LinkCase{"BulletinToAFile", "LAST.ans", "victim", support::historyLines, true},
        LinkCase{"BulletinToAMissingFile", "LAST.ans", "missing", support::historyLines, true},
        // refused before the converter starts, which would write through it
        LinkCase{"ConverterOutputToAFile", "LAST.mec", "victim", support::historyLines, true},
        LinkCase{"LockToAMissingFile", "MOSSBELL.LCK", "missing", support::historyLines, false},
        LinkCase{"CallerRecordToAPrivateFile", "USER.BBS", "private.dat", support::callerLines,
                 false}),
    support::CaseName());

TEST_F(Shared, TemporaryHistoryLinkIsNeverWrittenThrough) {
  if (!isRoot()) GTEST_SKIP() << "needs root to plant another account's link";
  plantLink("MOSSBELL.NEW", outside_ + "/victim", otherAccount);
  std::vector<Snapshot> before = outsideNow();
  support::ProgramResult result = runAs(std::nullopt);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, done);
  EXPECT_EQ(outsideNow(), before);
  struct stat info {};
  ASSERT_EQ(::lstat("MOSSBELL.DAT", &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(readFile("MOSSBELL.DAT").substr(0, 10), "JOHN DOE\r\n");
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
}

// The sysop's own link is followed: the file it leads to is replaced.
TEST_F(Shared, OwnHistoryLinkIsReplacedAtItsTarget) {
  writeFile(outside_ + "/own.dat", support::oldHistory());
  plantLink("MOSSBELL.DAT", outside_ + "/own.dat", ::geteuid());
  support::ProgramResult result = runAs(std::nullopt);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile(outside_ + "/own.dat").substr(0, 10), "JOHN DOE\r\n");
  struct stat info {};
  ASSERT_EQ(::lstat("MOSSBELL.DAT", &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

void giveBoardTo(uid_t account, gid_t group, mode_t directoryMode);
std::vector<std::string> entriesOf(const std::string& dir);

// Starts `program` with `args` in `dir`, as `account` with `group`, its
// output discarded.
support::Child startAs(uid_t account, gid_t group, const std::string& dir, std::string program,
                       std::vector<std::string> args) {
  support::Launch launch;
  launch.program = std::move(program);
  launch.args = std::move(args);
  support::asAccount(launch, account, group);
  launch.directory = dir;
  launch.out = support::Stream::nullDevice();
  launch.err = support::Stream::nullDevice();
  return support::Child::start(launch);
}

// Runs `body` in a loop in another process, as `account` with `group`, until stopped.
support::Child raceAs(uid_t account, gid_t group, const std::string& dir, const std::string& body) {
  return startAs(account, group, dir, "/bin/sh", {"-c", "while :; do " + body + "; done"});
}

struct RaceCase {
  std::string name;
  std::string body;  // one step of the racing loop, in the board directory
  // Else root's board in a sticky directory, raced by another account: the
  // board of another account, raced by a second account of its group,
  // which may replace the board's files; the files outside are the board
  // owner's own, so only the link rule keeps the runs from them.
  bool groupBoard = false;
};

class RacedLink : public Shared, public ::testing::WithParamInterface<RaceCase> {};

// Another account swaps links in while root runs one run after another:
// every run ends with status 0 or 1, nothing outside the board changes, and
// the history is always fifteen clean lines.
TEST_P(RacedLink, NeverReachesOutsideTheBoard) {
  if (!isRoot()) GTEST_SKIP() << "needs root to race as another account";
  writeFile("y", support::oldHistory());  // what the racer swaps back in
  ASSERT_EQ(::chmod("y", 0644), 0);
  uid_t racerAccount = otherAccount;
  gid_t racerGroup = otherAccount;
  if (GetParam().groupBoard) {
    for (const char* name : {"MossBell.Cfg", "USER.BBS", "DONOT.INC", "MOSSBELL.DAT"}) {
      ASSERT_EQ(::chmod(name, 0664), 0);
    }
    giveBoardTo(otherAccount, boardGroup, 0770);
    for (const char* name : {"private.dat", "victim"}) {
      ASSERT_EQ(::chown((outside_ + "/" + name).c_str(), otherAccount, otherAccount), 0);
    }
    racerAccount = secondNode;
    racerGroup = boardGroup;
  }
  std::vector<Snapshot> before = outsideNow();
  support::Child racer = raceAs(racerAccount, racerGroup, board_, GetParam().body);
  int runs = 0;
  for (; runs < 40; ++runs) {
    support::ProgramResult result = runAs(std::nullopt);
    ASSERT_FALSE(result.timedOut);
    EXPECT_TRUE(result.status == 0 || result.status == 1) << result.status;
    EXPECT_EQ(bytesIfThere("LAST.ans").find(secret), std::string::npos);
  }
  racer.kill();
  EXPECT_EQ(outsideNow(), before);
  ::testing::Test::RecordProperty("runs", runs);
}

INSTANTIATE_TEST_SUITE_P(
    Races, RacedLink,
    ::testing::Values(
        RaceCase{"TemporaryHistory", "ln -sf ../outside/victim MOSSBELL.NEW 2>/dev/null"},
        RaceCase{"TemporaryHistoryInAGroupBoard",
                 "ln -sf ../outside/victim MOSSBELL.NEW 2>/dev/null", true},
        RaceCase{"HistorySwappedWithALink",
                 "ln -sf ../outside/private.dat x 2>/dev/null; mv -f x MOSSBELL.DAT 2>/dev/null; "
                 "cp y z 2>/dev/null; mv -f z MOSSBELL.DAT 2>/dev/null",
                 true},
        RaceCase{"BulletinSwappedWithALink",
                 "ln -sf ../outside/victim b 2>/dev/null; mv -f b LAST.ans 2>/dev/null; "
                 "rm -f LAST.ans 2>/dev/null",
                 true}),
    support::CaseName());

// Another account's link in root's board leads into that account's own
// directory, which it swaps in a loop with a directory of root's beside it
// (both in the account's home, where it may rename them): the run judges
// the directory the link points to and uses that one, never the one that
// took its name meanwhile, so it never reads root's caller record there.
TEST_F(Shared, DirectoryPartSwappedAfterItWasJudgedIsNotUsed) {
  if (!isRoot()) GTEST_SKIP() << "needs root to race as another account";
  std::string home = dir_.path() + "/home";
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((home + "/sub").c_str(), 0755), 0);
  writeFile(home + "/sub/USER.BBS", support::callerRecord("JOHN DOE"));
  ASSERT_EQ(::mkdir((home + "/roots").c_str(), 0700), 0);
  writeFile(home + "/roots/USER.BBS", support::callerRecord(secret));
  for (const std::string& path : {home, home + "/sub", home + "/sub/USER.BBS"}) {
    ASSERT_EQ(::chown(path.c_str(), otherAccount, otherAccount), 0) << path;
  }
  plantLink("xlink", home + "/sub", otherAccount);
  writeFile("MossBell.Cfg", support::configuration("My Board", "xlink/USER.BBS", "LAST"));
  support::Child racer = support::swapInLoop(home, "sub", "roots", otherAccount, otherAccount);
  int leaked = 0;
  constexpr int runs = 150;
  for (int run = 0; run < runs; ++run) {
    support::ProgramResult result = runAs(std::nullopt);
    ASSERT_FALSE(result.timedOut);
    if (readFile("MOSSBELL.DAT").find(secret) != std::string::npos) ++leaked;
  }
  racer.kill();
  EXPECT_EQ(leaked, 0) << "of " << runs << " runs";
  ::testing::Test::RecordProperty("runs", runs);
}

struct LateFileCase {
  std::string name;
  std::string file;      // the board file missing when the board is judged
  std::string usedSays;  // what a run says only when it used the planted file
};

class LateFile : public Shared, public ::testing::WithParamInterface<LateFileCase> {
 protected:
  // Writes, outside the board, what another account plants as `file`: a
  // configuration naming a bulletin in `rootOnly`, a list naming the
  // caller, or a history of secrets; its path.
  std::string plant(const std::string& file, const std::string& rootOnly) {
    std::string planted = outside_ + "/planted";
    if (file == "MossBell.Cfg") {
      writeFile(planted, support::configuration("My Board", "USER.BBS", rootOnly + "/NEWS"));
    } else {
      writeFile(planted, file == "MOSSBELL.DAT" ? secretHistory() : "JOHN DOE\r\n");
    }
    return planted;
  }
};

// Root's board in a sticky directory every account may create files in,
// with one board file missing: another account creates its own file of
// that name and removes it again, in a loop, while root runs. The file was
// not there when the board was judged, so it is judged when it is opened:
// no run ever uses it (a planted configuration names a bulletin in a
// root-only directory, a planted list the caller, a planted history a
// secret), and nothing is written into the root-only directory.
TEST_P(LateFile, PlantedByAnotherAccountIsNeverUsed) {
  if (!isRoot()) GTEST_SKIP() << "needs root to race as another account";
  const LateFileCase& c = GetParam();
  std::string rootOnly = rootOnlyDirectory();
  std::string planted = plant(c.file, rootOnly);
  ASSERT_EQ(::chmod(planted.c_str(), 0644), 0);
  ASSERT_EQ(::unlink(c.file.c_str()), 0);
  support::Child racer = raceAs(otherAccount, otherAccount, board_,
                                "cp ../outside/planted p 2>/dev/null; mv -f p " + c.file +
                                    " 2>/dev/null; rm -f " + c.file + " 2>/dev/null");
  int used = 0;
  constexpr int runs = 110;
  for (int run = 0; run < runs; ++run) {
    support::ProgramResult result = runAs(std::nullopt);
    ASSERT_FALSE(result.timedOut);
    EXPECT_TRUE(result.status == 0 || result.status == 1) << result.status;
    if (result.out.find(c.usedSays) != std::string::npos) ++used;
    if (bytesIfThere("LAST.ans").find(secret) != std::string::npos) ++used;
  }
  racer.kill();
  EXPECT_EQ(used, 0) << "of " << runs << " runs";
  EXPECT_TRUE(entriesOf(rootOnly).empty());
  ::testing::Test::RecordProperty("runs", runs);
}

// The real accounts, but a board file missing when the rule looks at it is
// planted right after, by another account: the moment a racer needs.
class PlantedAfterJudging final : public platform::Accounts {
 public:
  PlantedAfterJudging(std::string file, std::string planted)
      : file_(std::move(file)), planted_(std::move(planted)) {}
  bool runsAsSuperuser() override { return real_->runsAsSuperuser(); }
  bool isListed(std::int64_t account) override { return real_->isListed(account); }
  platform::Status becomeAccount(std::int64_t account) override {
    return real_->becomeAccount(account);
  }
  platform::Status factsOf(std::string_view name, platform::FileFacts& facts) override {
    platform::Status status = real_->factsOf(name, facts);
    if (name == file_ && !status.ok()) {
      writeFile(file_, readFile(planted_));
      EXPECT_EQ(::chown(file_.c_str(), otherAccount, otherAccount), 0);
    }
    return status;
  }

 private:
  std::unique_ptr<platform::Accounts> real_ = platform::makeAccounts();
  std::string file_;
  std::string planted_;
};

// The same board, the file planted between the judging and the opening
// every time: the run ends as it would without the file, or, for the list,
// as it does with a list it may not use.
TEST_P(LateFile, JudgedWhenItIsOpened) {
  if (!isRoot()) GTEST_SKIP() << "needs root to plant a file of another account";
  const LateFileCase& c = GetParam();
  std::string rootOnly = rootOnlyDirectory();
  std::string planted = plant(c.file, rootOnly);
  ASSERT_EQ(::unlink(c.file.c_str()), 0);
  auto files = platform::makeFileSystem();
  support::RecordingTerminal terminal(false);
  support::RecordingProcessRunner processes;
  PlantedAfterJudging accounts(c.file, planted);
  EXPECT_EQ(runMossbell(*files, terminal, processes, accounts), 1);
  EXPECT_EQ(terminal.out.find(c.usedSays), std::string::npos) << terminal.out;
  EXPECT_EQ(bytesIfThere("LAST.ans").find(secret), std::string::npos);
  EXPECT_TRUE(entriesOf(rootOnly).empty());
}

// A run without a configuration or a history never gets as far as "Done.";
// a list of its own that the run creates holds no name.
INSTANTIATE_TEST_SUITE_P(Races, LateFile,
                         ::testing::Values(LateFileCase{"Configuration", "MossBell.Cfg", "Done."},
                                           LateFileCase{"ExclusionList", "DONOT.INC",
                                                        "Name in DONOT.INC"},
                                           LateFileCase{"History", "MOSSBELL.DAT", "Done."}),
                         support::CaseName());

// A run as root keeps the history's owner, group and mode; the board's own
// account runs next without trouble.
TEST_F(Shared, RunAsRootThenAsTheBoardsAccount) {
  if (!isRoot()) GTEST_SKIP() << "needs root to run as two accounts";
  for (const char* name : {".", "MossBell.Cfg", "USER.BBS", "DONOT.INC", "MOSSBELL.DAT"}) {
    ASSERT_EQ(::chown(name, otherAccount, otherAccount), 0) << name;
  }
  ASSERT_EQ(::chmod("MOSSBELL.DAT", 0640), 0);
  ASSERT_EQ(::chmod(".", 0755), 0);
  // The converter here leaves the converter output to the run, which creates
  // it; a converter that creates it itself as root makes it root's.
  support::writeScript(bin_, "ansi2mec", "echo \"ansi2mec stand-in\"\n");
  EXPECT_EQ(runAs(std::nullopt).out, done);
  struct stat info {};
  ASSERT_EQ(::stat("MOSSBELL.DAT", &info), 0);
  EXPECT_EQ(info.st_uid, otherAccount);
  EXPECT_EQ(info.st_gid, otherAccount);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  support::ProgramResult second = runAs(otherAccount);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, done);
}

// Two node accounts of the board's group take turns, each run succeeding:
// what one creates (the lock, the bulletin, the converter output) the other
// may write.
TEST_F(Shared, TwoNodeAccountsOfOneGroupTakeTurns) {
  if (!isRoot()) GTEST_SKIP() << "needs root to run as two accounts";
  ASSERT_EQ(::chown(".", 0, boardGroup), 0);
  ASSERT_EQ(::chmod(".", 0775), 0);
  for (const char* name : {"MossBell.Cfg", "USER.BBS", "DONOT.INC", "MOSSBELL.DAT"}) {
    ASSERT_EQ(::chown(name, otherAccount, boardGroup), 0) << name;
    ASSERT_EQ(::chmod(name, 0664), 0) << name;
  }
  // Stand-ins that leave every file to the run (the board's real converter
  // would write its output with the node account's own umask).
  support::writeScript(bin_, "ansi2mec", "echo \"ansi2mec stand-in\"\n");
  support::writeScript(bin_, "mecca", "echo \"mecca stand-in\"\n");
  for (uid_t node : {otherAccount, secondNode, otherAccount, secondNode}) {
    support::Launch launch = support::mossbellIn(board_, bin_);
    support::underUmask(launch, "022");
    support::asAccount(launch, node, boardGroup);
    support::ProgramResult result = support::run(launch);
    EXPECT_EQ(result.status, 0) << "node " << node << ": " << result.err;
  }
}

struct EnvironmentCase {
  std::string name;
  std::vector<std::string> wrapper;  // a program and its first arguments; mossbell comes last
  int status;
  std::string console;  // after the banner
};

class EventEnvironment : public Shared, public ::testing::WithParamInterface<EnvironmentCase> {};

// The signals and limits an after-call event may pass on.
TEST_P(EventEnvironment, EndsWithADocumentedStatus) {
  const EnvironmentCase& c = GetParam();
  support::Launch launch = support::mossbellIn(board_, bin_);
  launch.args.assign(c.wrapper.begin() + 1, c.wrapper.end());
  launch.args.push_back(launch.program);
  launch.program = c.wrapper.front();
  support::ProgramResult result = support::run(launch);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.out, support::bannerLine + c.console);
  std::string history = readFile("MOSSBELL.DAT");
  EXPECT_TRUE(history == support::oldHistory() || support::wellFormedHistory(history));
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
}

INSTANTIATE_TEST_SUITE_P(
    Events, EventEnvironment,
    ::testing::Values(
        // An ignored SIGCHLD is passed on to the program it starts.
        EnvironmentCase{"ChildSignalIgnored",
                        {"/usr/bin/perl", "-e", "$SIG{CHLD} = 'IGNORE'; exec @ARGV or exit 127"},
                        0,
                        support::converterSays + support::compilerSays + "Done.\r\n"},
        // 512 bytes: the history fits, the bulletin does not.
        EnvironmentCase{"FileSizeLimit",
                        {"/bin/sh", "-c", "ulimit -f 1; exec \"$0\""},
                        1,
                        support::historyLines}),
    support::CaseName());

}  // namespace
}  // namespace mossbell

namespace mossbell {
namespace {

// The installer on a board that already has its files.
class InstallerOnABoard : public Shared {
 protected:
  support::ProgramResult install(const std::vector<std::string>& args,
                                 std::chrono::seconds limit = std::chrono::seconds(30)) {
    support::Launch launch = support::mossbellIn(board_, bin_);
    launch.program = MOSSBELL_INSTALL_BINARY;
    launch.args = args;
    return support::run(launch, limit);
  }
};

struct InstallerLinkCase {
  std::string name;
  std::vector<std::string> args;
  std::string target;  // below "outside"
};

class InstallerLink : public InstallerOnABoard,
                      public ::testing::WithParamInterface<InstallerLinkCase> {};

// A link among the board's files is never written through, not even the
// account's own: the installer refuses it and leaves its target alone.
TEST_P(InstallerLink, IsNotWrittenThrough) {
  ::unlink("MossBell.Cfg");
  ASSERT_EQ(::symlink((outside_ + "/" + GetParam().target).c_str(), "MossBell.Cfg"), 0);
  std::vector<Snapshot> before = outsideNow();
  support::ProgramResult result = install(GetParam().args);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("MossBell.Cfg"), std::string::npos) << result.err;
  EXPECT_EQ(outsideNow(), before);
  struct stat info {};
  ASSERT_EQ(::lstat("MossBell.Cfg", &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

INSTANTIATE_TEST_SUITE_P(
    Links, InstallerLink,
    ::testing::Values(
        InstallerLinkCase{"DanglingLinkWithoutForce", {"--batch", "--title", "New"}, "missing"},
        InstallerLinkCase{
            "LinkToAFileWithForce", {"--batch", "--force", "--title", "New"}, "victim"}),
    support::CaseName());

// Values longer than a run can read back are refused before anything is
// written.
TEST_F(InstallerOnABoard, RefusesValuesARunCannotReadBack) {
  std::string oldConfiguration = readFile("MossBell.Cfg");
  std::string long40k(40000, 'x');
  support::ProgramResult record = install({"--batch", "--force", "--caller-record", long40k});
  EXPECT_EQ(record.status, 1);
  EXPECT_EQ(record.err,
            "mossbell-install: refused: the caller record path is 40000 bytes; mossbell\n"
            "  reads lines of at most 32766\n");
  support::ProgramResult name = install({"--batch", "--force", "--exclude", long40k});
  EXPECT_EQ(name.status, 1);
  EXPECT_EQ(name.err,
            "mossbell-install: refused: an excluded name is 40000 bytes; mossbell reads\n"
            "  lines of at most 32766\n");
  support::ProgramResult path =
      install({"--batch", "--force", "--caller-record", std::string(300, 'p')});
  EXPECT_EQ(path.status, 1);
  EXPECT_EQ(path.err, "mossbell-install: refused: the path\n  " + std::string(60, 'p') +
                          "... is longer\n  than this system's paths or file names\n");
  EXPECT_EQ(readFile("MossBell.Cfg"), oldConfiguration);
}

// --check reads a huge file (here 256 MiB of zero bytes, which the readers
// drop: one endless line) in bounded memory. Reading it all takes a few
// seconds, and far longer under an emulator (a cross build's tests): the
// limit is generous.
TEST_F(InstallerOnABoard, CheckOfAHugeSparseFileStaysSmall) {
  int fd = ::open("MOSSBELL.DAT", O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 256LL << 20), 0);
  ::close(fd);
  support::ProgramResult result = install({"--check"}, std::chrono::seconds(100));
  ::unlink("MOSSBELL.DAT");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("MOSSBELL.DAT"), std::string::npos);
  struct rusage usage {};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "KiB at the peak";
}

// An exclusion list of millions of one-byte names (32 MiB) is looked at in
// bounded memory: --check reads it line by line and says what it says of
// one such name, and --preview does not read it at all.
class HugeExclusionList : public InstallerOnABoard,
                          public ::testing::WithParamInterface<std::string> {};

TEST_P(HugeExclusionList, StaysSmallAndChangesNothingSaid) {
  writeFile("DONOT.INC", "a\r\n");
  support::ProgramResult small = install({GetParam()});
  {
    std::string block;
    for (int i = 0; i < (1 << 20) / 3; ++i) block += "a\r\n";
    std::ofstream list("DONOT.INC", std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 32; ++i) list << block;
    ASSERT_TRUE(list.flush());
  }
  support::ProgramResult huge = install({GetParam()}, std::chrono::seconds(100));
  struct rusage usage {};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_EQ(huge.status, small.status);
  EXPECT_EQ(huge.out, small.out);
  EXPECT_EQ(huge.err, small.err);
  if (MOSSBELL_SANITIZED) return;  // the sanitizer's own memory is all a peak would show
  EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "KiB at the peak";
}

INSTANTIATE_TEST_SUITE_P(Uses, HugeExclusionList, ::testing::Values("--check", "--preview"),
                         [](const auto& info) { return info.param.substr(2); });

}  // namespace
}  // namespace mossbell

namespace mossbell {
namespace {

// The real file system, with the process dying (as a kill would end it: no
// clean-up of any kind) at the `dieAt`-th write; 0 counts writes only.
class DyingFileSystem final : public platform::FileSystemWrapper {
 public:
  DyingFileSystem(platform::FileSystem& real, int dieAt) : FileSystemWrapper(real), dieAt_(dieAt) {}

  platform::Status openForReplace(std::string_view path, std::string_view tempName,
                                  std::unique_ptr<platform::Replacement>& r) override {
    return wrap(FileSystemWrapper::openForReplace(path, tempName, r), r);
  }
  platform::Status openForCreate(std::string_view path, std::string_view tempName,
                                 std::unique_ptr<platform::Replacement>& r) override {
    return wrap(FileSystemWrapper::openForCreate(path, tempName, r), r);
  }
  int writes() const { return writes_; }

  // Counts a write; ends the process at the chosen one.
  void write() {
    if (++writes_ == dieAt_) ::_exit(137);
  }

 private:
  class File final : public platform::FileWrapper {
   public:
    File(platform::FileHandle real, DyingFileSystem& owner)
        : FileWrapper(std::move(real)), owner_(owner) {}
    platform::Status writeAt(std::int64_t offset, const char* bytes, std::size_t count,
                             std::size_t& written) override {
      owner_.write();
      return FileWrapper::writeAt(offset, bytes, count, written);
    }

   private:
    DyingFileSystem& owner_;
  };
  class Replacement final : public platform::ReplacementWrapper {
   public:
    Replacement(std::unique_ptr<platform::Replacement> real, DyingFileSystem& owner)
        : ReplacementWrapper(std::move(real)), owner_(owner) {}
    platform::Status createNew(platform::FileHandle& file) override {
      platform::Status made = ReplacementWrapper::createNew(file);
      if (made.ok()) file = std::make_unique<File>(std::move(file), owner_);
      return made;
    }

   private:
    DyingFileSystem& owner_;
  };
  platform::Status wrap(platform::Status begun, std::unique_ptr<platform::Replacement>& r) {
    if (begun.ok()) r = std::make_unique<Replacement>(std::move(r), *this);
    return begun;
  }

  int dieAt_;
  int writes_ = 0;
};

const std::vector<std::string> reinstall = {"--batch", "--force", "--reset-history", "--title",
                                            "New"};

// Runs the installer in a child process that dies at write `dieAt`; returns
// how many writes a whole install made (when it did not die).
int installDyingAt(int dieAt) {
  pid_t child = ::fork();
  if (child == 0) {
    auto real = platform::makeFileSystem();
    DyingFileSystem files(*real, dieAt);
    support::RecordingTerminal terminal(false);
    auto processes = platform::makeProcessRunner();
    int status = install::runInstaller(reinstall, files, *platform::makeBoardInspection(), terminal,
                                       *processes, *platform::makeAccounts());
    ::_exit(status == 0 ? files.writes() : 200);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The installer killed at each of its writes: every board file is the old
// one or the new one, byte for byte, never empty or cut.
TEST_F(Shared, InstallerKilledAtEachWriteLeavesOldOrNewFiles) {
  const char* names[] = {"MossBell.Cfg", "DONOT.INC", "MOSSBELL.DAT"};
  std::map<std::string, std::string> oldFiles;
  for (const char* name : names) oldFiles[name] = readFile(name);
  int total = installDyingAt(0);
  ASSERT_GT(total, 0);
  ASSERT_LT(total, 100);
  std::map<std::string, std::string> newFiles;
  for (const char* name : names) newFiles[name] = readFile(name);
  for (int n = 1; n <= total; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    for (const auto& [name, bytes] : oldFiles) writeFile(name, bytes);
    EXPECT_EQ(installDyingAt(n), 137);
    for (const char* name : names) {
      std::string now = readFile(name);
      EXPECT_TRUE(now == oldFiles[name] || now == newFiles[name]) << name;
    }
  }
}

// A file system that, once the run is about to write its new history,
// deletes the lock file and starts a second run, as a clean-up script and
// another node would; the second run must wait for the first.
class LockDeletedMidRun final : public platform::FileSystemWrapper {
 public:
  LockDeletedMidRun(platform::FileSystem& real, std::function<void()> meanwhile)
      : FileSystemWrapper(real), meanwhile_(std::move(meanwhile)) {}
  platform::Status openForReplace(std::string_view path, std::string_view tempName,
                                  std::unique_ptr<platform::Replacement>& r) override {
    platform::Status begun = FileSystemWrapper::openForReplace(path, tempName, r);
    if (begun.ok() && meanwhile_) std::exchange(meanwhile_, nullptr)();
    return begun;
  }

 private:
  std::function<void()> meanwhile_;
};

TEST_F(Shared, DeletingTheLockFileDoesNotLetASecondRunIn) {
  ASSERT_EQ(::chdir(board_.c_str()), 0);
  std::optional<support::Child> second;
  bool waited = false;
  auto real = platform::makeFileSystem();
  LockDeletedMidRun files(*real, [&] {
    ASSERT_EQ(::unlink("MOSSBELL.LCK"), 0);
    writeFile("USER.BBS", support::callerRecord("SECOND CALLER"));
    second.emplace(support::Child::start(support::mossbellIn(board_, bin_)));
    waited = !second->wait(std::chrono::milliseconds(1000)).has_value();
  });
  support::RecordingTerminal terminal(false);
  support::RecordingProcessRunner processes;
  EXPECT_EQ(runMossbell(files, terminal, processes, *platform::makeAccounts()), 0);
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(waited) << "the second run did not wait for the first";
  EXPECT_EQ(second->wait(std::chrono::milliseconds(10000)), std::optional<int>(0));
  std::string both = "SECOND CALLER\r\nHometown  \r\n12:00\r\nJOHN DOE\r\n";
  EXPECT_EQ(readFile("MOSSBELL.DAT").substr(0, both.size()), both);
}

// A run started in the background of a terminal session (a shell's "&")
// neither stops on the terminal nor waits for it: it runs to its end.
TEST_F(Shared, BackgroundRunOnATerminalRunsToItsEnd) {
  support::Launch launch = support::mossbellIn(board_, bin_);
  launch.args = {"-c", "set -m; \"$0\" & wait $!", launch.program};
  launch.program = "/bin/sh";
  launch.newSession = false;
  launch.terminal = support::TerminalSize{25, 80};
  launch.in = support::Stream::terminal();
  launch.out = support::Stream::terminal();
  launch.err = support::Stream::terminal();
  support::Child child = support::Child::start(launch);
  std::string screen;
  std::optional<int> status;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!status && std::chrono::steady_clock::now() < deadline) {
    char buffer[4096];
    pollfd entry{child.terminal(), POLLIN, 0};
    if (::poll(&entry, 1, 20) > 0) {
      ssize_t n = ::read(child.terminal(), buffer, sizeof buffer);
      if (n > 0) screen.append(buffer, static_cast<std::size_t>(n));
    }
    status = child.wait(std::chrono::milliseconds(0));
  }
  EXPECT_EQ(status, std::optional<int>(0)) << screen;
  EXPECT_NE(screen.find("Done."), std::string::npos) << screen;
  EXPECT_EQ(readFile("MOSSBELL.DAT").substr(0, 10), "JOHN DOE\r\n");
}

// The board's accounts: a root run takes the board owner's account before it
// opens anything, and judges every part of every path, every link and every
// hard link with that account's rights.

// Gives the board directory and its files to `account` and `group`.
void giveBoardTo(uid_t account, gid_t group, mode_t directoryMode) {
  for (const char* name : {"MossBell.Cfg", "USER.BBS", "DONOT.INC", "MOSSBELL.DAT"}) {
    if (fileExists(name)) {
      ASSERT_EQ(::chown(name, account, group), 0) << name;
    }
  }
  ASSERT_EQ(::chown(".", account, group), 0);
  ASSERT_EQ(::chmod(".", directoryMode), 0);
}

// The names in `dir`, besides "." and "..".
std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// What `id -u` and `id -G` print for `account` once it is taken as a run
// takes it: its entry's groups.
std::string idOf(uid_t account) {
  std::string text = std::to_string(account) + "\n";
  passwd* entry = ::getpwuid(account);
  if (entry == nullptr) return "no entry";
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (::getgrouplist(entry->pw_name, entry->pw_gid, groups.data(), &count) < 0) return "?";
  groups.resize(static_cast<std::size_t>(count));
  std::string list;
  for (gid_t g : groups) list += (list.empty() ? "" : " ") + std::to_string(g);
  return text + list + "\n";
}

// The run, and the converter and compiler it starts, act as the board's
// owner with that account's own groups (not the directory's), never as
// root.
TEST_F(Shared, BoardOwnerIsWhomARootRunActsAs) {
  if (!isRoot()) GTEST_SKIP() << "needs root to run for another account";
  support::writeScript(bin_, "ansi2mec",
                       "id -u > who; id -G >> who\n"
                       "grep -E '^Cap(Inh|Prm|Eff|Amb):' /proc/self/status > caps\n"
                       "echo \"ansi2mec stand-in\"\n");
  support::writeScript(bin_, "mecca", "id -u > who.2; id -G >> who.2\necho \"mecca stand-in\"\n");
  giveBoardTo(otherAccount, boardGroup, 0755);
  support::ProgramResult result = runAs(std::nullopt);
  EXPECT_EQ(result.out, done);
  EXPECT_EQ(readFile("who"), idOf(otherAccount));
  EXPECT_EQ(readFile("who.2"), idOf(otherAccount));
  // No capability of root's is kept: the converter holds none.
  EXPECT_EQ(readFile("caps"),
            "CapInh:\t0000000000000000\nCapPrm:\t0000000000000000\n"
            "CapEff:\t0000000000000000\nCapAmb:\t0000000000000000\n");
  struct stat info {};
  ASSERT_EQ(::stat("LAST.ans", &info), 0);
  EXPECT_EQ(info.st_uid, otherAccount);
}

// A board whose owner has no account entry, in a directory of group 0 (as
// `chown 5555 board` leaves it): its configuration names a file only that
// group may read and a base in a directory only that group may write. A
// run started as root takes no group the account does not have: it refuses
// the board with the configuration's pair, copies nothing and creates
// nothing.
TEST_F(Shared, BoardOfAnAccountWithoutAnEntryIsRefused) {
  if (!isRoot()) GTEST_SKIP() << "needs root to run for another account";
  constexpr uid_t unlisted = 4243;
  ASSERT_EQ(::getpwuid(unlisted), nullptr) << "account 4243 has an entry on this system";
  std::string groupOnly = dir_.path() + "/grouponly";
  ASSERT_EQ(::mkdir(groupOnly.c_str(), 0770), 0);
  writeFile(outside_ + "/group.bbs", support::callerRecord(secret));
  ASSERT_EQ(::chmod((outside_ + "/group.bbs").c_str(), 0640), 0);
  writeFile("MossBell.Cfg",
            support::configuration("My Board", outside_ + "/group.bbs", groupOnly + "/NEWS"));
  giveBoardTo(unlisted, 0, 0770);
  std::string history = readFile("MOSSBELL.DAT");
  support::ProgramResult result = runAs(std::nullopt);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, support::bannerLine + support::configurationLines);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), history);
  EXPECT_TRUE(entriesOf(groupOnly).empty());
}

// The two paths a configuration names, and what the run says of them.
struct PathCase {
  std::string name;
  std::string recordPath;  // where a test places it, "ROOTONLY" stands for a root-only directory
  std::string base;        // likewise
  std::string console;     // after the banner
};

class BeyondTheBoardsAccount : public Shared, public ::testing::WithParamInterface<PathCase> {};

// A configuration written by the board's owner names what only root may
// reach: the root run (under umask 000) reaches no more than that account
// would, creates nothing there and copies nothing out.
TEST_P(BeyondTheBoardsAccount, IsNotReachedByARootRun) {
  if (!isRoot()) GTEST_SKIP() << "needs root to run for another account";
  const PathCase& c = GetParam();
  std::string rootOnly = rootOnlyDirectory();
  auto place = [&](std::string path) {
    std::size_t at = path.find("ROOTONLY");
    return at == std::string::npos ? path : path.replace(at, 8, rootOnly);
  };
  writeFile("MossBell.Cfg", support::configuration("My Board", place(c.recordPath), place(c.base)));
  giveBoardTo(otherAccount, otherAccount, 0755);
  std::vector<Snapshot> before = outsideNow();
  support::Launch launch = support::mossbellIn(board_, bin_);
  support::underUmask(launch, "000");
  support::ProgramResult result = support::run(launch);
  EXPECT_EQ(result.status, 1);
  expectOutsideKept(result, c.console, before);
  EXPECT_TRUE(entriesOf(rootOnly).empty());
  EXPECT_EQ(readFile("MOSSBELL.DAT").find(secret), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, BeyondTheBoardsAccount,
    ::testing::Values(PathCase{"CallerRecordOnlyRootReads", "../outside/private.dat", "LAST",
                               support::callerLines},
                      PathCase{"CallerRecordInARootOnlyDirectory", "ROOTONLY/CALLER.BBS", "LAST",
                               support::callerLines},
                      PathCase{"BulletinInARootOnlyDirectory", "USER.BBS", "ROOTONLY/NEWS",
                               support::historyLines}),
    support::CaseName());

struct HopCase {
  std::string name;
  std::string boardName;  // the sysop's own link in the board, to ../node/<boardName>
  std::string console;    // after the banner
};

class SecondHop : public Shared, public ::testing::WithParamInterface<HopCase> {};

// The sysop's own link leads into a node account's directory, where that
// account has put a link of its own to a root file: the second hop is
// judged too and refused, and nothing outside changes.
TEST_P(SecondHop, OfALinkIsJudged) {
  if (!isRoot()) GTEST_SKIP() << "needs root to plant links of two accounts";
  const HopCase& c = GetParam();
  ASSERT_EQ(::chmod(".", 0755), 0);  // root's board, written by nobody else
  std::string node = dir_.path() + "/node";
  ASSERT_EQ(::mkdir(node.c_str(), 0755), 0);
  ASSERT_EQ(::chown(node.c_str(), otherAccount, otherAccount), 0);
  std::string victim = c.boardName == "LAST.ans" ? "victim" : "private.dat";
  plantLink(node + "/" + c.boardName, "../outside/" + victim, otherAccount);
  plantLink(c.boardName, "../node/" + c.boardName, 0);
  std::vector<Snapshot> before = outsideNow();
  support::ProgramResult result = runAs(std::nullopt);
  expectOutsideKept(result, c.console, before);
  EXPECT_EQ(snapshot("MOSSBELL.DAT").bytes.find(secret), std::string::npos);
  EXPECT_EQ(snapshot("LAST.ans").bytes.find(secret), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Links, SecondHop,
    ::testing::Values(HopCase{"History", "MOSSBELL.DAT", support::historyLines},
                      HopCase{"Bulletin", "LAST.ans", support::historyLines},
                      HopCase{"CallerRecord", "USER.BBS", support::callerLines}),
    support::CaseName());

class DirectoryPart : public Shared, public ::testing::WithParamInterface<PathCase> {};

// In a root board in a sticky directory, another account turns a directory
// of its own on a configured path into a link to a root-only directory: the
// run does not follow it. The sysop's own directory link is followed.
TEST_P(DirectoryPart, LinkOfAnotherAccountIsNotFollowed) {
  if (!isRoot()) GTEST_SKIP() << "needs root to plant another account's link";
  const PathCase& c = GetParam();
  std::string rootOnly = rootOnlyDirectory();
  writeFile(rootOnly + "/USER.BBS", support::callerRecord(secret));
  std::string own = dir_.path() + "/own";
  ASSERT_EQ(::mkdir(own.c_str(), 0755), 0);
  plantLink("theirs", "../rootonly", otherAccount);
  plantLink("mine", "../own", 0);
  writeFile("MossBell.Cfg", support::configuration("My Board", c.recordPath, c.base));
  support::ProgramResult result = runAs(std::nullopt);
  EXPECT_EQ(result.out, support::bannerLine + c.console);
  EXPECT_EQ(entriesOf(rootOnly), std::vector<std::string>{"USER.BBS"});
  EXPECT_EQ(readFile("MOSSBELL.DAT").find(secret), std::string::npos);
  if (c.console == done.substr(support::bannerLine.size())) {
    EXPECT_TRUE(fileExists(own + "/LAST.ans"));
  }
}

INSTANTIATE_TEST_SUITE_P(Links, DirectoryPart,
                         ::testing::Values(PathCase{"InTheBulletinBase", "USER.BBS", "theirs/LAST",
                                                    support::historyLines},
                                           PathCase{"InTheCallerRecordPath", "theirs/USER.BBS",
                                                    "LAST", support::callerLines},
                                           PathCase{"OwnLinkIsFollowed", "USER.BBS", "mine/LAST",
                                                    done.substr(support::bannerLine.size())}),
                         support::CaseName());

struct HardLinkCase {
  std::string name;
  std::string boardName;  // hard-linked to a file outside the board
  std::string outsideBytes;
  mode_t outsideMode;
  bool boardOfAnotherAccount;  // else root's board in a sticky directory
  std::string console;         // after the banner
};

class HardLink : public Shared, public ::testing::WithParamInterface<HardLinkCase> {};

// A board file that is a second name of a file outside the board (planted
// by root here, as another account may where protected hard links are off)
// is refused for reading and for writing: nothing outside changes, and
// nothing of it reaches the history or the bulletin.
TEST_P(HardLink, ToAFileThatIsNotTheBoardsIsRefused) {
  if (!isRoot()) GTEST_SKIP() << "needs root to plant the hard link";
  const HardLinkCase& c = GetParam();
  std::string outsideFile = outside_ + "/victim";
  writeFile(outsideFile, c.outsideBytes);
  ASSERT_EQ(::chmod(outsideFile.c_str(), c.outsideMode), 0);
  if (c.boardOfAnotherAccount) giveBoardTo(otherAccount, otherAccount, 0755);
  ::unlink(c.boardName.c_str());
  ASSERT_EQ(::link(outsideFile.c_str(), c.boardName.c_str()), 0);
  std::vector<Snapshot> before = outsideNow();
  support::ProgramResult result = runAs(std::nullopt);
  expectOutsideKept(result, c.console, before);
  if (c.boardName != "MOSSBELL.DAT") {  // else the history is that file
    EXPECT_EQ(readFile("MOSSBELL.DAT").find(secret), std::string::npos);
  }
  EXPECT_EQ(snapshot("LAST.ans").bytes.find(secret), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Links, HardLink,
    ::testing::Values(HardLinkCase{"BulletinToAFileAllMayWrite", "LAST.ans", "do not touch\n", 0666,
                                   true, support::historyLines},
                      HardLinkCase{"ConverterOutputToAFileAllMayWrite", "LAST.mec",
                                   "do not touch\n", 0666, true, support::historyLines},
                      HardLinkCase{"HistoryToAFileAllMayRead", "MOSSBELL.DAT",
                                   Shared::secretHistory(), 0644, true, support::historyLines},
                      HardLinkCase{"CallerRecordToAFileAllMayRead", "USER.BBS",
                                   support::callerRecord(secret), 0644, true, support::callerLines},
                      HardLinkCase{"RootFileInAStickyBoard", "LAST.ans", "do not touch\n", 0600,
                                   false, support::historyLines}),
    support::CaseName());

// An account that may only read the lock file holds an flock on it: runs
// no longer wait for it. A lock file the run makes gives others no access.
TEST_F(Shared, OutsidersCannotHoldTheBoardLock) {
  if (!isRoot()) GTEST_SKIP() << "needs root to lock as another account";
  ASSERT_EQ(::chmod(".", 0755), 0);
  writeFile("MOSSBELL.LCK", "");
  ASSERT_EQ(::chmod("MOSSBELL.LCK", 0644), 0);
  support::Child held = startAs(otherAccount, otherAccount, board_, "/usr/bin/flock",
                                {"--no-fork", "-x", "MOSSBELL.LCK", "sleep", "30"});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    int fd = ::open("MOSSBELL.LCK", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    if (taken) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the holder took no lock";
    ASSERT_FALSE(held.wait(std::chrono::milliseconds(5)).has_value()) << "the holder ended";
  }
  support::ProgramResult result = runAs(std::nullopt);
  EXPECT_EQ(result.out, done);
  ::unlink("MOSSBELL.LCK");
  ASSERT_EQ(::chmod("MOSSBELL.DAT", 0664), 0);
  EXPECT_EQ(runAs(std::nullopt).out, done);
  struct stat info {};
  ASSERT_EQ(::stat("MOSSBELL.LCK", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0660u);
}

// An account that may only read the board (a 0755 directory, a 0644
// history) takes every lock it can: a lock on the directory, a read lock on
// the history. Neither holds a run: each ends at once with "Done.".
TEST_F(Shared, LocksOfAnAccountThatMayOnlyReadHoldNoRun) {
  if (!isRoot()) GTEST_SKIP() << "needs root to lock as another account";
  ASSERT_EQ(::chmod(".", 0755), 0);
  ASSERT_EQ(::chmod("MOSSBELL.DAT", 0644), 0);
  support::Child onDirectory = startAs(otherAccount, otherAccount, board_, "/usr/bin/flock",
                                       {"--no-fork", "-x", ".", "sleep", "30"});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    if (taken) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the holder took no lock";
    ASSERT_FALSE(onDirectory.wait(std::chrono::milliseconds(5)).has_value()) << "it ended";
  }
  support::Child onHistory = support::holdLock(
      board_, {.name = "MOSSBELL.DAT", .readLock = true, .account = {{otherAccount, otherAccount}}},
      30);
  support::ProgramResult result =
      support::run(support::mossbellIn(board_, bin_), std::chrono::seconds(20));
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.out, done);
  EXPECT_TRUE(readFile("MOSSBELL.DAT").starts_with("JOHN DOE\r\n"));
}

// Another account of the board's group renames its own links over the new
// history while root runs for the board's owner: a run that says "Done."
// has always left its own history.
TEST_F(Shared, DoneOnlyWhenTheHistoryIsTheOneWritten) {
  if (!isRoot()) GTEST_SKIP() << "needs root to race as another account";
  for (const char* name : {"MossBell.Cfg", "USER.BBS", "DONOT.INC", "MOSSBELL.DAT"}) {
    ASSERT_EQ(::chmod(name, 0664), 0);
  }
  giveBoardTo(otherAccount, boardGroup, 0770);
  support::Child racer =
      raceAs(secondNode, boardGroup, board_,
             "ln -sf ../outside/victim l 2>/dev/null; mv -f l MOSSBELL.NEW 2>/dev/null");
  std::vector<Snapshot> before = outsideNow();
  int dishonest = 0;
  int dones = 0;
  for (int run = 0; run < 100; ++run) {
    ::unlink("MOSSBELL.DAT");  // perhaps the racer's link by now: never written through
    writeFile("MOSSBELL.DAT", support::oldHistory());
    ASSERT_EQ(::chown("MOSSBELL.DAT", otherAccount, boardGroup), 0);
    support::ProgramResult result = runAs(std::nullopt);
    ASSERT_FALSE(result.timedOut);
    if (result.out != done) continue;
    ++dones;
    struct stat info {};
    bool left = ::lstat("MOSSBELL.DAT", &info) == 0 && S_ISREG(info.st_mode) &&
                readFile("MOSSBELL.DAT").substr(0, 10) == "JOHN DOE\r\n";
    if (!left) ++dishonest;
  }
  racer.kill();
  EXPECT_EQ(dishonest, 0) << "of " << dones << " runs that said Done.";
  EXPECT_EQ(outsideNow(), before);
  ::testing::Test::RecordProperty("done", dones);
}

}  // namespace
}  // namespace mossbell

namespace mossbell {
namespace {

constexpr gid_t writingGroup = 2000;  // a group with write on a root board

using support::modeOwnerGroup;

// A fresh board in a setgid directory of an account (made for the test,
// with an entry, so a root run may take it) that its second group may
// write, set up by root under umask 022: the installer writes as the
// directory's owner, and every file it makes takes the directory's group
// with group read and write, so that each account of the group runs the
// board at once, and what one run makes the next account's run may write.
TEST_F(Shared, InstalledBoardRunsForEveryAccountOfItsGroup) {
  if (!isRoot()) GTEST_SKIP() << "needs root to install for other accounts";
  support::MadeAccount owner("nod", true);
  if (!owner.why().empty()) GTEST_SKIP() << owner.why();
  const uid_t nodeOwner = owner.account();
  const gid_t nodeGroup = owner.secondGroup();
  // The node accounts: numbers without entries, given the group by setpriv.
  const uid_t firstNode = 64990;
  const std::string board = std::to_string(nodeOwner) + ":" + std::to_string(nodeGroup);
  std::string nodes = dir_.path() + "/nodes";
  ASSERT_EQ(::mkdir(nodes.c_str(), 0700), 0);
  ASSERT_EQ(::chown(nodes.c_str(), nodeOwner, nodeGroup), 0);
  ASSERT_EQ(::chmod(nodes.c_str(), 02775), 0);
  writeFile(nodes + "/USER.BBS", support::callerRecord("JOHN DOE"));
  ASSERT_EQ(::chown((nodes + "/USER.BBS").c_str(), nodeOwner, nodeGroup), 0);
  // Stand-ins that leave every file to the run (the board's real converter
  // writes its output with the node account's own umask).
  support::writeScript(bin_, "ansi2mec", "echo \"ansi2mec stand-in\"\n");
  support::writeScript(bin_, "mecca", "echo \"mecca stand-in\"\n");
  support::Launch install = support::mossbellIn(nodes, bin_);
  install.program = MOSSBELL_INSTALL_BINARY;
  install.args = {"--batch", "--caller-record", "USER.BBS"};
  support::underUmask(install, "022");
  support::ProgramResult installed = support::run(install);
  ASSERT_EQ(installed.status, 0) << installed.err;
  ASSERT_EQ(::chdir(nodes.c_str()), 0);
  for (const char* name : {"MossBell.Cfg", "DONOT.INC", "MOSSBELL.DAT", "MOSSBELL.LCK"}) {
    EXPECT_EQ(modeOwnerGroup(name),
              name == std::string("MOSSBELL.LCK") ? "0660 " + board : "0664 " + board)
        << name;
  }
  for (uid_t account : {nodeOwner, firstNode, firstNode + 1}) {
    support::Launch launch = support::mossbellIn(nodes, bin_);
    support::underUmask(launch, "022");
    support::asAccount(launch, account, nodeGroup);
    support::ProgramResult ran = support::run(launch);
    EXPECT_EQ(ran.status, 0) << "account " << account << ": " << ran.err;
    EXPECT_EQ(ran.out, done) << "account " << account;
    // What a run writes keeps the group and its group write, whoever ran
    // (the history and the bulletin the latest run's own, where it is not
    // the owner that may give a file away).
    std::string runner = std::to_string(account) + ":" + std::to_string(nodeGroup);
    EXPECT_EQ(modeOwnerGroup("MOSSBELL.DAT"), "0664 " + runner) << account;
    EXPECT_EQ(modeOwnerGroup("CALLERS.ans"), "0664 " + board) << account;
    EXPECT_EQ(modeOwnerGroup("CALLERS.mec"), "0664 " + board) << account;
    EXPECT_EQ(modeOwnerGroup("MOSSBELL.LCK"), "0660 " + board) << account;
  }
}

// A board directory of root's that the group may write: the installer
// started as root refuses it, as a run started as root would, says why in
// --check's words, and writes nothing.
TEST_F(Shared, InstallerRefusesARootBoardOthersMayWrite) {
  if (!isRoot()) GTEST_SKIP() << "needs root to install as root";
  std::string open = dir_.path() + "/open";
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(::chown(open.c_str(), 0, writingGroup), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0775), 0);
  support::Launch install = support::mossbellIn(open, bin_);
  install.program = MOSSBELL_INSTALL_BINARY;
  install.args = {"--batch"};
  support::ProgramResult installed = support::run(install);
  EXPECT_EQ(installed.status, 1);
  EXPECT_EQ(installed.out, "");
  EXPECT_EQ(installed.err,
            "mossbell-install: refused: a run started as root refuses this board: the board\n"
            "  directory is root's, and its group (group 2000) may write it (mode 0775, no\n"
            "  sticky bit), so another account could change the board's files while root\n"
            "  uses them; every run as root ends with \"No Configuration File Found\";\n"
            "  fix: take the write permission away (chmod g-w '" +
                open +
                "'), or give the board to the account that runs it (chown -R with that "
                "account's name, on '" +
                open + "'); nothing was written\n");
  EXPECT_TRUE(std::filesystem::is_empty(open));
}

}  // namespace
}  // namespace mossbell
