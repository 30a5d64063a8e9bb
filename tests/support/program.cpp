#include "support/program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "support/board_dir.h"
#include "support/shared_programs.h"

#ifndef MOSSBELL_BINARY
#error "MOSSBELL_BINARY must name the built program"
#endif

extern char** environ;

namespace mossbell::support {
namespace {

// What the child reports through the error pipe when a step before exec fails.
struct StartFailure {
  // Holds up to 15 characters and the ending zero; the longest step name used here, TIOCSCTTY,
  // takes 9.
  char step[16];
  int error;
};

[[noreturn]] void startFailed(int reportFd, const char* step) {
  StartFailure report{};
  std::strncpy(report.step, step, sizeof report.step - 1);
  // Read straight after the failing call: nothing between that call and this line changes errno.
  report.error = errno;
  ssize_t ignored = ::write(reportFd, &report, sizeof report);
  static_cast<void>(ignored);
  ::_exit(127);
}

// For the parent's side, called right after the failing call while errno is still its own. The
// exception unwinds start, so StartResources closes whatever was already open.
[[noreturn]] void systemError(const std::string& step) {
  throw std::runtime_error("cannot start a child: " + step + ": " + std::strerror(errno));
}

// The source of one descriptor of the child, set up in the parent where it
// can be; `openPath` is opened in the child.
struct Source {
  Stream::Kind kind = Stream::Kind::nullDevice;
  int fd = -1;                     // capture, unread pipe or terminal
  const char* openPath = nullptr;  // null device, file, descriptor 3
  int openFlags = 0;
};

// Parent-side descriptors of one start, closed when the start is over.
struct StartResources {
  int captureOut = -1;
  int captureErr = -1;
  int unreadPipe = -1;
  int master = -1;
  int slave = -1;
  int report[2] = {-1, -1};

