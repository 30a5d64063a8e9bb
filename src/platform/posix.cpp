// The POSIX side of the platform layer: files, terminal, child processes and
// locks on Linux and other POSIX systems.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/held_lock.h"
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

constexpr int openBase = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Which file a descriptor or name refers to.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

Identity identityOf(const struct stat& info) {
  return {info.st_dev, info.st_ino};
}

// The owner, group and permission bits that files a run creates take over.
struct NewFileModel {
  bool known = false;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};

// Gives a file this run has just created the model's owner and group (as
// far as the system lets this account give them: root gives both, another
// account at most the group) and permission bits.
Status applyModel(int fd, const NewFileModel& model) {
  if (!model.known) return Status::success();
  if (::fchown(fd, model.owner, model.group) != 0) {
    if (errno != EPERM) return fromErrno("fchown", errno);
    (void)::fchown(fd, static_cast<uid_t>(-1), model.group);  // the group alone, where allowed
  }
  if (::fchmod(fd, model.mode & 0777) != 0) return fromErrno("fchmod", errno);
  return Status::success();
}

Status refusedLink(const char* why) {
  return Status::failure(ErrorKind::linkRefused, "open", why);
}

// Checks what was opened, switches a device back to blocking I/O (a
// regular file never blocks, so it keeps the flag) and, when asked, empties
// a regular file.
Status finishOpen(int fd, OpenRules rules, bool created = false) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fromErrno("fstat", errno);
  bool fine = S_ISREG(info.st_mode) || (rules.allowDevice && S_ISCHR(info.st_mode));
  if (!fine) return Status::failure(ErrorKind::notRegularFile, "open", "not a regular file");
  if (!S_ISREG(info.st_mode)) {
    int current = ::fcntl(fd, F_GETFL);
    if (current < 0 || ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK) != 0) {
      return fromErrno("fcntl", errno);
    }
  }
  if (rules.truncate && !created && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
    return fromErrno("truncate", errno);
  }
  return Status::success();
}

// Opens through the symbolic link at `path`, which is followed only when it
// belongs to the running account or to the owner of the file it leads to;
// the link is looked at again after the open, so one swapped meanwhile is
// refused. A missing target is not created.
Status openThroughLink(const std::string& path, int flags, int& fd) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) return fromErrno("lstat", errno);
  if (!S_ISLNK(link.st_mode)) return refusedLink("the file changed while it was opened");
  fd = ::open(path.c_str(), (flags & ~(O_CREAT | O_EXCL)) | openBase);
  if (fd < 0) return fromErrno("open", errno);
  struct stat target {};
  struct stat again {};
  bool sameLink = ::fstat(fd, &target) == 0 && ::lstat(path.c_str(), &again) == 0 &&
                  identityOf(again) == identityOf(link) && S_ISLNK(again.st_mode);
  if (!sameLink) return refusedLink("the link changed while it was followed");
  if (link.st_uid != ::geteuid() && link.st_uid != target.st_uid) {
    return refusedLink("a symbolic link of another account to a file not its own");
  }
  return Status::success();
}

// Opens without blocking (a FIFO with no writer would otherwise hang the
// run), never follows a link that the link rule refuses, and never creates
// a file through a link. `created` tells whether this open made the file.
// The handle is set only on success; on failure nothing stays open.
Status openChecked(const std::string& path, int flags, OpenRules rules,
                   std::unique_ptr<PosixFile>& file, bool& created) {
  created = false;
  // The file usually exists: it is opened first and created only when missing.
  int fd = ::open(path.c_str(), (flags & ~O_CREAT) | O_NOFOLLOW | openBase);
  if (fd < 0 && errno == ENOENT && (flags & O_CREAT) != 0) {
    fd = ::open(path.c_str(), flags | O_EXCL | O_NOFOLLOW | openBase, 0666);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) {  // made meanwhile, perhaps as a link
      fd = ::open(path.c_str(), (flags & ~O_CREAT) | O_NOFOLLOW | openBase);
    }
  }
  if (fd < 0 && errno != ELOOP) return fromErrno("open", errno);
  std::unique_ptr<PosixFile> opened;
  if (fd < 0) {
    Status followed = openThroughLink(path, flags, fd);
    if (fd >= 0) opened = std::make_unique<PosixFile>(fd);
    if (!followed.ok()) return followed;
  } else {
    opened = std::make_unique<PosixFile>(fd);  // closes the descriptor on every failure
  }
  Status finished = finishOpen(fd, rules, created);
  if (!finished.ok()) {
    if (created) ::unlink(path.c_str());
    return finished;
  }
  file = std::move(opened);
  return Status::success();
}

