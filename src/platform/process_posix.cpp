// The POSIX side of the platform layer's child processes: the command
// interpreter started with a path, and the search of PATH.
//
// A child never gets anything of the terminal this process was started
// from: it runs in a session of its own (so with no controlling terminal),
// reads the null device, and writes into two pipes whose bytes this process
// copies to its own standard output and error. A run started as root from a
// terminal hands its children to the board's account; holding the
// terminal, that account could read what the sysop types next, write on the
// sysop's screen or type into the sysop's shell.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/status_posix.h"

extern char** environ;

namespace mossbell::platform {
namespace {

// Where the system cannot tell this process of a child's end (no pidfd:
// Linux before 5.3), how often the relay looks whether it has ended.
constexpr int endCheckMs = 10;

// A descriptor owned by one holder; -1 when it holds none. A close that
// fails is not reported: what is closed here is a pipe's end or the null
// device, which hold nothing to lose.
class Owned {
 public:
  Owned() = default;
  explicit Owned(int fd) : fd_(fd) {}
  ~Owned() { reset(); }
  Owned(Owned&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// One output stream of the child on its way to this process's own.
struct Relay {
  Owned from;             // the pipe's reading end; closed once the stream is over
  Owned childEnd;         // the pipe's writing end, for the child; closed once it is started
  int to = -1;            // STDOUT_FILENO or STDERR_FILENO
  bool dropping = false;  // `to` refused a write: the rest is read and dropped
};

// Makes the pipe of `relay`, both ends closed on exec (the child gets its
// end as a copy on 1 or 2). Fails with the system's words.
Status makePipe(Relay& relay, int to) {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) return fromErrno("pipe", errno);
  relay.from = Owned(ends[0]);
  relay.childEnd = Owned(ends[1]);
  relay.to = to;
  return Status::success();
}

// The child's standard streams: the null device to read, two pipes to write.
struct ChildStreams {
  Owned input;
  std::array<Relay, 2> output;
};

// Opens the child's streams; fails when the null device cannot be opened or
// a pipe cannot be made, with the system's words.
Status openStreams(ChildStreams& streams) {
  int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (input < 0) return fromErrno("open /dev/null", errno);
  streams.input = Owned(input);
  if (Status made = makePipe(streams.output[0], STDOUT_FILENO); !made.ok()) return made;
  return makePipe(streams.output[1], STDERR_FILENO);
}

// What the child is started with besides its arguments: a new session, the
// default handling of the signals this process ignores, its streams on
// descriptors 0 to 2 and no other descriptor. Both are destroyed with this
// object.
class SpawnSetup {
 public:
  SpawnSetup() = default;
  ~SpawnSetup() {
    if (actionsMade_) ::posix_spawn_file_actions_destroy(&actions_);
    if (attributesMade_) ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Returns 0, or the error number of the first step that failed.
  int prepare(const ChildStreams& streams) {
    int error = ::posix_spawn_file_actions_init(&actions_);
    if (error != 0) return error;
    actionsMade_ = true;
    // Descriptors 0 to 2 of this process are open (makeTerminal sees to
    // it), so none of these copies overwrites another's source.
    error = ::posix_spawn_file_actions_adddup2(&actions_, streams.input.get(), STDIN_FILENO);
    for (const Relay& relay : streams.output) {
      if (error == 0) {
        error = ::posix_spawn_file_actions_adddup2(&actions_, relay.childEnd.get(), relay.to);
      }
    }
    // No other descriptor reaches the child, whatever this process was
    // handed without close-on-exec by the process that started it.
    if (error == 0)
      error = ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    if (error != 0) return error;
    error = ::posix_spawnattr_init(&attributes_);
    if (error != 0) return error;
    attributesMade_ = true;
    return setAttributes();
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  // A session of the child's own, and the default handling of the signals
  // the run itself ignores.
  int setAttributes() {
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGXFSZ, SIGTTOU}) sigaddset(&defaults, signal);
    int error = ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
    if (error != 0) return error;
    return ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  }

  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool actionsMade_ = false;
  bool attributesMade_ = false;
};

// Whether `child` has ended, without waiting; reaps it when it has. Fails
// with the system's words when it cannot be asked.
Status reapIfEnded(pid_t child, bool& ended) {
  int status = 0;
  for (;;) {
    pid_t got = ::waitpid(child, &status, WNOHANG);
    if (got >= 0) {
      ended = got == child;
      return Status::success();
    }
    if (errno != EINTR) return fromErrno("wait", errno);
  }
}

// Waits for `child` to end and reaps it.
Status reap(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return fromErrno("wait", errno);
  }
  return Status::success();
}

// Reads once from the relay's pipe, at most `buffer`'s size, and writes what
// came to the relay's stream; at the pipe's end closes it. `got` is what was
// read. A write that fails drops the rest of the stream; only a read that
// fails fails, with the system's words.
Status copyOnce(Relay& relay, std::span<char> buffer, std::size_t& got) {
  got = 0;
  for (;;) {
    ssize_t n = ::read(relay.from.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fromErrno("read", errno);
    if (n == 0) {
      relay.from.reset();
      return Status::success();
    }
    got = static_cast<std::size_t>(n);
    if (!relay.dropping) relay.dropping = writeAll(relay.to, {buffer.data(), got}) != 0;
    return Status::success();
  }
}

// Copies what the relay's pipe holds now, and closes it: what a process the
// child left behind writes later is not waited for.
Status drain(Relay& relay, std::span<char> buffer) {
  if (!relay.from.open()) return Status::success();
  int waiting = 0;
  if (::ioctl(relay.from.get(), FIONREAD, &waiting) != 0) return fromErrno("ioctl", errno);
  auto left = static_cast<std::size_t>(std::max(waiting, 0));
  while (left > 0 && relay.from.open()) {
    std::size_t got = 0;
    Status copied = copyOnce(relay, buffer.first(std::min(left, buffer.size())), got);
    if (!copied.ok()) return copied;
    left -= std::min(left, got);
  }
  relay.from.reset();
  return Status::success();
}

// Copies the child's output, each stream in order, until both pipes have
// ended, or the child has ended (then what the pipes hold is copied and the
// rest left). `childExit` is a descriptor that becomes readable when the
// child ends, or -1, and then the child is looked at every endCheckMs.
// `ended` says whether the child was reaped here.
Status relayOutput(pid_t child, std::array<Relay, 2>& relays, int childExit, bool& ended) {
  std::array<char, 65536> buffer{};
  ended = false;
  while (relays[0].from.open() || relays[1].from.open()) {
    std::array<pollfd, 3> entries = {pollfd{relays[0].from.get(), POLLIN, 0},
                                     pollfd{relays[1].from.get(), POLLIN, 0},
                                     pollfd{childExit, POLLIN, 0}};
    int ready = ::poll(entries.data(), entries.size(), childExit >= 0 ? -1 : endCheckMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return fromErrno("poll", errno);
    for (std::size_t i = 0; i < relays.size(); ++i) {
      std::size_t got = 0;
      if (entries[i].revents == 0) continue;
      if (Status copied = copyOnce(relays[i], buffer, got); !copied.ok()) return copied;
    }
    if (childExit >= 0 && entries[2].revents == 0) continue;
    if (Status asked = reapIfEnded(child, ended); !asked.ok()) return asked;
    if (!ended) continue;
    for (Relay& relay : relays) {
      if (Status drained = drain(relay, buffer); !drained.ok()) return drained;
    }
  }
  return Status::success();
}

// Starts `argv` (argv[0] the interpreter's path) with `streams`; then copies
// its output and waits for its end. Fails when it cannot be started or its
// output cannot be read, with the system's words; a started child is always
// waited for.
Status runChild(const std::string& interpreter, std::vector<char*>& argv, ChildStreams& streams) {
  SpawnSetup setup;
  if (int error = setup.prepare(streams); error != 0) return fromErrno("spawn", error);
  pid_t child = 0;
  int error = ::posix_spawn(&child, interpreter.c_str(), setup.actions(), setup.attributes(),
                            argv.data(), environ);
  // A child not yet reaped keeps its number, so the descriptor names this
  // child; -1 where the system has none to give (the relay then looks at
  // the child every endCheckMs). The system call itself: the C library's
  // wrapper is newer than some systems this builds on.
  Owned childExit(error == 0 ? static_cast<int>(::syscall(SYS_pidfd_open, child, 0)) : -1);
  streams.input.reset();
  for (Relay& relay : streams.output) relay.childEnd.reset();
  if (error != 0) return fromErrno("spawn", error);
  bool ended = false;
  Status relayed = relayOutput(child, streams.output, childExit.get(), ended);
  for (Relay& relay : streams.output) relay.from.reset();
  Status waited = ended ? Status::success() : reap(child);
  return relayed.ok() ? waited : relayed;
}

class PosixProcessRunner final : public ProcessRunner {
 public:
  Status runWithPath(std::string_view program, std::string_view path) override {
    // The interpreter's text names only the program; the path arrives as $1.
    std::string script = std::string(program) + " \"$1\"";
    std::string pathText(path);
    std::vector<char*> argv = {const_cast<char*>("sh"), const_cast<char*>("-c"), script.data(),
                               const_cast<char*>("sh"), pathText.data(),         nullptr};
    ChildStreams streams;
    if (Status opened = openStreams(streams); !opened.ok()) return opened;
    return runChild(interpreter(), argv, streams);
  }

  std::string interpreter() override { return "/bin/sh"; }

  // The shell is always /bin/sh: no setting names another.
  std::optional<std::string> interpreterSetting() override { return std::nullopt; }

  std::optional<std::string> searchPath() override {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    return std::string(path);
  }

  std::optional<std::string> findOnPath(std::string_view program) override {
    const char* path = std::getenv("PATH");
    std::string list = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
      std::size_t end = list.find(':', start);
      std::string directory = list.substr(start, end == std::string::npos ? end : end - start);
      std::string candidate = (directory.empty() ? "." : directory) + "/" + std::string(program);
      struct stat info {};
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
      if (end == std::string::npos) return std::nullopt;
      start = end + 1;
    }
  }
};

}  // namespace

// A parent that ignores SIGCHLD would make the children's ends unobservable
// (waiting would fail with ECHILD): the default handling is put back.
std::unique_ptr<ProcessRunner> makeProcessRunner() {
  ::signal(SIGCHLD, SIG_DFL);
  return std::make_unique<PosixProcessRunner>();
}

}  // namespace mossbell::platform