  // Whatever start hands to the Child or closes itself is set to -1 first, so nothing is closed
  // twice. The forked child never gets here: it leaves by exec or _exit.
  ~StartResources() {
    for (int fd : {captureOut, captureErr, unreadPipe, master, slave, report[0], report[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
};

// An unnamed temporary file: created, then removed at once, so only the
// descriptor names it.
int unnamedFile() {
  // A string of its own, because mkostemp writes the chosen name over the six X characters.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "mossbell-capture-XXXXXX").string();
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) systemError("mkostemp");
  ::unlink(pattern.c_str());
  return fd;
}

// With no reader left, a write by the child raises SIGPIPE, or fails with EPIPE if the child
// ignores that signal.
int unreadPipeEnd() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) systemError("pipe");
  ::close(ends[0]);
  return ends[1];
}

// Target 0 is opened for reading, the others for writing. Files are only named here and opened in
// the child, so an open that hangs falls under the start limit. openPath points into the launch's
// own string, which must stay unchanged until the fork.
Source sourceFor(const Stream& stream, int target, StartResources& held) {
  Source source;
  source.kind = stream.kind;
  switch (stream.kind) {
    case Stream::Kind::nullDevice:
      source.openPath = "/dev/null";
      source.openFlags = target == 0 ? O_RDONLY : O_WRONLY;
      break;
    case Stream::Kind::file:
      source.openPath = stream.path.c_str();
      source.openFlags = target == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case Stream::Kind::capture: {
      if (target == 0) throw std::invalid_argument("standard input cannot be captured");
      // A reference into `held`, so the capture file has an owner at once and is closed if a later
      // stream throws.
      int& fd = target == 1 ? held.captureOut : held.captureErr;
      fd = unnamedFile();
      source.fd = fd;
      break;
    }
    case Stream::Kind::unreadPipe:
      // Standard output and error share one pipe when both ask for it.
      if (held.unreadPipe < 0) held.unreadPipe = unreadPipeEnd();
      source.fd = held.unreadPipe;
      break;
    case Stream::Kind::terminal:
      if (held.slave < 0) throw std::invalid_argument("a terminal stream needs Launch::terminal");
      source.fd = held.slave;
      break;
    // Leaves fd at -1 and openPath null; connectDescriptors goes by the kind and closes the
    // target.
    case Stream::Kind::closed:
      break;
  }
  return source;
}

void openTerminal(const TerminalSize& size, StartResources& held) {
  winsize window{};
  window.ws_row = static_cast<unsigned short>(size.rows);
  window.ws_col = static_cast<unsigned short>(size.columns);
  if (::openpty(&held.master, &held.slave, nullptr, nullptr, &window) != 0) systemError("openpty");
  ::fcntl(held.master, F_SETFD, FD_CLOEXEC);
  ::fcntl(held.slave, F_SETFD, FD_CLOEXEC);
}

// The environment of the child: the test's own with PATH prefixed and the
// launch's variables set.
std::vector<std::string> environmentFor(const Launch& launch) {
  std::vector<std::pair<std::string, std::string>> settings = launch.environment;
  if (!launch.pathPrefix.empty()) {
    // The prefix goes before the test's own PATH: prefix /b/bin and PATH /usr/bin give
    // /b/bin:/usr/bin.
    const char* path = std::getenv("PATH");
    settings.emplace_back("PATH", launch.pathPrefix + ":" + (path ? path : "/usr/bin:/bin"));
  }
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& setting : settings) replaced = replaced || setting.first == name;
    // An inherited entry is dropped when a setting has its name, since the setting is added below
    // and the old value would otherwise stand beside it.
    if (!replaced) entries.push_back(text);
  }
  for (const auto& [name, value] : settings) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers lead into `texts`, which must outlive them and not be changed. The null at the end
// is what execve needs to find the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Moves `fd` to a number above every standard one, closed on exec.
int lifted(int fd) {
  // Takes the lowest free number from 20 up and leaves the original open.
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 20);
}

// The steps below run in the child between fork and exec. They make only
// calls that are safe after fork in a process with threads, and report a
// failing step through `reportFd`, which ends the child.

// A new session when the launch asks for one, with the terminal's slave side
// as its controlling terminal when there is one.
void enterSession(const Launch& launch, int slave, int reportFd) {
  // A terminal forces a new session even when newSession is false, because only a session leader
  // can take a controlling terminal.
  if (!launch.terminal && !launch.newSession) return;
  if (::setsid() < 0) startFailed(reportFd, "setsid");
  if (launch.terminal && ::ioctl(slave, TIOCSCTTY, 0) != 0) startFailed(reportFd, "TIOCSCTTY");
}

// Descriptors 0 to 3 as `sources` say; every other descriptor closes on exec.
void connectDescriptors(const Source (&sources)[4], int reportFd) {
  // Two passes: all sources are first lifted to 20 or above, and only then are 0 to 3 overwritten.
  // In a single pass, a source that happened to sit on descriptor 1 would be lost when target 1
  // was connected before it was used.
  int ready[4] = {-1, -1, -1, -1};
  for (int target = 0; target < 4; ++target) {
    const Source& source = sources[target];
    if (source.kind == Stream::Kind::closed) continue;
    int fd = source.fd;
    if (source.openPath != nullptr) {
      // The mode counts only when O_CREAT makes the file, and the umask is taken off it.
      fd = ::open(source.openPath, source.openFlags | O_CLOEXEC, 0644);
    }
    if (fd < 0) startFailed(reportFd, "open");
    ready[target] = lifted(fd);
    if (ready[target] < 0) startFailed(reportFd, "fcntl");
  }
  // The copies dup2 makes do not close on exec, so 0 to 3 reach the program. The rest are marked
  // rather than closed, because the report pipe must still work if exec fails.
  for (int target = 0; target < 4; ++target) {
    if (ready[target] < 0) {
      ::close(target);
    } else if (::dup2(ready[target], target) != target) {
      startFailed(reportFd, "dup2");
    }
  }
  ::close_range(4, ~0U, CLOSE_RANGE_CLOEXEC);
}

// The default handling of every signal the test ignores, and an empty mask.
void resetSignals() {
  struct sigaction handling {};
  for (int signal = 1; signal < NSIG; ++signal) {
    // Exec resets caught signals by itself but keeps ignored ones ignored, so those alone need
    // changing. The query fails for numbers the C library reserves, and these are skipped.
    if (::sigaction(signal, nullptr, &handling) == 0 && handling.sa_handler == SIG_IGN) {
      handling.sa_handler = SIG_DFL;
      ::sigaction(signal, &handling, nullptr);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void becomeChild(const Launch& launch, const Source (&sources)[4], int slave,
                              int reportFd, char** argv, char** envp) {
  // Lifted before anything else, since connecting descriptors 0 to 3 could overwrite the pipe.
  reportFd = lifted(reportFd);
  if (reportFd < 0) ::_exit(127);
  enterSession(launch, slave, reportFd);
  // Done before chdir, so relative stream paths count from the test's own directory, while a
  // relative program path counts from launch.directory.
  connectDescriptors(sources, reportFd);
  if (!launch.directory.empty() && ::chdir(launch.directory.c_str()) != 0) {
    startFailed(reportFd, "chdir");
  }
  resetSignals();
  ::execve(launch.program.c_str(), argv, envp);
  // Reached only when execve returned, which it does only on failure.
  startFailed(reportFd, "exec");
}

// Reads the child's report of a failed start, waiting at most `limit` for
// it to reach exec; empty when it did. `timedOut` is set when it did not
// get there in time (a step before exec hangs: an open of a FIFO nobody
// writes, say).
std::string startReport(int reportFd, std::chrono::milliseconds limit, bool& timedOut) {
  StartFailure report{};
  std::size_t got = 0;
  auto deadline = std::chrono::steady_clock::now() + limit;
  timedOut = false;
  while (got < sizeof report) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd entry{reportFd, POLLIN, 0};
    // The cast drops fractions of a millisecond and the 1 puts them back: 29999.6 ms left becomes
    // 29999, and poll waits 30000. Less than one whole millisecond left counts as timed out.
    int ready = left.count() > 0 ? ::poll(&entry, 1, static_cast<int>(left.count()) + 1) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      timedOut = true;
      return "did not reach exec within " + std::to_string(limit.count()) + " ms";
    }
    ssize_t n = ::read(reportFd, reinterpret_cast<char*>(&report) + got, sizeof report - got);
    if (n < 0 && errno == EINTR) continue;
    // End of file: every writing end is gone, through exec or through the child's exit.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got == 0) return "";
  return std::string(report.step) + ": " + std::strerror(report.error);
}

}  // namespace

Child Child::start(const Launch& launch) {
  StartResources held;
  // Comes before the streams, because sourceFor needs the slave side to be open.
  if (launch.terminal) openTerminal(*launch.terminal, held);
  Source sources[4] = {sourceFor(launch.in, 0, held),
                       sourceFor(launch.out, 1, held),
                       sourceFor(launch.err, 2, held),
                       {}};
  if (launch.descriptor3.empty()) {
    sources[3].kind = Stream::Kind::closed;
  } else {
    // Without O_CREAT, so the file must already exist.
    sources[3] = Source{Stream::Kind::file, -1, launch.descriptor3.c_str(), O_RDWR};
  }
  // The program's path also serves as argv[0].
  std::vector<std::string> argvText = {launch.program};
  argvText.insert(argvText.end(), launch.args.begin(), launch.args.end());
  std::vector<std::string> envText = environmentFor(launch);
  std::vector<char*> argv = pointersTo(argvText);
  std::vector<char*> envp = pointersTo(envText);
  if (::pipe2(held.report, O_CLOEXEC) != 0) systemError("pipe");

  pid_t pid = ::fork();
  if (pid < 0) systemError("fork");
  if (pid == 0) {
    becomeChild(launch, sources, held.slave, held.report[1], argv.data(), envp.data());
  }
  ::close(held.report[1]);
  // The parent's writing end has to be closed before startReport reads; while it was open, a
  // successful exec would bring no end of file and every start would time out.
  held.report[1] = -1;
  bool timedOut = false;
  std::string failure = startReport(held.report[0], launch.startLimit, timedOut);
  Child child;
  child.pid_ = pid;
  if (!failure.empty()) {
    // A child that reported a failure exits by itself and is reaped by the wait; one that hangs
    // must be killed first.
    if (timedOut) child.kill();
    child.wait(std::chrono::seconds(5));
    throw std::runtime_error("cannot start " + launch.program + ": " + failure);
  }
  // The Child's fields are still -1, so after the swaps `held` closes only what the parent no
  // longer needs, including its copy of the slave side.
  std::swap(child.master_, held.master);
  std::swap(child.captureOut_, held.captureOut);
  std::swap(child.captureErr_, held.captureErr);
  return child;
}

// The moved-from object keeps pid -1 and no descriptors, so its destructor neither kills nor
// closes anything.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      status_(other.status_),
      master_(std::exchange(other.master_, -1)),
      captureOut_(std::exchange(other.captureOut_, -1)),
      captureErr_(std::exchange(other.captureErr_, -1)) {}

Child::~Child() {
  kill();
  for (int fd : {master_, captureOut_, captureErr_}) {
    if (fd >= 0) ::close(fd);
  }
}

// Looks at the child before the clock, so a timeout of zero still notices one that has ended. The
// status is kept, and later calls return it without asking for a pid that may since belong to
// another process.
std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_ && pid_ > 0) {
    int raw = 0;
    pid_t ended = ::waitpid(pid_, &raw, WNOHANG);
    if (ended == pid_) {
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    } else if (ended < 0 && errno != EINTR) {
      status_ = -1;  // not ours to wait for any more
    } else if (std::chrono::steady_clock::now() >= deadline) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return status_;
}

void Child::kill() {
  // This guard matters: SIGKILL sent to pid -1 would go to every process the test may signal, and
  // a reaped pid may have been reused.
  if (pid_ <= 0 || status_) return;
  ::kill(pid_, SIGKILL);
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  // Set even if the child had exited by itself just before the signal.
  status_ = -1;
}

std::string Child::captured(int fd) {
  std::string bytes;
  if (fd < 0) return bytes;
  char buffer[65536];
  for (;;) {
    // The child writes through the same open file, offset included. Reading at an explicit
    // position leaves that offset alone, so captures can be read while the child is still writing.
    ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

ProgramResult run(const Launch& launch, std::chrono::seconds timeout) {
  return runToEnd<Child>(launch, timeout);
}

// Program /x/p with argument a becomes setpriv --reuid=1000 --regid=1000 --clear-groups /x/p a for
// account and group 1000. The old program must be put in the list before it is replaced.
void asAccount(Launch& launch, uid_t account, gid_t group) {
  std::vector<std::string> args = {"--reuid=" + std::to_string(account),
                                   "--regid=" + std::to_string(group), "--clear-groups",
                                   launch.program};
  args.insert(args.end(), launch.args.begin(), launch.args.end());
  launch.args = std::move(args);
  launch.program = "/usr/bin/setpriv";
}

// In `sh -c`, the first word after the script is $0 and the rest are "$@", so the program and its
// arguments pass through without being parsed again. The exec keeps the pid, so the Child's wait
// and kill reach the program and not a shell.
void underUmask(Launch& launch, const std::string& mask) {
  launch.args.insert(launch.args.begin(),
                     {"-c", "umask " + mask + "; exec \"$0\" \"$@\"", launch.program});
  launch.program = "/bin/sh";
}

Launch mossbellIn(const std::string& dir, const std::string& binDir) {
  Launch launch;
  launch.program = forEveryAccount(MOSSBELL_BINARY);
  launch.directory = dir;
  launch.pathPrefix = binDir;
  return launch;
}

namespace {

// In a forked child: takes the lock `holder` asks for on `name` in `dir`,
// tells `ready`, and holds it for `seconds`. Never returns.
[[noreturn]] void holdInChild(const std::string& dir, const LockHolder& holder, int seconds,
                              int ready) {
  // Groups go first and the user last: once the superuser's id is given up, the groups could no
  // longer be changed.
  if (holder.account &&
      (::setgroups(0, nullptr) != 0 ||
       ::setresgid(holder.account->second, holder.account->second, holder.account->second) != 0 ||
       ::setresuid(holder.account->first, holder.account->first, holder.account->first) != 0)) {
    ::_exit(2);
  }
  // A read lock needs a descriptor open for reading and a write lock one open for writing. A
  // missing file is an error for the read lock only.
  int flags = holder.readLock ? O_RDONLY : O_RDWR | O_CREAT;
  int fd = ::open((dir + "/" + holder.name).c_str(), flags | O_CLOEXEC, 0660);
  struct flock range {};
  // Start and length stay zero, which covers the whole file however long it grows.
  range.l_type = holder.readLock ? F_RDLCK : F_WRLCK;
  range.l_whence = SEEK_SET;
  // Waits for as long as another holder keeps the lock; the limit of 5 s is the parent's.
  if (fd < 0 || ::fcntl(fd, F_OFD_SETLKW, &range) != 0) ::_exit(3);
  char byte = 1;
  if (::write(ready, &byte, 1) != 1) ::_exit(4);
  struct timespec left {
    seconds, 0
  };
  // nanosleep stores the time still left, so an interrupted sleep goes on instead of starting
  // over.
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  ::_exit(0);
}

}  // namespace

// `pid` must be this process's own child, as waitpid accepts no other. The returned object kills
// it when destroyed, so the caller keeps it for as long as the process is wanted.
Child Child::adopt(pid_t pid) {
  Child child;
  child.pid_ = pid;
  return child;
}

Child holdLock(const std::string& dir, const LockHolder& holder, int seconds) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe for the lock holder");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork for the lock holder");
  if (pid == 0) holdInChild(dir, holder, seconds, ready[1]);
  ::close(ready[1]);
  // Adopted before the wait below, so the throw on failure also kills and reaps the holder.
  Child child = Child::adopt(pid);
  pollfd entry{ready[0], POLLIN, 0};
  char byte = 0;
  // If the holder exits early, its end of the pipe closes: poll returns at once, read gives 0
  // bytes, and the failure shows without waiting 5 s.
  bool held = ::poll(&entry, 1, 5000) == 1 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (!held) throw std::runtime_error("the lock holder did not take the lock");
  return child;
}

Child swapInLoop(const std::string& dir, const std::string& first, const std::string& second,
                 uid_t account, gid_t group) {
  // Both paths are built before the fork, so the child need not allocate memory.
  std::string a = dir + "/" + first;
  std::string b = dir + "/" + second;
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork for the swapper");
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
        ::setresuid(account, account, account) != 0) {
      ::_exit(2);
    }
    // Results are ignored: a swap that fails, say because a name is missing for a moment, is
    // simply tried again.
    for (;;) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  }
  return Child::adopt(pid);
}

