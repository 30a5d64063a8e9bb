// The POSIX side of the platform layer: files, terminal, child processes and
// locks on Linux and other POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

extern char** environ;

namespace mossbell::platform {
namespace {

ErrorKind kindOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ErrorKind::notFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EAGAIN:
      return ErrorKind::accessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ErrorKind::diskFull;
    case EIO:
    case ENXIO:
    case ENODEV:
      return ErrorKind::deviceError;
    case EISDIR:
    case ESPIPE:
      return ErrorKind::notRegularFile;
    case ENAMETOOLONG:
    case EINVAL:
      return ErrorKind::badName;
    default:
      return ErrorKind::other;
  }
}

Status fromErrno(const char* operation, int error) {
  return Status::failure(kindOf(error), operation, std::strerror(error));
}

// Paths are byte strings; a zero byte inside one cannot reach the system.
bool usablePath(std::string_view path) {
  return !path.empty() && path.find('\0') == std::string_view::npos;
}

Status badPath(const char* operation) {
  return Status::failure(ErrorKind::badName, operation, "empty or unusable file name");
}

Status closedFile(const char* operation) {
  return Status::failure(ErrorKind::other, operation, "file already closed");
}

// A file descriptor owned by one handle.
class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);  // not closed by its holder: nothing left to report to
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  // The descriptor, for operations the interface does not name (flock).
  int descriptor() const { return fd_; }

  Status size(std::int64_t& bytes) override {
    if (fd_ < 0) return closedFile("fstat");
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return fromErrno("fstat", errno);
    bytes = static_cast<std::int64_t>(info.st_size);
    return Status::success();
  }

  Status readAt(std::int64_t offset, char* buffer, std::size_t count, std::size_t& got) override {
    got = 0;
    if (fd_ < 0) return closedFile("read");
    for (;;) {
      ssize_t n = ::pread(fd_, buffer, count, static_cast<off_t>(offset));
      if (n >= 0) {
        got = static_cast<std::size_t>(n);
        return Status::success();
      }
      if (errno != EINTR) return fromErrno("read", errno);
    }
  }

  Status writeAt(std::int64_t offset, const char* bytes, std::size_t count,
                 std::size_t& written) override {
    written = 0;
    if (fd_ < 0) return closedFile("write");
    while (written < count) {
      ssize_t n = ::pwrite(fd_, bytes + written, count - written,
                           static_cast<off_t>(offset + static_cast<std::int64_t>(written)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fromErrno("write", errno);
      if (n == 0) return Status::failure(ErrorKind::diskFull, "write", "no bytes accepted");
      written += static_cast<std::size_t>(n);
    }
    return Status::success();
  }

  Status flushToDisk() override {
    if (fd_ < 0) return closedFile("fsync");
    if (::fsync(fd_) == 0) return Status::success();
    // Devices and pipes cannot be flushed to a disk; that is no failure.
    if (errno == EINVAL || errno == EROFS) return Status::success();
    return fromErrno("fsync", errno);
  }

  Status close() override {
    if (fd_ < 0) return closedFile("close");
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return fromErrno("close", errno);
    return Status::success();
  }

 private:
  int fd_;
};

// What an open accepts besides a regular file, and what it does to one.
struct OpenRules {
  bool allowDevice = false;  // a character device (a printer, /dev/null) is accepted
  bool truncate = false;     // a regular file is emptied once it is known to be one
};

// Opens without blocking (a FIFO with no writer would otherwise hang the
// run), checks what was opened, then switches back to blocking I/O. The
// handle is set only on success; on failure nothing stays open.
Status openChecked(const std::string& path, int flags, OpenRules rules,
                   std::unique_ptr<PosixFile>& file) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return fromErrno("open", errno);
  auto opened = std::make_unique<PosixFile>(fd);  // closes the descriptor on every failure
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fromErrno("fstat", errno);
  bool fine = S_ISREG(info.st_mode) || (rules.allowDevice && S_ISCHR(info.st_mode));
  if (!fine) return Status::failure(ErrorKind::notRegularFile, "open", "not a regular file");
  int current = ::fcntl(fd, F_GETFL);
  if (current < 0 || ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK) != 0) {
    return fromErrno("fcntl", errno);
  }
  if (rules.truncate && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
    return fromErrno("truncate", errno);
  }
  file = std::move(opened);
  return Status::success();
}

// As above, for a caller that wants the handle.
Status openHandle(const std::string& path, int flags, OpenRules rules, FileHandle& file) {
  std::unique_ptr<PosixFile> opened;
  Status status = openChecked(path, flags, rules, opened);
  if (status.ok()) file = std::move(opened);
  return status;
}

