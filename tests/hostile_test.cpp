// Hostile board directories: whatever the board left behind, a run ends with
// the right message pair, within a time bound, and never loses the history.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>

#include "support/board_dir.h"
#include "support/expectations.h"
#include "support/program.h"

namespace mossbell {
namespace {

using support::BoardDir;
using support::callerRecord;
using support::configuration;
using support::emptyHistory;
using support::fileExists;
using support::readFile;
using support::writeFile;

using support::callerLines;
using support::configurationLines;
using support::exclusionLines;
using support::historyLines;
using support::wellFormedHistory;

const std::string& banner = support::bannerLine;
const std::string done = "ansi2mec stand-in\nmecca stand-in\nDone.\r\n";

std::string oldHistory() {
  std::string text;
  for (int i = 0; i < 5; ++i) text += "Earlier " + std::to_string(i) + "\r\nTown\r\n1:00\r\n";
  return text;
}

void writeBoard() {
  writeFile("MossBell.Cfg", configuration("Hostile", "USER.BBS", "LAST"));
  writeFile("USER.BBS", callerRecord("JOHN DOE"));
  writeFile("DONOT.INC", "SYSOP\r\n");
  writeFile("MOSSBELL.DAT", oldHistory());
}

void replaceWith(const std::string& name, const std::function<int()>& make) {
  ::unlink(name.c_str());
  ASSERT_EQ(make(), 0) << name;
}

struct HostileCase {
  std::string name;
  std::function<void()> setup;
  std::string console;  // after the banner
  int status;
  bool historyUpdated;
};

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, EndsAsExpectedWithinTheBound) {
  BoardDir dir;
  std::string bin = dir.path() + "/bin";
  support::writeStandIns(bin);
  writeBoard();
  GetParam().setup();
  auto start = std::chrono::steady_clock::now();
  support::ProgramResult result = support::runProgram(dir.path(), bin, {}, 20);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(result.timedOut);
  EXPECT_LT(seconds, 20.0);
  EXPECT_EQ(result.status, GetParam().status);
  EXPECT_EQ(result.out, banner + GetParam().console);
  struct stat info {};
  if (::stat("MOSSBELL.DAT", &info) == 0 && S_ISREG(info.st_mode)) {
    std::string history = readFile("MOSSBELL.DAT");
    if (GetParam().historyUpdated) {
      EXPECT_TRUE(wellFormedHistory(history));
      EXPECT_EQ(history.substr(0, 10), "JOHN DOE\r\n");
    } else if (GetParam().name.find("History") == std::string::npos) {
      EXPECT_EQ(history, oldHistory());
    }
  }
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
}

const std::string longLine(40000, 'L');

INSTANTIATE_TEST_SUITE_P(
    Boards, Hostile,
    ::testing::Values(
        HostileCase{
            "ConfigurationIsADirectory",
            [] { replaceWith("MossBell.Cfg", [] { return ::mkdir("MossBell.Cfg", 0755); }); },
            configurationLines, 1, false},
        HostileCase{"CallerRecordIsADirectory",
                    [] { replaceWith("USER.BBS", [] { return ::mkdir("USER.BBS", 0755); }); },
                    callerLines, 1, false},
        HostileCase{"ExclusionListIsADirectory",
                    [] { replaceWith("DONOT.INC", [] { return ::mkdir("DONOT.INC", 0755); }); },
                    exclusionLines, 1, false},
        HostileCase{
            "HistoryIsADirectory",
            [] { replaceWith("MOSSBELL.DAT", [] { return ::mkdir("MOSSBELL.DAT", 0755); }); },
            historyLines, 1, false},
        HostileCase{"BulletinIsADirectory", [] { ::mkdir("LAST.ans", 0755); }, historyLines, 1,
                    true},
        HostileCase{"ExclusionListIsAFifo",
                    [] { replaceWith("DONOT.INC", [] { return ::mkfifo("DONOT.INC", 0644); }); },
                    exclusionLines, 1, false},
        HostileCase{"CallerRecordIsAFifo",
                    [] { replaceWith("USER.BBS", [] { return ::mkfifo("USER.BBS", 0644); }); },
                    callerLines, 1, false},
        HostileCase{
            "ExclusionListIsADevice",
            [] { replaceWith("DONOT.INC", [] { return ::symlink("/dev/zero", "DONOT.INC"); }); },
            exclusionLines, 1, false},
        HostileCase{
            "CallerRecordIsADevice",
            [] { replaceWith("USER.BBS", [] { return ::symlink("/dev/urandom", "USER.BBS"); }); },
            callerLines, 1, false},
        HostileCase{
            "HistoryIsAFifo",
            [] { replaceWith("MOSSBELL.DAT", [] { return ::mkfifo("MOSSBELL.DAT", 0644); }); },
            historyLines, 1, false},
        HostileCase{"ConfigurationLinkLoop",
                    [] {
                      replaceWith("MossBell.Cfg",
                                  [] { return ::symlink("MossBell.Cfg", "MossBell.Cfg"); });
                    },
                    configurationLines, 1, false},
        HostileCase{"HistoryLinkLoop",
                    [] {
                      replaceWith("MOSSBELL.DAT",
                                  [] { return ::symlink("MOSSBELL.DAT", "MOSSBELL.DAT"); });
                    },
                    historyLines, 1, false},
        HostileCase{"BulletinOnAFullDisk", [] { ::symlink("/dev/full", "LAST.ans"); }, historyLines,
                    1, true},
        HostileCase{
            "LongLineInConfiguration",
            [] { writeFile("MossBell.Cfg", "1,2,3,4,5,6\r\n" + longLine + "\r\nU\r\nL\r\n"); },
            configurationLines, 1, false},
        HostileCase{"LongLineInExclusionList",
                    [] { writeFile("DONOT.INC", "JOHN DOE\r\n" + longLine + "\r\n"); },
                    exclusionLines, 1, false},
        HostileCase{"LongLineInHistory",
                    [] { writeFile("MOSSBELL.DAT", longLine + "\r\n" + emptyHistory()); },
                    historyLines, 1, false},
        HostileCase{"PathsOutsideTheBoard",
                    [] {
                      ::mkdir("elsewhere", 0755);
                      writeFile("elsewhere/USER.BBS", callerRecord("JOHN DOE"));
                      std::string here = support::currentDirectory();
                      writeFile("MossBell.Cfg",
                                configuration("Out", here + "/elsewhere/USER.BBS",
                                              "../" + support::baseName(here) + "/elsewhere/NEWS"));
                    },
                    done, 0, true}),
    [](const auto& info) { return info.param.name; });

class HostileBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = dir_.path() + "/bin";
    support::writeStandIns(bin_);
    writeBoard();
  }
  BoardDir dir_;
  std::string bin_;
};