Child holdBoardLock(const std::string& dir, int seconds) {
  return holdLock(dir, {}, seconds);
}

// An existing folder is fine, as the result of mkdir is not looked at.
void writeScript(const std::string& binDir, const std::string& name, const std::string& body) {
  ::mkdir(binDir.c_str(), 0755);
  std::string path = binDir + "/" + name;
  writeFile(path, body);
  if (::chmod(path.c_str(), 0755) != 0) throw std::runtime_error("cannot chmod " + path);
}

void writeStandIns(const std::string& binDir, const std::string& mecContent, bool withConverter) {
  std::string mecBytes;
  // Each byte becomes a three-digit octal escape, so quotes, percent signs and line ends pass
  // unharmed through the shell's printf: "MEC\r\n" becomes \115\105\103\015\012. The unsigned type
  // keeps bytes from 128 up from turning negative.
  for (unsigned char c : mecContent) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "\\%03o", c);
    mecBytes += octal;
  }
  // The script's own file (a shell keeps it open) is not an inherited one.
  std::string probe =
      "if [ -n \"$MOSSBELL_STAND_IN_HANDLES\" ]; then\n"
      "  self=$(readlink -f \"$0\"); here=$(pwd -P); held=\n"
      "  for fd in /proc/$$/fd/*; do\n"
      "    [ \"${fd##*/}\" -gt 2 ] || continue\n"
      "    file=$(readlink \"$fd\") || continue\n"
      "    [ \"$file\" = \"$self\" ] && continue\n"
      "    case \"$file\" in\n"
      "      \"$here\") held=\"$held .\" ;;\n"
      "      \"$here\"/*) held=\"$held ${file#\"$here\"/}\" ;;\n"
      "      /*) held=\"$held $file\" ;;\n"
      "    esac\n"
      "  done\n"
      "  printf '%s:%s\\n' \"$(basename \"$0\")\" \"$held\" >> \"$MOSSBELL_STAND_IN_HANDLES\"\n"
      "fi\n";
  // A call of ansi2mec with foo.ans adds the line "ansi2mec 1 [foo.ans]" to calls.log in the
  // script's working directory.
  std::string log = probe +
                    "printf '%s %s' \"$(basename \"$0\")\" \"$#\" >> calls.log\n"
                    "for a in \"$@\"; do printf ' [%s]' \"$a\" >> calls.log; done\n"
                    "printf '\\n' >> calls.log\n";
  if (withConverter) {
    // The output name swaps a final .ans for .mec, so foo.ans gives foo.mec. The line echoed at
    // the end must stay equal to converterSays.
    writeScript(binDir, "ansi2mec",
                "#!/bin/sh\n# stand-in converter for tests\n" + log +
                    "if [ -n \"$MOSSBELL_STAND_IN_MEC\" ]; then\n"
                    "  cat \"$MOSSBELL_STAND_IN_MEC\" > \"${1%.ans}.mec\"\n"
                    "else\n"
                    "  printf '" +
                    mecBytes +
                    "' > \"${1%.ans}.mec\"\n"
                    "fi\n"
                    "echo \"ansi2mec stand-in\"\n");
  }
  // Writes no output file, only the log and a line that must stay equal to compilerSays.
  writeScript(binDir, "mecca",
              "#!/bin/sh\n# stand-in compiler for tests\n" + log + "echo \"mecca stand-in\"\n");
}

}  // namespace mossbell::support
