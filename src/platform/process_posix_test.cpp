// The POSIX process runner: what a child gets of the process that starts it
// (the null device to read, no terminal, a session of its own) and how its
// output reaches that process's own standard output and error: byte for
// byte, each stream in order, without waiting for what the child leaves
// behind, and without stopping the child when the output refuses it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/board_dir.h"
#include "support/board_test.h"

namespace mossbell::platform {
namespace {

using support::fileExists;
using support::readFile;
using support::writeFile;

// An executable shell script `name` in the current directory that first
// writes its process group's number to group.txt; its full path.
std::string script(const std::string& name, const std::string& body) {
  std::string path = support::currentDirectory() + "/" + name;
  writeFile(
      path,
      "#!/bin/sh\nread -r _ _ _ _ group _ < /proc/$$/stat\necho \"$group\" > group.txt\n" + body);
  EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
  return path;
}

// Kills the process group of the script that wrote group.txt (the child's
// session: the script and whatever it left behind), never this process's own.
void killScriptGroup() {
  if (!fileExists("group.txt")) return;
  auto group = static_cast<pid_t>(std::atol(readFile("group.txt").c_str()));
  if (group > 1 && group != ::getpgrp()) ::kill(-group, SIGKILL);
}

// What the runner answered for `program`, run on a thread of its own. When
// it has not come back within 20 s the script's process group is killed, so
// that it does, and `inTime` is false.
struct Ran {
  Status status;
  bool inTime = true;
};

Ran runBounded(const std::string& program) {
  std::unique_ptr<ProcessRunner> runner = makeProcessRunner();
  std::packaged_task<Status()> task([&] { return runner->runWithPath(program, "x"); });
  std::future<Status> answer = task.get_future();
  std::thread thread(std::move(task));
  Ran ran;
  if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ran.inTime = false;
    killScriptGroup();
  }
  thread.join();
  ran.status = answer.get();
  return ran;
}

// Standard output and error of this process go to captured.1 and captured.2
// in the current directory for as long as this lives (no test assertion may
// be reported meanwhile). With `refusing`, standard output is instead a pipe
// whose reading end is closed, and SIGPIPE is ignored (as a run ignores it).
class CapturedStreams {
 public:
  explicit CapturedStreams(bool refusing = false) {
    std::fflush(stdout);
    std::fflush(stderr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ok_ = ::sigaction(SIGPIPE, &ignore, &savedPipe_) == 0;
    for (int fd : {1, 2}) {
      saved_[fd - 1] = ::dup(fd);
      int target = refusing && fd == 1 ? unreadPipe() : fileFor(fd);
      ok_ = ok_ && saved_[fd - 1] >= 0 && target >= 0 && ::dup2(target, fd) == fd;
      if (target >= 0) ::close(target);
    }
  }
  ~CapturedStreams() {
    for (int fd : {1, 2}) {
      if (saved_[fd - 1] < 0) continue;
      ::dup2(saved_[fd - 1], fd);
      ::close(saved_[fd - 1]);
    }
    ::sigaction(SIGPIPE, &savedPipe_, nullptr);
  }
  CapturedStreams(const CapturedStreams&) = delete;
  CapturedStreams& operator=(const CapturedStreams&) = delete;
  bool ok() const { return ok_; }

 private:
  static int fileFor(int fd) {
    std::string name = "captured." + std::to_string(fd);
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }
  static int unreadPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    ::close(ends[0]);
    return ends[1];
  }

  int saved_[2] = {-1, -1};
  struct sigaction savedPipe_ {};
  bool ok_ = false;
};

// Leaves this process exactly `free` unused descriptors for as long as it
// lives: the soft limit comes down to 256 (above every descriptor in use)
// and every other number below it is taken.
class FewDescriptors {
 public:
  explicit FewDescriptors(int free) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lower = saved_;
    lower.rlim_cur = 256;
    ::setrlimit(RLIMIT_NOFILE, &lower);
    for (int fd; (fd = ::fcntl(0, F_DUPFD_CLOEXEC, 0)) >= 0;) held_.push_back(fd);
    for (int i = 0; i < free && !held_.empty(); ++i) {
      ::close(held_.back());
      held_.pop_back();
    }
  }
  ~FewDescriptors() {
    for (int fd : held_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  FewDescriptors(const FewDescriptors&) = delete;
  FewDescriptors& operator=(const FewDescriptors&) = delete;

  // How many descriptors this process could still open.
  static int unused() {
    std::vector<int> taken;
    for (int fd; (fd = ::fcntl(0, F_DUPFD_CLOEXEC, 0)) >= 0;) taken.push_back(fd);
    for (int fd : taken) ::close(fd);
    return static_cast<int>(taken.size());
  }

 private:
  rlimit saved_{};
  std::vector<int> held_;
};

// Every byte value (NUL and those from 0x80 among them), `size` bytes, from
// `first` on.
std::string everyByte(std::size_t size, int first) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>((first + i) % 256));
  return bytes;
}