TEST_F(HostileBoard, HugeExclusionListIsReadWhole) {
  std::string block;
  for (int i = 0; i < 8192; ++i) block += "SOMEONE ELSE " + std::to_string(i % 10) + "\r\n";
  int fd = ::open("DONOT.INC", O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  std::size_t total = 0;
  while (total < 200u * 1024 * 1024) {
    ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
    total += block.size();
  }
  ASSERT_EQ(::write(fd, "JOHN DOE\r\n", 10), 10);
  ::close(fd);
  // A generous bound: sanitizer builds read the 200 MB far slower.
  support::ProgramResult result = support::runProgram(dir_.path(), bin_, {}, 240);
  ::unlink("DONOT.INC");
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, banner + "Name in DONOT.INC - Do Not Use JOHN DOE\r\n");
  EXPECT_EQ(readFile("MOSSBELL.DAT"), oldHistory());
}

TEST_F(HostileBoard, RandomBytesInEveryFile) {
  int tried = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::mt19937 random(seed);
    auto bytes = [&](std::size_t most) {
      std::string s(random() % most, '\0');
      for (char& c : s) c = static_cast<char>(random() % 256);
      return s;
    };
    // Half of the runs keep a usable configuration so later stages are reached.
    if (seed % 2 == 0) {
      writeFile("MossBell.Cfg", bytes(400));
    } else {
      writeFile("MossBell.Cfg", configuration("R", "USER.BBS", "LAST"));
    }
    writeFile("USER.BBS", bytes(300));
    writeFile("DONOT.INC", seed % 3 == 0 ? bytes(300) : std::string("\r\n"));
    std::string history = seed % 5 == 0 ? bytes(600) : emptyHistory();
    writeFile("MOSSBELL.DAT", history);
    support::ProgramResult result = support::runProgram(dir_.path(), bin_, {}, 20);
    ++tried;
    ASSERT_FALSE(result.timedOut) << "seed " << seed;
    EXPECT_TRUE(result.status == 0 || result.status == 1) << "seed " << seed;
    std::string after = readFile("MOSSBELL.DAT");
    EXPECT_TRUE(after == history || wellFormedHistory(after)) << "seed " << seed;
    EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
  }
  ::testing::Test::RecordProperty("random_boards", tried);
}

TEST_F(HostileBoard, ReadOnlyBoardDirectoryKeepsTheHistory) {
  std::vector<std::string> args;
  std::string program;
  if (::geteuid() == 0) {
    // Root ignores permissions: run as an unprivileged user, as a board would.
    program = "/usr/bin/setpriv";
    args = {"--reuid=65534", "--regid=65534", "--clear-groups", MOSSBELL_BINARY};
    if (::access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  }
  for (const char* name : {"MossBell.Cfg", "USER.BBS", "DONOT.INC", "MOSSBELL.DAT"}) {
    ::chmod(name, 0644);
  }
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0555), 0);
  support::ProgramResult result = support::runProgram(dir_.path(), bin_, args, 20, "", program);
  ::chmod(dir_.path().c_str(), 0755);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, banner + historyLines);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), oldHistory());
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
  EXPECT_FALSE(fileExists("LAST.ans"));
}

// Holds the board lock from another process for `seconds`.
pid_t holdLock(int seconds) {
  pid_t holder = ::fork();
  if (holder == 0) {
    // The holder is one process (no fork), so killing it frees the lock, and
    // it keeps none of the test's output open.
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl("/usr/bin/flock", "flock", "--no-fork", "-x", "MOSSBELL.LCK", "sleep",
            std::to_string(seconds).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 200 && ::access("MOSSBELL.LCK", F_OK) != 0; ++i) ::usleep(10000);
  ::usleep(100000);
  return holder;
}

TEST_F(HostileBoard, RunWaitsForABriefLock) {
  pid_t holder = holdLock(2);
  auto start = std::chrono::steady_clock::now();
  support::ProgramResult result = support::runProgram(dir_.path(), bin_, {}, 30);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, banner + done);
  EXPECT_GT(seconds, 1.0);
}

TEST_F(HostileBoard, LockHeldLongerThanTheWaitFails) {
  pid_t holder = holdLock(75);
  auto start = std::chrono::steady_clock::now();
  support::ProgramResult result = support::runProgram(dir_.path(), bin_, {}, 90);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, banner + historyLines);
  EXPECT_GE(seconds, 59.0);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), oldHistory());
  EXPECT_FALSE(fileExists("LAST.ans"));
}

}  // namespace
}  // namespace mossbell
