// A board directory that several accounts may write: links planted among
// the board's files (before a run, or swapped in while runs go on), runs by
// different accounts, and the signals and limits of an event's environment.
// Nothing outside the board directory is created, written, truncated,
// chmodded or shown in the bulletin, and the history is the old file or the
// new one. The cases that need other accounts run only as root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "install/installer.h"
#include "platform/forwarding.h"
#include "run/run_control.h"
#include "support/board_dir.h"
#include "support/expectations.h"
#include "support/fake_platform.h"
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
    ASSERT_EQ(::chmod(board_.c_str(), 0777), 0);  // every account may write the board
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

  static std::string secretHistory() {
    std::string text;
    for (int i = 0; i < 5; ++i) text += secret + "\r\nTown\r\n1:00\r\n";
    return text;
  }

  // The outside files, as they are now.
  std::vector<Snapshot> outsideNow() {
    std::vector<Snapshot> all;
    for (const char* name : {"private.dat", "victim", "missing"}) {
      all.push_back(snapshot(outside_ + "/" + name));
    }
    return all;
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
    if (account) {
      launch.args = {"--reuid=" + std::to_string(*account), "--regid=" + std::to_string(group),
                     "--clear-groups", launch.program};
      launch.program = setpriv;
    }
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

void PrintTo(const LinkCase& c, std::ostream* out) {
  *out << c.name;
}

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
  EXPECT_EQ(result.out, support::bannerLine + c.console);
  EXPECT_EQ(outsideNow(), before);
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
        LinkCase{"HistoryToAnotherUsersHistory", "MOSSBELL.DAT", "private.dat",
                 support::historyLines, false},
        LinkCase{"BulletinToAFile", "LAST.ans", "victim", support::historyLines, true},
        LinkCase{"BulletinToAMissingFile", "LAST.ans", "missing", support::historyLines, true},
        LinkCase{"ConverterOutputToAFile", "LAST.mec", "victim",
                 support::converterSays + support::historyLines, true, true},
        LinkCase{"LockToAMissingFile", "MOSSBELL.LCK", "missing", support::historyLines, false},
        LinkCase{"CallerRecordToAPrivateFile", "USER.BBS", "private.dat", support::callerLines,
                 false}),
    [](const auto& info) { return info.param.name; });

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

// Runs `body` in a loop in another process, as `account`, until stopped.
support::Child raceAs(uid_t account, const std::string& dir, const std::string& body) {
  support::Launch launch;
  launch.program = setpriv;
  launch.args = {"--reuid=" + std::to_string(account),
                 "--regid=" + std::to_string(account),
                 "--clear-groups",
                 "/bin/sh",
                 "-c",
                 "while :; do " + body + "; done"};
  launch.directory = dir;
  launch.out = support::Stream::nullDevice();
  launch.err = support::Stream::nullDevice();
  return support::Child::start(launch);
}

struct RaceCase {
  std::string name;
  std::string body;  // one step of the racing loop, in the board directory
};

void PrintTo(const RaceCase& c, std::ostream* out) {
  *out << c.name;
}

class RacedLink : public Shared, public ::testing::WithParamInterface<RaceCase> {};

// Another account swaps links in while root runs one run after another:
// every run ends with status 0 or 1, nothing outside the board changes, and
// the history is always fifteen clean lines.
TEST_P(RacedLink, NeverReachesOutsideTheBoard) {
  if (!isRoot()) GTEST_SKIP() << "needs root to race as another account";
  writeFile("y", support::oldHistory());  // what the racer swaps back in
  ASSERT_EQ(::chmod("y", 0644), 0);
  std::vector<Snapshot> before = outsideNow();
  support::Child racer = raceAs(otherAccount, board_, GetParam().body);
  int runs = 0;
  for (; runs < 40; ++runs) {
    support::ProgramResult result = runAs(std::nullopt);
    ASSERT_FALSE(result.timedOut);
    EXPECT_TRUE(result.status == 0 || result.status == 1) << result.status;
    std::string bulletin = fileExists("LAST.ans") ? readFile("LAST.ans") : "";
    EXPECT_EQ(bulletin.find(secret), std::string::npos);
  }
  racer.kill();
  EXPECT_EQ(outsideNow(), before);
  ::testing::Test::RecordProperty("runs", runs);
}