// More than a pipe holds (64 KiB) on each stream, standard error written
// while standard output is still open: a runner that read one stream to its
// end before the other would wait for ever.
TEST(PosixProcessRunner, RelaysEachStreamByteForByte) {
  support::BoardDir dir;
  std::string out = everyByte(200'000, 0);
  std::string err = everyByte(100'003, 77);
  writeFile("out.bin", out);
  writeFile("err.bin", err);
  std::string program =
      script("both.sh", "head -c 1000 out.bin\ncat err.bin >&2\ntail -c +1001 out.bin\n");
  Ran ran;
  {
    CapturedStreams captured;
    if (captured.ok()) ran = runBounded(program);
    ASSERT_TRUE(captured.ok());
  }
  EXPECT_TRUE(ran.inTime);
  EXPECT_TRUE(ran.status.ok()) << ran.status.operation << ": " << ran.status.errorText;
  std::string gotOut = readFile("captured.1");
  std::string gotErr = readFile("captured.2");
  EXPECT_EQ(gotOut.size(), out.size());
  EXPECT_TRUE(gotOut == out);
  EXPECT_EQ(gotErr.size(), err.size());
  EXPECT_TRUE(gotErr == err);
}

// Standard output refuses every byte: the rest of it is read and dropped,
// so the child (whose shell writes more than a pipe holds itself, and would
// end on SIGPIPE) runs on to its end, and standard error still gets its
// bytes.
TEST(PosixProcessRunner, AStreamThatRefusesDropsTheRestAndTheChildRunsOn) {
  support::BoardDir dir;
  std::string program = script("refused.sh",
                               "bytes=$(head -c 100000 /dev/zero | tr '\\0' x)\n"
                               "printf '%s' \"$bytes\"\n"
                               "echo ran on > after.txt\n"
                               "printf 'on error\\n' >&2\n");
  Ran ran;
  {
    CapturedStreams captured(true);
    if (captured.ok()) ran = runBounded(program);
    ASSERT_TRUE(captured.ok());
  }
  EXPECT_TRUE(ran.inTime);
  EXPECT_TRUE(ran.status.ok()) << ran.status.operation << ": " << ran.status.errorText;
  EXPECT_TRUE(fileExists("after.txt"));
  EXPECT_EQ(readFile("captured.2"), "on error\n");
}

// Runs `program` through the runner in a new process that leads a session
// of its own, with a pseudo-terminal as its controlling terminal and as its
// descriptors 0 to 2 (as a sysop's shell starts a run) and 7 (handed on
// without close-on-exec). Its exit status: 0 once the runner succeeded, else
// the step that failed.
int runFromATerminal(const std::string& program) {
  try {
    if (::setsid() < 0) return 10;
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return 11;
    int slave = ::open(::ptsname(master), O_RDWR);
    if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) return 12;
    for (int fd : {0, 1, 2, 7}) {
      if (::dup2(slave, fd) != fd) return 13;
    }
    int terminal = ::open("/dev/tty", O_RDWR);  // the starter does have one
    if (terminal < 0) return 14;
    ::close(terminal);
    return makeProcessRunner()->runWithPath(program, "x").ok() ? 0 : 15;
  } catch (...) {
    return 16;
  }
}

// The child reads the null device, holds no terminal on any descriptor, and
// has no controlling terminal: opening /dev/tty fails with ENXIO ("No such
// device or address"), and the session it leads has no terminal (0).
TEST(PosixProcessRunner, ChildGetsTheNullDeviceAndNothingOfItsStartersTerminal) {
  support::BoardDir dir;
  std::string program =
      script("look.sh",
             "say() { printf '%s\\n' \"$*\" >> seen.txt; }\n"
             "say \"input $(readlink /proc/$$/fd/0)\"\n"
             "n=0\n"
             "while [ \"$n\" -le 255 ]; do\n"
             "  if [ -t \"$n\" ]; then say \"terminal on $n\"; fi\n"
             "  n=$((n + 1))\n"
             "done\n"
             "LC_ALL=C\nexport LC_ALL\n"
             "say \"$( (: < /dev/tty) 2>&1 | sed 's/.*: //')\"\n"
             "read -r _ _ _ _ _ session terminal _ < /proc/$$/stat\n"
             "if [ \"$session\" = \"$PPID\" ]; then say \"own session, terminal $terminal\"; fi\n");
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t starter = ::fork();
  ASSERT_GE(starter, 0) << std::strerror(errno);
  if (starter == 0) ::_exit(runFromATerminal(program));
  int status = 0;
  ASSERT_EQ(::waitpid(starter, &status, 0), starter);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile("seen.txt"),
            "input /dev/null\nNo such device or address\nown session, terminal 0\n");
}