class PosixFileSystem final : public FileSystem {
 public:
  Status openExisting(std::string_view path, OpenMode mode, FileHandle& file) override {
    if (!usablePath(path)) return badPath("open");
    int flags = mode == OpenMode::readOnly    ? O_RDONLY
                : mode == OpenMode::readWrite ? O_RDWR
                                              : O_WRONLY;
    return openHandle(std::string(path), flags, {mode == OpenMode::writeOnly, false}, file);
  }

  Status openTruncated(std::string_view path, FileHandle& file) override {
    if (!usablePath(path)) return badPath("open");
    return openHandle(std::string(path), O_WRONLY | O_CREAT, {true, true}, file);
  }

  Status openOrCreateReadWrite(std::string_view path, FileHandle& file) override {
    if (!usablePath(path)) return badPath("open");
    return openHandle(std::string(path), O_RDWR | O_CREAT, {}, file);
  }

  Status createEmpty(std::string_view path) override {
    if (!usablePath(path)) return badPath("create");
    int fd = ::open(std::string(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? Status::success() : fromErrno("create", errno);
    return PosixFile(fd).close();
  }

  Status copyPermissions(std::string_view model, std::string_view path) override {
    struct stat info {};
    if (::stat(std::string(model).c_str(), &info) != 0) return fromErrno("stat", errno);
    if (::chmod(std::string(path).c_str(), info.st_mode & 07777) != 0) {
      return fromErrno("chmod", errno);
    }
    return Status::success();
  }

  Status resolveLinks(std::string_view path, std::string& target) override {
    std::string current(path);
    for (int hops = 0; hops < 40; ++hops) {
      struct stat info {};
      if (::lstat(current.c_str(), &info) != 0) return fromErrno("lstat", errno);
      if (!S_ISLNK(info.st_mode)) {
        target = current;
        return Status::success();
      }
      std::vector<char> buffer(static_cast<std::size_t>(PATH_MAX) + 1);
      ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size() - 1);
      if (n < 0) return fromErrno("readlink", errno);
      std::string link(buffer.data(), static_cast<std::size_t>(n));
      std::size_t slash = current.rfind('/');
      bool relative = link.empty() || link[0] != '/';
      current = relative && slash != std::string::npos ? current.substr(0, slash + 1) + link : link;
    }
    return fromErrno("readlink", ELOOP);
  }

  Status rename(std::string_view from, std::string_view to) override {
    if (::rename(std::string(from).c_str(), std::string(to).c_str()) != 0) {
      return fromErrno("rename", errno);
    }
    return Status::success();
  }

  Status remove(std::string_view path) override {
    if (::unlink(std::string(path).c_str()) != 0 && errno != ENOENT) {
      return fromErrno("remove", errno);
    }
    return Status::success();
  }

  Status flushDirectoryOf(std::string_view path) override {
    std::string directory(path);
    std::size_t slash = directory.rfind('/');
    directory = slash == std::string::npos ? "." : slash == 0 ? "/" : directory.substr(0, slash);
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fromErrno("open directory", errno);
    PosixFile owner(fd);
    int result = ::fsync(fd);
    int error = errno;
    Status closed = owner.close();
    if (!closed.ok()) return Status::failure(closed.kind, "close directory", closed.errorText);
    if (result != 0 && error != EINVAL) return fromErrno("fsync directory", error);
    return Status::success();
  }

  Status lockExclusive(std::string_view path, int timeoutMs, FileHandle& lock) override {
    if (!usablePath(path)) return badPath("lock");
    std::unique_ptr<PosixFile> held;
    Status opened = openChecked(std::string(path), O_RDWR | O_CREAT, {}, held);
    if (!opened.ok()) return opened;
    int fd = held->descriptor();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lock = std::move(held);  // the lock lasts as long as this descriptor
        return Status::success();
      }
      int error = errno;
      if (error != EWOULDBLOCK && error != EINTR) return fromErrno("lock", error);
      if (std::chrono::steady_clock::now() >= deadline) {
        return Status::failure(ErrorKind::timedOut, "lock", "held by another run");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  bool isDirectory(std::string_view path) override {
    struct stat info {};
    return usablePath(path) && ::stat(std::string(path).c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
  }

  bool changeDirectory(std::string_view path) override {
    return usablePath(path) && ::chdir(std::string(path).c_str()) == 0;
  }
};

bool localeIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string text(value);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.find("utf-8") != std::string::npos || text.find("utf8") != std::string::npos;
  }
  return false;
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // console output never fails: the rest is dropped
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Puts a terminal into raw, unechoed input for as long as it lives.
class RawMode {
 public:
  explicit RawMode(int fd) : fd_(fd) {
    active_ = ::tcgetattr(fd_, &saved_) == 0;
    if (!active_) return;
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
  }
  ~RawMode() {
    if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  bool active() const { return active_; }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

// Reads one byte, waiting at most `timeoutMs`; -1 when none came.
int readByteWithin(int fd, int timeoutMs) {
  pollfd entry{fd, POLLIN, 0};
  if (::poll(&entry, 1, timeoutMs) <= 0) return -1;
  unsigned char byte = 0;
  return ::read(fd, &byte, 1) == 1 ? byte : -1;
}

class PosixTerminal final : public Terminal {
 public:
  bool stdoutIsTerminal() override { return ::isatty(STDOUT_FILENO) == 1; }
  bool stdinIsTerminal() override { return ::isatty(STDIN_FILENO) == 1; }
  bool drawsUtf8() override { return localeIsUtf8(); }

  int width() override {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 0;
  }

  void writeOut(std::string_view bytes) override { writeAll(STDOUT_FILENO, bytes); }

  void clearControllingTerminal() override {
    int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;  // no controlling terminal: nothing to clear
    writeAll(fd, "\x1b[0m\x1b[2J\x1b[H");
    ::close(fd);
  }

  std::optional<int> cursorColumn(int timeoutMs) override {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<int> column = askColumn(fd, timeoutMs);
    ::close(fd);
    return column;
  }

  void pause(int milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

  void discardTypedKeys() override { ::tcflush(STDIN_FILENO, TCIFLUSH); }

  bool readInputLine(std::string& line) override {
    line.clear();
    for (;;) {
      char c = 0;
      ssize_t n = ::read(STDIN_FILENO, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return !line.empty();
      if (c == '\n') break;
      line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }

  void writeError(std::string_view bytes) override { writeAll(STDERR_FILENO, bytes); }

  void waitForKey() override {
    RawMode raw(STDIN_FILENO);
    if (!raw.active()) return;
    while (readByteWithin(STDIN_FILENO, -1) < 0) {
      pollfd entry{STDIN_FILENO, POLLIN, 0};
      if (::poll(&entry, 1, 0) < 0 || (entry.revents & (POLLHUP | POLLERR))) return;
    }
  }

 private:
  // Sends the cursor-position request and parses "ESC [ row ; column R".
  static std::optional<int> askColumn(int fd, int timeoutMs) {
    RawMode raw(fd);
    if (!raw.active()) return std::nullopt;
    writeAll(fd, "\x1b[6n");
    std::string answer;
    for (int i = 0; i < 32; ++i) {
      int byte = readByteWithin(fd, timeoutMs);
      if (byte < 0) return std::nullopt;
      answer.push_back(static_cast<char>(byte));
      if (byte == 'R') break;
    }
    std::size_t semicolon = answer.rfind(';');
    if (answer.size() < 6 || answer.back() != 'R' || semicolon == std::string::npos) {
      return std::nullopt;
    }
    int column = std::atoi(answer.c_str() + semicolon + 1);
    return column > 0 ? std::optional<int>(column) : std::nullopt;
  }
};

class PosixProcessRunner final : public ProcessRunner {
 public:
  Status runWithPath(std::string_view program, std::string_view path) override {
    // The interpreter's text names only the program; the path arrives as $1.
    std::string script = std::string(program) + " \"$1\"";
    std::string pathText(path);
    std::vector<char*> argv = {const_cast<char*>("sh"), const_cast<char*>("-c"), script.data(),
                               const_cast<char*>("sh"), pathText.data(),         nullptr};
    // The children get the default handling of SIGPIPE back.
    posix_spawnattr_t attributes;
    if (int error = ::posix_spawnattr_init(&attributes); error != 0) {
      return fromErrno("spawn", error);
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    int error = ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (error == 0) error = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    if (error == 0) {
      error = ::posix_spawn(&child, "/bin/sh", nullptr, &attributes, argv.data(), environ);
    }
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) return fromErrno("spawn", error);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
      if (errno != EINTR) return fromErrno("wait", errno);
    }
    return Status::success();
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

std::unique_ptr<FileSystem> makeFileSystem() {
  return std::make_unique<PosixFileSystem>();
}
// Standard streams that a caller closed are opened on /dev/null, so no file
// of ours can take their place and receive console output; a reader that
// went away (a closed pipe) makes writes fail instead of ending the run.
std::unique_ptr<Terminal> makeTerminal() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null >= 0 && null != fd) {
        ::dup2(null, fd);
        ::close(null);
      }
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
  return std::make_unique<PosixTerminal>();
}

std::unique_ptr<ProcessRunner> makeProcessRunner() {
  return std::make_unique<PosixProcessRunner>();
}

}  // namespace mossbell::platform