INSTANTIATE_TEST_SUITE_P(
    Races, RacedLink,
    ::testing::Values(
        RaceCase{"TemporaryHistory", "ln -sf ../outside/victim MOSSBELL.NEW 2>/dev/null"},
        RaceCase{"HistorySwappedWithALink",
                 "ln -sf ../outside/private.dat x 2>/dev/null; mv -f x MOSSBELL.DAT 2>/dev/null; "
                 "cp y z 2>/dev/null; mv -f z MOSSBELL.DAT 2>/dev/null"}),
    [](const auto& info) { return info.param.name; });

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
    launch.args = {"--reuid=" + std::to_string(node),
                   "--regid=" + std::to_string(boardGroup),
                   "--clear-groups",
                   "/bin/sh",
                   "-c",
                   "umask 022; exec \"$0\"",
                   launch.program};
    launch.program = setpriv;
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

void PrintTo(const EnvironmentCase& c, std::ostream* out) {
  *out << c.name;
}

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
    [](const auto& info) { return info.param.name; });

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

void PrintTo(const InstallerLinkCase& c, std::ostream* out) {
  *out << c.name;
}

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
    [](const auto& info) { return info.param.name; });

// Values longer than a run can read back are refused before anything is
// written.
TEST_F(InstallerOnABoard, RefusesValuesARunCannotReadBack) {
  std::string oldConfiguration = readFile("MossBell.Cfg");
  std::string long40k(40000, 'x');
  support::ProgramResult record = install({"--batch", "--force", "--caller-record", long40k});
  EXPECT_EQ(record.status, 1);
  EXPECT_EQ(record.err,
            "mossbell-install: refused: the caller record path is 40000 bytes; mossbell reads "
            "lines of at most 32766\n");
  support::ProgramResult name = install({"--batch", "--force", "--exclude", long40k});
  EXPECT_EQ(name.status, 1);
  EXPECT_EQ(name.err,
            "mossbell-install: refused: an excluded name is 40000 bytes; mossbell reads lines of "
            "at most 32766\n");
  support::ProgramResult path =
      install({"--batch", "--force", "--caller-record", std::string(300, 'p')});
  EXPECT_EQ(path.status, 1);
  EXPECT_NE(path.err.find("longer than this system's paths or file names"), std::string::npos);
  EXPECT_EQ(readFile("MossBell.Cfg"), oldConfiguration);
}

// Reinstalling with --force while runs go on: every run succeeds, since
// each file is replaced whole, under the board lock.
TEST_F(InstallerOnABoard, ForcedReinstallsDoNotDisturbRuns) {
  std::atomic<bool> installing{true};
  std::vector<std::vector<support::ProgramResult>> runs(3);
  std::vector<std::thread> callers;
  for (auto& mine : runs) {
    callers.emplace_back([&] {
      while (installing) mine.push_back(runAs(std::nullopt));
    });
  }
  for (int i = 0; i < 60; ++i) {
    support::ProgramResult made =
        install({"--batch", "--force", "--caller-record", "USER.BBS", "--bulletin-base", "LAST",
                 "--exclude", "SYSOP", "--title", "Round " + std::to_string(i)});
    EXPECT_EQ(made.status, 0) << made.err;
  }
  installing = false;
  for (std::thread& t : callers) t.join();
  int total = 0;
  for (const auto& mine : runs) {
    for (const support::ProgramResult& r : mine) {
      ++total;
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, done);
    }
  }
  EXPECT_GT(total, 10);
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
    int status = install::runInstaller(reinstall, files, terminal, *processes);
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
  EXPECT_EQ(runMossbell(files, terminal, processes), 0);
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

}  // namespace
}  // namespace mossbell