struct LeftBehindCase {
  std::string name;
  int freeDescriptors;  // -1: as many as the system gives
  friend void PrintTo(const LeftBehindCase& c, std::ostream* out) { *out << c.name; }
};

class LeftBehind : public ::testing::TestWithParam<LeftBehindCase> {};

// The child ends while a process it started in the background still holds
// both pipes: the runner copies what the child wrote and comes back without
// waiting for that process; also where it gets no descriptor for the child's
// end (five free descriptors are the null device and the two pipes).
TEST_P(LeftBehind, DoesNotHoldTheRunnerUp) {
  support::BoardDir dir;
  std::string program = script("leave.sh",
                               "sleep 1000 &\n"
                               "echo $! > left.txt\n"
                               "printf 'before the end\\n'\n"
                               "printf 'on error\\n' >&2\n");
  Ran ran;
  {
    CapturedStreams captured;
    if (captured.ok()) {
      std::optional<FewDescriptors> few;
      if (GetParam().freeDescriptors >= 0) few.emplace(GetParam().freeDescriptors);
      ran = runBounded(program);
    }
    ASSERT_TRUE(captured.ok());
  }
  if (fileExists("left.txt"))
    ::kill(static_cast<pid_t>(std::atol(readFile("left.txt").c_str())), SIGKILL);
  EXPECT_TRUE(ran.inTime) << "the runner waited for the process left behind";
  EXPECT_TRUE(ran.status.ok()) << ran.status.operation << ": " << ran.status.errorText;
  EXPECT_EQ(readFile("captured.1"), "before the end\n");
  EXPECT_EQ(readFile("captured.2"), "on error\n");
}

INSTANTIATE_TEST_SUITE_P(Ends, LeftBehind,
                         ::testing::Values(LeftBehindCase{"SeenThroughItsDescriptor", -1},
                                           LeftBehindCase{"SeenByAsking", 5}),
                         support::CaseName());

struct NoDescriptorCase {
  std::string name;
  int freeDescriptors;
  std::string operation;  // the step the runner names
  friend void PrintTo(const NoDescriptorCase& c, std::ostream* out) { *out << c.name; }
};

class NoDescriptor : public ::testing::TestWithParam<NoDescriptorCase> {};

// Without descriptors for the null device or a pipe, the runner fails with
// the system's words, starts nothing and keeps no descriptor.
TEST_P(NoDescriptor, FailsTheRunnerAndStartsNothing) {
  support::BoardDir dir;
  std::string program = script("never.sh", "echo ran > ran.txt\n");
  // Asked once while descriptors are left: under UndefinedBehaviorSanitizer
  // the first check of a call through this type needs a descriptor of its own.
  std::unique_ptr<ProcessRunner> runner = makeProcessRunner();
  ASSERT_EQ(runner->interpreter(), "/bin/sh");
  Status status;
  int left = -1;
  {
    FewDescriptors few(GetParam().freeDescriptors);
    status = runner->runWithPath(program, "x");
    left = FewDescriptors::unused();
  }
  EXPECT_EQ(status.operation, GetParam().operation);
  EXPECT_EQ(status.errorText, std::strerror(EMFILE));
  EXPECT_EQ(left, GetParam().freeDescriptors);
  EXPECT_FALSE(fileExists("ran.txt"));
}

INSTANTIATE_TEST_SUITE_P(Steps, NoDescriptor,
                         ::testing::Values(NoDescriptorCase{"ForTheNullDevice", 0,
                                                            "open /dev/null"},
                                           NoDescriptorCase{"ForTheOutputPipe", 1, "pipe"},
                                           NoDescriptorCase{"ForTheErrorPipe", 3, "pipe"}),
                         support::CaseName());

}  // namespace
}  // namespace mossbell::platform