// The directory part of `path` ("." when it has none) and its last part.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Follows the symbolic links at `path` to the name of the file itself.
Status finalName(const std::string& path, std::string& target) {
  std::string current = path;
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
    auto [directory, name] = splitPath(current);
    bool relative = link.empty() || link[0] != '/';
    current = relative && current.find('/') != std::string::npos ? directory + "/" + link : link;
  }
  return fromErrno("readlink", ELOOP);
}

// A file being replaced: the directory that holds it (opened once, so the
// file is never looked up by its path again), its name there, the file as
// it was opened for reading, and the new file beside it.
// Without an original, it creates a file that does not exist yet.
class PosixReplacement final : public Replacement {
 public:
  PosixReplacement(std::unique_ptr<PosixFile> directory, std::string name, std::string tempName,
                   std::unique_ptr<PosixFile> original, const struct stat& originalInfo,
                   bool throughLink)
      : directory_(std::move(directory)),
        name_(std::move(name)),
        tempName_(std::move(tempName)),
        original_(std::move(original)),
        originalInfo_(originalInfo),
        creating_(!original_),
        throughLink_(throughLink) {}

  // A new file that was not renamed into place is removed, when it is still ours.
  ~PosixReplacement() override {
    if (!tempMade_ || committed_) return;
    struct stat info {};
    int dir = directory_->descriptor();
    if (::fstatat(dir, tempName_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        identityOf(info) == temp_) {
      ::unlinkat(dir, tempName_.c_str(), 0);
    }
  }
  PosixReplacement(const PosixReplacement&) = delete;
  PosixReplacement& operator=(const PosixReplacement&) = delete;

  FileHandle takeOriginal() override { return std::move(original_); }
  bool reachedThroughLink() const override { return throughLink_; }

  Status createNew(FileHandle& file) override {
    Status writable = creating_ ? Status::success() : checkOriginalWritable();
    if (!writable.ok()) return writable;
    int fd = -1;
    Status made = createTemp(fd);
    if (!made.ok()) return made;
    auto fresh = std::make_unique<PosixFile>(fd);
    Status owned = creating_ ? Status::success() : takeOverOwnership(fd);
    if (!owned.ok()) return owned;
    file = std::move(fresh);
    return Status::success();
  }

  Status commit() override {
    int dir = directory_->descriptor();
    Status placed = creating_ ? linkIntoPlace() : renameIntoPlace();
    if (!placed.ok()) return placed;
    committed_ = true;
    if (::fsync(dir) != 0 && errno != EINVAL) return fromErrno("fsync directory", errno);
    return Status::success();
  }

 private:
  Status renameIntoPlace() {
    int dir = directory_->descriptor();
    Status same = checkStillNamed();
    if (!same.ok()) return same;
    if (::renameat(dir, tempName_.c_str(), dir, name_.c_str()) != 0) {
      return fromErrno("rename", errno);
    }
    return Status::success();
  }

  // A new file takes its name only when nothing (not even a link) has it.
  Status linkIntoPlace() {
    int dir = directory_->descriptor();
    if (::linkat(dir, tempName_.c_str(), dir, name_.c_str(), 0) != 0) {
      return fromErrno("link", errno);
    }
    if (::unlinkat(dir, tempName_.c_str(), 0) != 0) return fromErrno("remove", errno);
    return Status::success();
  }

  // The name still names the file that was read.
  Status checkStillNamed() {
    struct stat info {};
    if (::fstatat(directory_->descriptor(), name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return fromErrno("fstatat", errno);
    }
    if (identityOf(info) != identityOf(originalInfo_)) {
      return Status::failure(ErrorKind::accessDenied, "rename", "the file was replaced meanwhile");
    }
    return Status::success();
  }

  // Refuses to replace a file that this account may not write.
  Status checkOriginalWritable() {
    int fd = ::openat(directory_->descriptor(), name_.c_str(), O_WRONLY | O_NOFOLLOW | openBase);
    if (fd < 0) return fromErrno("open", errno);
    PosixFile probe(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fromErrno("fstat", errno);
    if (identityOf(info) != identityOf(originalInfo_)) {
      return Status::failure(ErrorKind::accessDenied, "open", "the file was replaced meanwhile");
    }
    return probe.close();
  }

  // Creates the new file, never through a link; a stale one (or a link of
  // that name) is removed first, a few times at most.
  Status createTemp(int& fd) {
    int dir = directory_->descriptor();
    for (int attempt = 0; attempt < 4; ++attempt) {
      fd = ::openat(dir, tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
      if (fd >= 0) {
        struct stat info {};
        if (::fstat(fd, &info) != 0) return fromErrno("fstat", errno);
        temp_ = identityOf(info);
        tempMade_ = true;
        return Status::success();
      }
      if (errno != EEXIST) return fromErrno("create", errno);
      if (::unlinkat(dir, tempName_.c_str(), 0) != 0 && errno != ENOENT) {
        return fromErrno("remove", errno);
      }
    }
    return Status::failure(ErrorKind::accessDenied, "create",
                           "the temporary file keeps coming back");
  }

  // The new file gets the old one's owner and group (the group alone when
  // this account may not give away the file) and its permission bits.
  Status takeOverOwnership(int fd) {
    if (::fchown(fd, originalInfo_.st_uid, originalInfo_.st_gid) != 0) {
      if (errno != EPERM) return fromErrno("fchown", errno);
      (void)::fchown(fd, static_cast<uid_t>(-1), originalInfo_.st_gid);  // kept where allowed
    }
    if (::fchmod(fd, originalInfo_.st_mode & 07777) != 0) return fromErrno("fchmod", errno);
    return Status::success();
  }

  std::unique_ptr<PosixFile> directory_;
  std::string name_;
  std::string tempName_;
  std::unique_ptr<PosixFile> original_;
  struct stat originalInfo_;
  bool creating_;
  bool throughLink_;
  Identity temp_;
  bool tempMade_ = false;
  bool committed_ = false;
};

// The board lock: the lock file and the directory that holds it, both
// locked, so that deleting the lock file cannot let two runs in at once.
class PosixLock final : public HeldLock {
 public:
  PosixLock(std::unique_ptr<PosixFile> file, std::unique_ptr<PosixFile> directory)
      : file_(std::move(file)), directory_(std::move(directory)) {}

  Status close() override {
    Status directory = directory_->close();
    Status file = file_->close();
    return file.ok() ? directory : file;
  }

 private:
  std::unique_ptr<PosixFile> file_;
  std::unique_ptr<PosixFile> directory_;
};

// Takes an exclusive flock on `fd`, polling until `deadline`.
Status flockBefore(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Status::success();
    int error = errno;
    if (error != EWOULDBLOCK && error != EINTR) return fromErrno("lock", error);
    if (std::chrono::steady_clock::now() >= deadline) {
      return Status::failure(ErrorKind::timedOut, "lock", "held by another run");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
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
    int fd = ::open(std::string(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
    if (fd < 0) return errno == EEXIST ? Status::success() : fromErrno("create", errno);
    return PosixFile(fd).close();
  }

  Status openForReplace(std::string_view path, std::string_view tempName,
                        std::unique_ptr<Replacement>& replacement) override {
    if (!usablePath(path) || !usablePath(tempName)) return badPath("open");
    std::unique_ptr<PosixFile> original;
    bool created = false;
    Status opened = openChecked(std::string(path), O_RDONLY, {}, original, created);
    if (!opened.ok()) return opened;
    std::string target;
    Status resolved = finalName(std::string(path), target);
    if (!resolved.ok()) return resolved;
    auto [directoryPath, name] = splitPath(target);
    int dir = ::open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return fromErrno("open directory", errno);
    auto directory = std::make_unique<PosixFile>(dir);
    struct stat opened_info {};
    struct stat named {};
    if (::fstat(original->descriptor(), &opened_info) != 0) return fromErrno("fstat", errno);
    if (::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
      return fromErrno("fstatat", errno);
    }
    if (identityOf(named) != identityOf(opened_info)) {
      return refusedLink("the file changed while it was opened");
    }
    replacement =
        std::make_unique<PosixReplacement>(std::move(directory), name, std::string(tempName),
                                           std::move(original), opened_info, target != path);
    return Status::success();
  }

  Status openForCreate(std::string_view path, std::string_view tempName,
                       std::unique_ptr<Replacement>& replacement) override {
    if (!usablePath(path) || !usablePath(tempName)) return badPath("create");
    auto [directoryPath, name] = splitPath(std::string(path));
    int dir = ::open(directoryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return fromErrno("open directory", errno);
    auto directory = std::make_unique<PosixFile>(dir);
    struct stat none {};
    replacement = std::make_unique<PosixReplacement>(std::move(directory), name,
                                                     std::string(tempName), nullptr, none, false);
    return Status::success();
  }

  Status modelNewFilesOn(std::string_view path) override {
    if (!usablePath(path)) return badPath("open");
    std::unique_ptr<PosixFile> opened;
    bool created = false;
    Status status = openChecked(std::string(path), O_RDONLY, {}, opened, created);
    if (!status.ok()) return status;
    struct stat info {};
    if (::fstat(opened->descriptor(), &info) != 0) return fromErrno("fstat", errno);
    model_ = {true, info.st_mode, info.st_uid, info.st_gid};
    return opened->close();
  }

  Status lockExclusive(std::string_view path, int timeoutMs, FileHandle& lock) override {
    if (!usablePath(path)) return badPath("lock");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_ptr<PosixFile> file;
    for (;;) {
      Status locked = lockNamedFile(std::string(path), deadline, file);
      if (!locked.ok()) return locked;
      if (file) break;  // still the file of that name; else it was replaced: lock the new one
      if (std::chrono::steady_clock::now() >= deadline) {
        return Status::failure(ErrorKind::timedOut, "lock", "the lock file keeps being replaced");
      }
    }
    int dir =
        ::open(splitPath(std::string(path)).first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return fromErrno("open directory", errno);
    auto directory = std::make_unique<PosixFile>(dir);
    Status locked = flockBefore(dir, deadline);
    if (!locked.ok()) return locked;
    lock = std::make_unique<PosixLock>(std::move(file), std::move(directory));
    return Status::success();
  }

  bool isDirectory(std::string_view path) override {
    struct stat info {};
    return usablePath(path) && ::stat(std::string(path).c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
  }

  bool pathFits(std::string_view path) override {
    if (path.size() >= PATH_MAX) return false;
    std::size_t start = 0;
    for (std::size_t slash; (slash = path.find('/', start)) != std::string_view::npos;
         start = slash + 1) {
      if (slash - start > NAME_MAX) return false;
    }
    return path.size() - start <= NAME_MAX;
  }

  bool changeDirectory(std::string_view path) override {
    return usablePath(path) && ::chdir(std::string(path).c_str()) == 0;
  }

  bool isLink(std::string_view path) override {
    struct stat info {};
    return usablePath(path) && ::lstat(std::string(path).c_str(), &info) == 0 &&
           S_ISLNK(info.st_mode);
  }

  std::optional<std::int64_t> ownerOf(std::string_view path) override {
    struct stat info {};
    if (!usablePath(path) || ::stat(std::string(path).c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::int64_t>(info.st_uid);
  }

  std::string accountName(std::int64_t account) override {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(static_cast<uid_t>(account), &entry, buffer.data(), buffer.size(), &found) ==
            0 &&
        found != nullptr) {
      return found->pw_name;
    }
    return "account " + std::to_string(account);
  }

  std::int64_t runningAccount() override { return static_cast<std::int64_t>(::geteuid()); }

  bool accountMay(std::string_view path, std::int64_t account, bool forWriting) override {
    struct stat info {};
    if (!usablePath(path) || ::stat(std::string(path).c_str(), &info) != 0) return false;
    auto uid = static_cast<uid_t>(account);
    if (uid == 0) return true;
    mode_t owner = forWriting ? S_IWUSR : S_IRUSR;
    mode_t group = forWriting ? S_IWGRP : S_IRGRP;
    mode_t others = forWriting ? S_IWOTH : S_IROTH;
    if (info.st_uid == uid) return (info.st_mode & owner) != 0;
    if (inGroup(uid, info.st_gid)) return (info.st_mode & group) != 0;
    return (info.st_mode & others) != 0;
  }

 private:
  // Whether the account (by its account entry) belongs to `group`.
  static bool inGroup(uid_t account, gid_t group) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(account, &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
      return false;
    }
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
      groups.resize(static_cast<std::size_t>(count));
      if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) return false;
    }
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
  }

  Status openHandle(const std::string& path, int flags, OpenRules rules, FileHandle& file) {
    std::unique_ptr<PosixFile> opened;
    bool created = false;
    Status status = openChecked(path, flags, rules, opened, created);
    if (!status.ok()) return status;
    if (created) {
      Status modelled = applyModel(opened->descriptor(), model_);
      if (!modelled.ok()) return modelled;
    }
    file = std::move(opened);
    return Status::success();
  }

  // Opens the lock file (read-only: a lock needs no write access; never
  // through a link) and locks it. `file` comes back empty when the name no
  // longer named the locked file by then (deleted or replaced meanwhile).
  Status lockNamedFile(const std::string& path, std::chrono::steady_clock::time_point deadline,
                       std::unique_ptr<PosixFile>& file) {
    file.reset();
    bool created = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | openBase);
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | openBase, 0666);
      created = fd >= 0;
      if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | openBase);
    }
    if (fd < 0) {
      return errno == ELOOP ? refusedLink("the lock file is a symbolic link")
                            : fromErrno("open", errno);
    }
    auto opened = std::make_unique<PosixFile>(fd);
    Status checked = finishOpen(fd, {});
    if (checked.ok() && created) checked = applyModel(fd, model_);
    if (checked.ok()) checked = flockBefore(fd, deadline);
    if (!checked.ok()) return checked;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0) return fromErrno("fstat", errno);
    if (::lstat(path.c_str(), &named) == 0 && identityOf(named) == identityOf(held)) {
      file = std::move(opened);
    }
    return Status::success();
  }

  NewFileModel model_;
};

// The locale's name for character classes, lower case ("" when none is set).
std::string localeName() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string text(value);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  return "";
}

bool localeIsUtf8() {
  std::string name = localeName();
  return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

// The character set a locale name gives after its dot ("de_DE.ISO-8859-1"),
// without its modifier ("@euro"); "" when it names none.
std::string charsetOf(const std::string& locale) {
  std::size_t dot = locale.find('.');
  if (dot == std::string::npos) return "";
  return locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
}

ScreenCharset localeCharset() {
  std::string charset = charsetOf(localeName());
  for (const char* name : {"utf-8", "utf8", ""}) {
    if (charset == name) return ScreenCharset::utf8;
  }
  for (const char* name : {"cp437", "ibm437", "437", "ibm-437"}) {
    if (charset == name) return ScreenCharset::codePage437;
  }
  for (const char* name : {"iso-8859-1", "iso8859-1", "iso88591", "latin1", "l1"}) {
    if (charset == name) return ScreenCharset::latin1;
  }
  return ScreenCharset::ascii;
}

bool terminalTakesEscapes() {
  const char* term = std::getenv("TERM");
  return term == nullptr || std::string_view(term) != "dumb";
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

// Whether this process may use the terminal on `fd` for input and settings
// (it is in the terminal's foreground process group). A run started in the
// background must not stop on SIGTTIN or SIGTTOU, so it leaves the terminal
// alone; its output is still written (SIGTTOU is ignored for that).
bool inForeground(int fd) {
  pid_t group = ::tcgetpgrp(fd);
  return group >= 0 && group == ::getpgrp();
}

class PosixTerminal final : public Terminal {
 public:
  bool stdoutIsTerminal() override { return ::isatty(STDOUT_FILENO) == 1; }
  bool stdinIsTerminal() override { return ::isatty(STDIN_FILENO) == 1; }
  bool drawsUtf8() override { return localeIsUtf8(); }
  ScreenCharset screenCharset() override { return localeCharset(); }
  bool takesEscapes() override { return terminalTakesEscapes(); }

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
    std::optional<int> column;
    if (inForeground(fd)) column = askColumn(fd, timeoutMs);
    ::close(fd);
    return column;
  }

  void pause(int milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

  void discardTypedKeys() override {
    if (inForeground(STDIN_FILENO)) ::tcflush(STDIN_FILENO, TCIFLUSH);
  }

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
    if (!inForeground(STDIN_FILENO)) return;  // a key could not be read without stopping
    RawMode raw(STDIN_FILENO);
    if (!raw.active()) return;
    while (readByteWithin(STDIN_FILENO, -1) < 0) {
      pollfd entry{STDIN_FILENO, POLLIN, 0};
      if (::poll(&entry, 1, 0) < 0 || (entry.revents & (POLLHUP | POLLERR))) return;
    }
  }

 private:
  // Sends the cursor-position request and parses "ESC [ row ; column R". An
  // answer that comes after `timeoutMs` is still read, for half as long
  // again, with echo still off, and dropped: it never reaches the terminal
  // or the next program's input.
  static std::optional<int> askColumn(int fd, int timeoutMs) {
    RawMode raw(fd);
    if (!raw.active()) return std::nullopt;
    writeAll(fd, "\x1b[6n");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto graceEnd = deadline + std::chrono::milliseconds(timeoutMs / 2);
    std::string answer;
    bool late = false;
    while (answer.size() < 32 && (answer.empty() || answer.back() != 'R')) {
      auto now = std::chrono::steady_clock::now();
      late = late || now >= deadline;
      if (now >= graceEnd) break;
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>((late ? graceEnd : deadline) - now);
      int byte = readByteWithin(fd, static_cast<int>(left.count()) + 1);
      if (byte >= 0) answer.push_back(static_cast<char>(byte));
    }
    std::size_t semicolon = answer.rfind(';');
    if (late || answer.size() < 6 || answer.back() != 'R' || semicolon == std::string::npos) {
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
    // The children get back the default handling of the signals the run
    // itself ignores.
    posix_spawnattr_t attributes;
    if (int error = ::posix_spawnattr_init(&attributes); error != 0) {
      return fromErrno("spawn", error);
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGXFSZ, SIGTTOU}) sigaddset(&defaults, signal);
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

// A write beyond the file size limit fails with EFBIG, a write failure like
// any other, instead of killing the run with SIGXFSZ.
std::unique_ptr<FileSystem> makeFileSystem() {
  ::signal(SIGXFSZ, SIG_IGN);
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
  ::signal(SIGTTOU, SIG_IGN);
  return std::make_unique<PosixTerminal>();
}

// A parent that ignores SIGCHLD would make the children's ends unobservable
// (waiting would fail with ECHILD): the default handling is put back.
std::unique_ptr<ProcessRunner> makeProcessRunner() {
  ::signal(SIGCHLD, SIG_DFL);
  return std::make_unique<PosixProcessRunner>();
}

SystemConventions systemConventions() {
  return posixConventions;
}

void writeEmergency(std::string_view bytes) noexcept {
  writeAll(STDOUT_FILENO, bytes);
}

}  // namespace mossbell::platform
