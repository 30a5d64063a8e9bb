// The POSIX side of the platform layer: files, terminal, accounts and locks
// on Linux and other POSIX systems (child processes: process_posix.cpp).
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/console_sequences.h"
#include "platform/held_lock.h"
#include "platform/owner_rule.h"
#include "platform/platform.h"
#include "platform/status_posix.h"

namespace mossbell::platform {
namespace {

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

  // The descriptor, for operations the interface does not name (locks).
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

  // SEEK_DATA: ENXIO means no data at or after `offset` (a trailing hole,
  // or the end); EINVAL a file system that keeps no holes.
  Status nextData(std::int64_t offset, std::int64_t& dataOffset) override {
    dataOffset = offset;
    if (fd_ < 0) return closedFile("seek");
    off_t found = ::lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
    if (found >= 0) {
      dataOffset = std::max(offset, static_cast<std::int64_t>(found));
      return Status::success();
    }
    if (errno == EINVAL) return Status::success();
    if (errno != ENXIO) return fromErrno("seek", errno);
    std::int64_t end = 0;
    Status sized = size(end);
    if (sized.ok()) dataOffset = std::max(offset, end);
    return sized;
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

// Shares a file just created without a model (so with the umask's bits)
// with the group of its directory `directory` (a descriptor, or AT_FDCWD), when that group may
// write the directory, setgid or not: the file takes the group (where this account may give it)
// and, once it has it, group read and write, so that every account of the group can use it at once.
// Elsewhere the file is left as the umask made it.
Status shareWithDirectoryGroup(int fd, int directory) {
  struct stat place {};
  if (::fstatat(directory, ".", &place, 0) != 0) return fromErrno("fstat directory", errno);
  if ((place.st_mode & S_IWGRP) == 0) return Status::success();
  // Refused (not a member of the group), the file keeps the account's own.
  [[maybe_unused]] int groupGiven = ::fchown(fd, static_cast<uid_t>(-1), place.st_gid);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fromErrno("fstat", errno);
  if (info.st_gid != place.st_gid) return Status::success();
  if (::fchmod(fd, (info.st_mode & 07777) | S_IRGRP | S_IWGRP) != 0) {
    return fromErrno("fchmod", errno);
  }
  return Status::success();
}

// Gives a file this run has just created in `directory` the model's owner
// and group (as far as the system lets this account give them: root gives
// both, another account at most the group) and permission bits; without a
// model, the directory's group as shareWithDirectoryGroup says.
Status applyModel(int fd, const NewFileModel& model, int directory) {
  if (!model.known) return shareWithDirectoryGroup(fd, directory);
  if (::fchown(fd, model.owner, model.group) != 0) {
    if (errno != EPERM) return fromErrno("fchown", errno);
    // The group alone, where allowed; refused, the file keeps the account's own.
    [[maybe_unused]] int groupGiven = ::fchown(fd, static_cast<uid_t>(-1), model.group);
  }
  if (::fchmod(fd, model.mode & 0777) != 0) return fromErrno("fchmod", errno);
  return Status::success();
}

Status refusedLink(const char* why) {
  return Status::failure(ErrorKind::linkRefused, "open", why);
}

// Checks what was opened (`info`, its fstat), switches a device back to
// blocking I/O (a regular file never blocks, so it keeps the flag) and,
// when asked, empties a regular file.
Status finishOpen(int fd, const struct stat& info, OpenRules rules, bool created = false) {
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

// A descriptor owned by one holder; the default names the current
// directory (AT_FDCWD) and is never closed.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, AT_FDCWD)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, AT_FDCWD);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  int release() { return std::exchange(fd_, AT_FDCWD); }

 private:
  int fd_ = AT_FDCWD;
};

// How many symbolic links one path may pass through, as the kernel allows.
constexpr int maxLinkHops = 40;
constexpr int pathOnly = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// A path's place once its directory parts are resolved: the directory that
// holds its last part (by descriptor) and that part's name there.
struct Place {
  Descriptor directory;
  std::string name;
  bool throughLink = false;  // a link at the last part was followed to get here
};

// Who judges the links met: the running account, and the board's owner
// (whose hard links may be opened).
struct Judge {
  uid_t self = 0;
  uid_t boardOwner = 0;
};

bool memberOf(uid_t account, gid_t group);

// The owner rule (platform/owner_rule.h), judged on what an open returned
// (`info`) in the directory `holder` that holds the name it was opened by.
bool plantedByAnother(const struct stat& info, const struct stat& holder, const Judge& judge) {
  OwnerRuleFacts facts{info.st_uid, info.st_gid, holder.st_uid, holder.st_gid,
                       static_cast<std::uint32_t>(holder.st_mode & 07777)};
  return ownerRuleRefuses(facts, judge.self, [](std::int64_t account, std::int64_t group) {
    return memberOf(static_cast<uid_t>(account), static_cast<gid_t>(group));
  });
}

// The link rule: a symbolic link is followed only when it belongs to the
// running account or to the owner of what it points to.
bool mayFollow(const struct stat& link, const struct stat& target, const Judge& judge) {
  return link.st_uid == judge.self || link.st_uid == target.st_uid;
}

// A file of several names is refused when it is neither the running
// account's nor the board owner's (the other name may be another account's
// way to a file it cannot reach itself), and in a directory that other
// accounts may write, whoever owns it (anyone there could have made the
// name). `holder` is the directory that holds the name it was opened by.
bool foreignHardLink(const struct stat& info, const struct stat& holder, const Judge& judge) {
  if (!S_ISREG(info.st_mode) || info.st_nlink <= 1) return false;
  if (info.st_uid != judge.self && info.st_uid != judge.boardOwner) return true;
  return othersMayWriteDirectory(static_cast<std::uint32_t>(holder.st_mode & 07777));
}

// The rules for who a file opened in `directory` may belong to (its names
// and its owner), judged on its fstat `info`; success when it may be used.
Status judgeOwnership(const struct stat& info, int directory, const Judge& judge,
                      const char* plantedWhy) {
  struct stat holder {};
  if (::fstatat(directory, ".", &holder, 0) != 0) {
    return refusedLink("the directory that holds the file cannot be looked at");
  }
  if (foreignHardLink(info, holder, judge)) {
    return refusedLink("a hard link of a file that is not the board's");
  }
  if (plantedByAnother(info, holder, judge)) return refusedLink(plantedWhy);
  return Status::success();
}

Status readLinkText(int linkFd, std::string& text) {
  std::vector<char> buffer(static_cast<std::size_t>(PATH_MAX) + 1);
  ssize_t n = ::readlinkat(linkFd, "", buffer.data(), buffer.size() - 1);
  if (n < 0) return fromErrno("readlink", errno);
  text.assign(buffer.data(), static_cast<std::size_t>(n));
  return Status::success();
}

// A second descriptor of `base` (the current directory stays AT_FDCWD).
Status copyOf(int base, Descriptor& copy) {
  if (base == AT_FDCWD) {
    copy = Descriptor();
    return Status::success();
  }
  int fd = ::fcntl(base, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fromErrno("dup", errno);
  copy = Descriptor(fd);
  return Status::success();
}

Status walkDirectories(int base, std::string_view path, int& hops, const Judge& judge,
                       Place& place);

// Replaces `directory` by the directory that `part` names in it, following
// each symbolic link met only when the link rule allows it.
Status stepInto(Descriptor& directory, std::string part, int& hops, const Judge& judge) {
  std::optional<Identity> judged;  // what the last link followed was judged to point to
  for (;;) {
    Descriptor next(::openat(directory.get(), part.c_str(), pathOnly));
    if (next.get() < 0) return fromErrno("open directory", errno);
    struct stat info {};
    if (::fstat(next.get(), &info) != 0) return fromErrno("fstat", errno);
    if (judged && identityOf(info) != *judged) {
      return refusedLink("the link changed while it was followed");
    }
    if (S_ISDIR(info.st_mode)) {
      directory = std::move(next);
      return Status::success();
    }
    if (!S_ISLNK(info.st_mode)) return fromErrno("open directory", ENOTDIR);
    if (++hops > maxLinkHops) return fromErrno("open directory", ELOOP);
    std::string text;
    Status read = readLinkText(next.get(), text);
    if (!read.ok()) return read;
    Place target;
    Status walked = walkDirectories(directory.get(), text, hops, judge, target);
    if (!walked.ok()) return walked;
    struct stat pointed {};
    if (::fstatat(target.directory.get(), target.name.c_str(), &pointed, AT_SYMLINK_NOFOLLOW) !=
        0) {
      return fromErrno("open directory", errno);
    }
    if (!mayFollow(info, pointed, judge)) {
      return refusedLink("a symbolic link of another account to a directory not its own");
    }
    judged = identityOf(pointed);
    directory = std::move(target.directory);
    part = std::move(target.name);
  }
}

// Resolves every directory part of `path` (relative to `base`), one part at
// a time from descriptors, judging every link met; leaves the directory that
// holds the last part and that part's name ("." for a path ending in "/").
Status walkDirectories(int base, std::string_view path, int& hops, const Judge& judge,
                       Place& place) {
  if (path.empty()) return fromErrno("open", ENOENT);
  Descriptor directory;
  if (path.front() == '/') {
    directory = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) return fromErrno("open directory", errno);
  } else {
    Status copied = copyOf(base, directory);
    if (!copied.ok()) return copied;
  }
  std::vector<std::string> parts;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  std::string last = ".";
  if (!parts.empty() && path.back() != '/') {
    last = std::move(parts.back());
    parts.pop_back();
  }
  for (std::string& part : parts) {
    Status stepped = stepInto(directory, std::move(part), hops, judge);
    if (!stepped.ok()) return stepped;
  }
  place = {std::move(directory), std::move(last), false};
  return Status::success();
}

// Moves `place` on from the symbolic link it names to what the link points
// to, when the link rule allows it; `target` is then what was judged.
Status followLink(Place& place, int& hops, const Judge& judge, struct stat& target) {
  Descriptor link(::openat(place.directory.get(), place.name.c_str(), pathOnly));
  if (link.get() < 0) return fromErrno("open", errno);
  struct stat info {};
  if (::fstat(link.get(), &info) != 0) return fromErrno("fstat", errno);
  if (!S_ISLNK(info.st_mode)) return refusedLink("the file changed while it was opened");
  if (++hops > maxLinkHops) return fromErrno("open", ELOOP);
  std::string text;
  Status read = readLinkText(link.get(), text);
  if (!read.ok()) return read;
  Place next;
  Status walked = walkDirectories(place.directory.get(), text, hops, judge, next);
  if (!walked.ok()) return walked;
  if (::fstatat(next.directory.get(), next.name.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
    return fromErrno("open", errno);
  }
  if (!mayFollow(info, target, judge)) {
    return refusedLink("a symbolic link of another account to a file not its own");
  }
  next.throughLink = place.throughLink;
  place = std::move(next);
  return Status::success();
}

// Opens the last part of `place` with `flags` (plus O_NOFOLLOW), creating it
// (with O_EXCL) only where nothing has its name, no link either. A link is
// followed by the rule, hop by hop, and never created through; `place` ends
// as the file's own directory and name. `created` tells whether this open
// made the file, `info` is the fstat of what it opened. On failure nothing
// stays open.
Status openAtPlace(Place& place, int flags, const Judge& judge, int& hops, Descriptor& fd,
                   bool& created, struct stat& info) {
  created = false;
  std::optional<Identity> judged;
  for (;;) {
    const char* name = place.name.c_str();
    int dir = place.directory.get();
    // The file usually exists: it is opened first, and created only when
    // missing (made meanwhile, perhaps as a link, it is opened again).
    fd = Descriptor(::openat(dir, name, (flags & ~O_CREAT) | O_NOFOLLOW | openBase));
    if (fd.get() < 0 && errno == ENOENT && (flags & O_CREAT) != 0) {
      fd = Descriptor(::openat(dir, name, flags | O_EXCL | O_NOFOLLOW | openBase, 0666));
      created = fd.get() >= 0;
      if (fd.get() < 0 && errno == EEXIST) {
        fd = Descriptor(::openat(dir, name, (flags & ~O_CREAT) | O_NOFOLLOW | openBase));
      }
    }
    if (fd.get() >= 0) break;
    if (errno != ELOOP) return fromErrno("open", errno);
    struct stat target {};
    Status followed = followLink(place, hops, judge, target);
    if (!followed.ok()) return followed;
    judged = identityOf(target);
    place.throughLink = true;
    flags &= ~O_CREAT;  // never through a link
  }
  if (::fstat(fd.get(), &info) != 0) return fromErrno("fstat", errno);
  if (judged && identityOf(info) != *judged) {
    return refusedLink("the link changed while it was followed");
  }
  return judgeOwnership(info, place.directory.get(), judge,
                        "a file of another account in a directory others may write");
}

// Resolves `path` and opens it as openAtPlace does.
Status openResolved(const std::string& path, int flags, const Judge& judge, Place& place,
                    Descriptor& fd, bool& created, struct stat& info) {
  int hops = 0;
  Status walked = walkDirectories(AT_FDCWD, path, hops, judge, place);
  if (!walked.ok()) return walked;
  return openAtPlace(place, flags, judge, hops, fd, created, info);
}

// Opens without blocking (a FIFO with no writer would otherwise hang the
// run), follows only the links the link rule allows in every part of the
// path, and never creates a file through a link. `created` tells whether
// this open made the file. The handle is set only on success; on failure
// nothing stays open, and a file this open made is removed again.
Status openChecked(const std::string& path, int flags, OpenRules rules, const Judge& judge,
                   std::unique_ptr<PosixFile>& file, bool& created, Place* where = nullptr) {
  Place place;
  Descriptor fd;
  struct stat info {};
  Status opened = openResolved(path, flags, judge, place, fd, created, info);
  if (!opened.ok()) return opened;
  auto handle = std::make_unique<PosixFile>(fd.release());
  Status finished = finishOpen(handle->descriptor(), info, rules, created);
  if (!finished.ok()) {
    if (created) ::unlinkat(place.directory.get(), place.name.c_str(), 0);
    return finished;
  }
  file = std::move(handle);
  if (where != nullptr) *where = std::move(place);
  return Status::success();
}

// A real (not path-only) descriptor of the directory `place` is in, for
// fsync.
Status openDirectoryOf(const Place& place, std::unique_ptr<PosixFile>& directory) {
  int fd = ::openat(place.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fromErrno("open directory", errno);
  directory = std::make_unique<PosixFile>(fd);
  return Status::success();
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
    Status owned =
        creating_ ? shareWithDirectoryGroup(fd, directory_->descriptor()) : takeOverOwnership(fd);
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
    if (same.ok()) same = checkNamesOurs(tempName_);
    if (!same.ok()) return same;
    if (::renameat(dir, tempName_.c_str(), dir, name_.c_str()) != 0) {
      return fromErrno("rename", errno);
    }
    return checkNamesOurs(name_);
  }

  // A new file takes its name only when nothing (not even a link) has it.
  Status linkIntoPlace() {
    int dir = directory_->descriptor();
    Status ours = checkNamesOurs(tempName_);
    if (!ours.ok()) return ours;
    if (::linkat(dir, tempName_.c_str(), dir, name_.c_str(), 0) != 0) {
      return fromErrno("link", errno);
    }
    if (::unlinkat(dir, tempName_.c_str(), 0) != 0) return fromErrno("remove", errno);
    return checkNamesOurs(name_);
  }

  // `name` names the new file this replacement wrote: another account that
  // may write the directory can swap a file of its own in at any moment,
  // and a replacement that did not leave its file never reports success.
  Status checkNamesOurs(const std::string& name) {
    struct stat info {};
    if (::fstatat(directory_->descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return fromErrno("fstatat", errno);
    }
    if (identityOf(info) != temp_) {
      return Status::failure(ErrorKind::accessDenied, "rename",
                             "another file took the new file's name");
    }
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
  // that name) is removed first, a few times at most. A file that replaces
  // another starts private and takes the old one's bits; a file that did
  // not exist gets the umask's.
  Status createTemp(int& fd) {
    int dir = directory_->descriptor();
    mode_t bits = creating_ ? 0666 : 0600;
    for (int attempt = 0; attempt < 4; ++attempt) {
      fd = ::openat(dir, tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    bits);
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
      // The group alone, kept where allowed; refused, the account's own.
      [[maybe_unused]] int groupKept = ::fchown(fd, static_cast<uid_t>(-1), originalInfo_.st_gid);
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

// The board lock: a write lock on the lock file and, where it could be
// had, on the guarded data file, so that deleting the lock file's name
// cannot let two runs in at once. Nothing on the directory: any account
// that may read a directory could lock it.
class PosixLock final : public HeldLock {
 public:
  PosixLock(std::unique_ptr<PosixFile> file, std::unique_ptr<PosixFile> guard)
      : file_(std::move(file)), guard_(std::move(guard)) {}

  Status close() override {
    Status guard = guard_ ? guard_->close() : Status::success();
    Status file = file_->close();
    return file.ok() ? guard : file;
  }

 private:
  std::unique_ptr<PosixFile> file_;
  std::unique_ptr<PosixFile> guard_;  // none when the data file could not be locked
};

// Whether `name` in `directory` still names the file whose fstat is `held`
// (not deleted or replaced since it was opened).
bool stillNames(int directory, const char* name, const struct stat& held) {
  struct stat named {};
  return ::fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         identityOf(named) == identityOf(held);
}

// A write lock on the whole of a file, to take or to ask about.
struct flock wholeFileWriteLock() {
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  return range;
}

// What holds the file `fd` (open for writing) against a write lock:
// F_WRLCK for a run (runs take only write locks), F_RDLCK for an account
// that may only read it, F_UNLCK when nothing does any more.
short heldAs(int fd) {
  struct flock range = wholeFileWriteLock();
  if (::fcntl(fd, F_OFD_GETLK, &range) != 0) return F_WRLCK;
  return range.l_type;
}

// Takes a write lock on the whole of `fd` (open for writing), polling until
// `deadline`; `taken` tells whether it was. The lock belongs to the open
// file, as a flock does. With `readersHoldNobody`, a read lock held
// elsewhere (all that an account that may only read the file can take)
// ends the wait at once with `taken` false: the caller goes on without it.
Status writeLockBefore(int fd, std::chrono::steady_clock::time_point deadline,
                       bool readersHoldNobody, bool& taken) {
  taken = false;
  for (;;) {
    struct flock range = wholeFileWriteLock();
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0) {
      taken = true;
      return Status::success();
    }
    int error = errno;
    if (error != EAGAIN && error != EACCES && error != EINTR) return fromErrno("lock", error);
    int holder = readersHoldNobody ? heldAs(fd) : F_WRLCK;
    if (holder == F_RDLCK) return Status::success();
    if (holder == F_UNLCK) continue;  // let go meanwhile: try again at once
    if (std::chrono::steady_clock::now() >= deadline) {
      return Status::failure(ErrorKind::timedOut, "lock", "held by another run");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// An account's entry in the account database: its name and own group;
// nothing when the system has none for it.
struct AccountEntry {
  std::string name;
  gid_t group = 0;
};

std::optional<AccountEntry> entryOf(uid_t account) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(account, &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr) {
    return std::nullopt;
  }
  return AccountEntry{found->pw_name, found->pw_gid};
}

// The groups the system lists for the account `name`, `own` first; nothing
// when the list cannot be had (the database keeps growing it, say).
std::optional<std::vector<gid_t>> listedGroupsOf(const char* name, gid_t own) {
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  for (int attempt = 0; attempt < 4; ++attempt) {
    int room = count;
    if (::getgrouplist(name, own, groups.data(), &count) >= 0) {
      groups.resize(static_cast<std::size_t>(count));
      return groups;
    }
    if (count <= room) return std::nullopt;  // failed without asking for more room
    groups.resize(static_cast<std::size_t>(count));
  }
  return std::nullopt;
}

// The groups as listedGroupsOf gives them, or `own` alone, for advice only.
std::vector<gid_t> groupsOf(const char* name, gid_t own) {
  return listedGroupsOf(name, own).value_or(std::vector<gid_t>{own});
}

// Whether the account database lists `account` as a member of `group` (its
// own group or another); false for an account without an entry.
bool memberOf(uid_t account, gid_t group) {
  std::optional<AccountEntry> entry = entryOf(account);
  if (!entry) return false;  // the list holds the account's own group too
  std::optional<std::vector<gid_t>> groups = listedGroupsOf(entry->name.c_str(), entry->group);
  return groups && std::find(groups->begin(), groups->end(), group) != groups->end();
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
    Place place;
    int hops = 0;
    Status walked = walkDirectories(AT_FDCWD, std::string(path), hops, judge(), place);
    if (!walked.ok()) return walked;
    Descriptor fd(::openat(place.directory.get(), place.name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0) return errno == EEXIST ? Status::success() : fromErrno("create", errno);
    Status modelled = applyModel(fd.get(), model_, place.directory.get());
    if (!modelled.ok()) return modelled;
    return PosixFile(fd.release()).close();
  }

  Status openForReplace(std::string_view path, std::string_view tempName,
                        std::unique_ptr<Replacement>& replacement) override {
    if (!usablePath(path) || !usablePath(tempName)) return badPath("open");
    std::unique_ptr<PosixFile> original;
    bool created = false;
    Place place;
    Status opened =
        openChecked(std::string(path), O_RDONLY, {}, judge(), original, created, &place);
    if (!opened.ok()) return opened;
    std::unique_ptr<PosixFile> directory;
    Status reached = openDirectoryOf(place, directory);
    if (!reached.ok()) return reached;
    struct stat openedInfo {};
    struct stat named {};
    if (::fstat(original->descriptor(), &openedInfo) != 0) return fromErrno("fstat", errno);
    if (::fstatat(directory->descriptor(), place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
      return fromErrno("fstatat", errno);
    }
    if (identityOf(named) != identityOf(openedInfo)) {
      return refusedLink("the file changed while it was opened");
    }
    replacement =
        std::make_unique<PosixReplacement>(std::move(directory), place.name, std::string(tempName),
                                           std::move(original), openedInfo, place.throughLink);
    return Status::success();
  }

  Status openForCreate(std::string_view path, std::string_view tempName,
                       std::unique_ptr<Replacement>& replacement) override {
    if (!usablePath(path) || !usablePath(tempName)) return badPath("create");
    Place place;
    int hops = 0;
    Status walked = walkDirectories(AT_FDCWD, std::string(path), hops, judge(), place);
    if (!walked.ok()) return walked;
    std::unique_ptr<PosixFile> directory;
    Status reached = openDirectoryOf(place, directory);
    if (!reached.ok()) return reached;
    struct stat none {};
    replacement = std::make_unique<PosixReplacement>(std::move(directory), place.name,
                                                     std::string(tempName), nullptr, none, false);
    return Status::success();
  }

  Status modelNewFilesOn(std::string_view path) override {
    if (!usablePath(path)) return badPath("open");
    std::unique_ptr<PosixFile> opened;
    bool created = false;
    Status status = openChecked(std::string(path), O_RDONLY, {}, judge(), opened, created);
    if (!status.ok()) return status;
    struct stat info {};
    if (::fstat(opened->descriptor(), &info) != 0) return fromErrno("fstat", errno);
    model_ = {true, info.st_mode, info.st_uid, info.st_gid};
    return opened->close();
  }

  Status lockExclusive(std::string_view path, std::string_view guarded, int timeoutMs,
                       FileHandle& lock) override {
    if (!usablePath(path)) return badPath("lock");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Place place;
    int hops = 0;
    Status walked = walkDirectories(AT_FDCWD, std::string(path), hops, judge(), place);
    if (!walked.ok()) return walked;
    std::unique_ptr<PosixFile> file;
    for (;;) {
      Status locked = lockNamedFile(place, deadline, file);
      if (!locked.ok()) return locked;
      if (file) break;  // still the file of that name; else it was replaced: lock the new one
      if (std::chrono::steady_clock::now() >= deadline) {
        return Status::failure(ErrorKind::timedOut, "lock", "the lock file keeps being replaced");
      }
    }
    std::unique_ptr<PosixFile> guard;
    if (usablePath(guarded)) {
      Status held = lockGuarded(std::string(guarded), deadline, guard);
      if (!held.ok()) return held;
    }
    lock = std::make_unique<PosixLock>(std::move(file), std::move(guard));
    return Status::success();
  }

 private:
  Status openHandle(const std::string& path, int flags, OpenRules rules, FileHandle& file) {
    std::unique_ptr<PosixFile> opened;
    bool created = false;
    Place place;
    Status status = openChecked(path, flags, rules, judge(), opened, created, &place);
    if (!status.ok()) return status;
    if (created) {
      Status modelled = applyModel(opened->descriptor(), model_, place.directory.get());
      if (!modelled.ok()) return modelled;
    }
    file = std::move(opened);
    return Status::success();
  }

  // Opens the lock file for reading and writing (never through a link, never
  // another account's hard link) and takes a write lock on it, which only an
  // account that may write the file can take; a new lock file gets the
  // model's bits without any for others, so no outsider can hold even a
  // read lock that would block it. `file` comes back empty when the name no
  // longer named the locked file by then (deleted or replaced meanwhile).
  Status lockNamedFile(const Place& place, std::chrono::steady_clock::time_point deadline,
                       std::unique_ptr<PosixFile>& file) {
    file.reset();
    int dir = place.directory.get();
    const char* name = place.name.c_str();
    bool created = false;
    int fd = ::openat(dir, name, O_RDWR | O_NOFOLLOW | openBase);
    if (fd < 0 && errno == ENOENT) {
      fd = ::openat(dir, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | openBase, 0660);
      created = fd >= 0;
      if (fd < 0 && errno == EEXIST) fd = ::openat(dir, name, O_RDWR | O_NOFOLLOW | openBase);
    }
    if (fd < 0) {
      return errno == ELOOP ? refusedLink("the lock file is a symbolic link")
                            : fromErrno("open", errno);
    }
    auto opened = std::make_unique<PosixFile>(fd);
    struct stat held {};
    Status checked = ::fstat(fd, &held) == 0 ? finishOpen(fd, held, {}) : fromErrno("fstat", errno);
    if (checked.ok()) {
      checked = judgeOwnership(held, dir, judge(),
                               "a lock file of another account in a directory others may write");
    }
    if (checked.ok() && created) checked = applyModel(fd, lockModel(), dir);
    if (checked.ok() && !created) checked = narrowLockFile(fd, held);
    bool taken = false;
    if (checked.ok()) checked = writeLockBefore(fd, deadline, false, taken);
    if (!checked.ok()) return checked;
    if (stillNames(dir, name, held)) file = std::move(opened);
    return Status::success();
  }

  // Write-locks the data file at `path` as it is named when the lock is
  // granted (one replaced meanwhile is locked again by its new name), so a
  // run that holds it keeps the next one out even when the lock file lost
  // its name. A file this account may not open for writing, or would not
  // use (a link, another account's, a device), is left without one: the
  // stage that uses it reports it. `guard` stays empty then.
  Status lockGuarded(const std::string& path, std::chrono::steady_clock::time_point deadline,
                     std::unique_ptr<PosixFile>& guard) {
    guard.reset();
    for (int attempt = 0; attempt < 8; ++attempt) {
      std::unique_ptr<PosixFile> file;
      bool created = false;
      Place place;
      if (!openChecked(path, O_RDWR, {}, judge(), file, created, &place).ok()) {
        return Status::success();
      }
      bool taken = false;
      Status locked = writeLockBefore(file->descriptor(), deadline, true, taken);
      if (!locked.ok() || !taken) return locked;
      struct stat held {};
      if (::fstat(file->descriptor(), &held) != 0) return fromErrno("fstat", errno);
      if (stillNames(place.directory.get(), place.name.c_str(), held)) {
        guard = std::move(file);
        return Status::success();
      }
    }
    return Status::success();  // replaced again and again: the lock file alone
  }

  // A lock file this account owns loses any permission for others, so that
  // no outsider can open it to hold even a read lock that would block runs.
  static Status narrowLockFile(int fd, const struct stat& held) {
    if (held.st_uid != ::geteuid() || (held.st_mode & S_IRWXO) == 0) return Status::success();
    if (::fchmod(fd, held.st_mode & 07770) != 0) return fromErrno("fchmod", errno);
    return Status::success();
  }

  // The history's model without any permission for others.
  NewFileModel lockModel() const {
    NewFileModel model = model_;
    model.mode &= ~static_cast<mode_t>(S_IRWXO);
    return model;
  }

  // The running account and the board's owner (the current directory's,
  // looked at for each operation), as the link rules need them.
  static Judge judge() {
    struct stat info {};
    uid_t self = ::geteuid();
    return {self, ::stat(".", &info) == 0 ? info.st_uid : self};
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
  bool colourRefused() override {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && *value != '\0';
  }

  int width() override {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 0;
  }

  void writeOut(std::string_view bytes) override {
    int error = writeAll(STDOUT_FILENO, bytes);
    if (error != 0 && output_.ok()) output_ = fromErrno("write", error);
  }
  Status outputStatus() override { return output_; }

  void clearControllingTerminal() override {
    int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;  // no controlling terminal: nothing to clear
    std::string reset(sequenceOf(ScreenCommand::colour));
    writeAll(fd, reset + std::string(sequenceOf(ScreenCommand::clear)) +
                     std::string(sequenceOf(ScreenCommand::home)));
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

  Status output_;  // the first refusal of standard output
};

// The account rule's view of this process: numeric accounts, switched with
// setgroups, setresgid and setresuid (the groups before the user id, while
// the process may still set them).
class PosixAccounts final : public Accounts {
 public:
  bool runsAsSuperuser() override { return ::geteuid() == 0; }

  Status factsOf(std::string_view name, FileFacts& facts) override {
    if (!usablePath(name)) return badPath("stat");
    struct stat info {};
    if (::fstatat(AT_FDCWD, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return fromErrno("stat", errno);
    }
    facts = {static_cast<std::int64_t>(info.st_uid),
             static_cast<std::int64_t>(info.st_gid),
             static_cast<std::uint32_t>(info.st_mode & 07777),
             static_cast<std::int64_t>(info.st_nlink),
             S_ISDIR(info.st_mode),
             S_ISREG(info.st_mode)};
    return Status::success();
  }

  bool isListed(std::int64_t account) override {
    return entryOf(static_cast<uid_t>(account)).has_value();
  }

  // More groups than the system allows fail setgroups (EINVAL): the switch
  // is refused, never made with some of them.
  Status becomeAccount(std::int64_t account) override {
    auto uid = static_cast<uid_t>(account);
    std::optional<AccountEntry> entry = entryOf(uid);
    if (!entry) {
      return Status::failure(
          ErrorKind::notFound, "getpwuid",
          "the account database has no entry for account " + std::to_string(account));
    }
    gid_t gid = entry->group;
    std::optional<std::vector<gid_t>> groups = listedGroupsOf(entry->name.c_str(), gid);
    if (!groups) {
      return Status::failure(
          ErrorKind::other, "getgrouplist",
          "the groups of account " + std::to_string(account) + " cannot be listed");
    }
    if (::setgroups(groups->size(), groups->data()) != 0) return fromErrno("setgroups", errno);
    if (::setresgid(gid, gid, gid) != 0) return fromErrno("setresgid", errno);
    if (::setresuid(uid, uid, uid) != 0) return fromErrno("setresuid", errno);
    uid_t real = 0;
    uid_t effective = 0;
    uid_t saved = 0;
    if (::getresuid(&real, &effective, &saved) != 0 || real != uid || effective != uid ||
        saved != uid) {
      return Status::failure(ErrorKind::accessDenied, "setresuid", "the account did not change");
    }
    gid_t realGroup = 0;
    gid_t effectiveGroup = 0;
    gid_t savedGroup = 0;
    if (::getresgid(&realGroup, &effectiveGroup, &savedGroup) != 0 || realGroup != gid ||
        effectiveGroup != gid || savedGroup != gid) {
      return Status::failure(ErrorKind::accessDenied, "setresgid", "the group did not change");
    }
    return Status::success();
  }
};

// The installer's questions about the board, answered from the file's
// status (stat, or lstat for the link itself) and the account database.
class PosixBoardInspection final : public BoardInspection {
 public:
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

  bool isLink(std::string_view path) override {
    struct stat info {};
    return usablePath(path) && ::lstat(std::string(path).c_str(), &info) == 0 &&
           S_ISLNK(info.st_mode);
  }

  bool sameFile(std::string_view a, std::string_view b) override {
    struct stat first {};
    struct stat second {};
    return usablePath(a) && usablePath(b) && ::stat(std::string(a).c_str(), &first) == 0 &&
           ::stat(std::string(b).c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
  }

  std::optional<std::int64_t> ownerOf(std::string_view path) override {
    struct stat info {};
    if (!usablePath(path) || ::stat(std::string(path).c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::int64_t>(info.st_uid);
  }

  std::string accountName(std::int64_t account) override {
    std::optional<AccountEntry> entry = entryOf(static_cast<uid_t>(account));
    return entry ? entry->name : "account " + std::to_string(account);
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

  std::optional<std::string> accountNamed(std::int64_t account) override {
    std::optional<AccountEntry> entry = entryOf(static_cast<uid_t>(account));
    if (!entry) return std::nullopt;
    return entry->name;
  }

  std::optional<std::string> groupNamed(std::int64_t group) override {
    struct group entry {};
    struct group* found = nullptr;
    std::vector<char> buffer(65536);
    if (::getgrgid_r(static_cast<gid_t>(group), &entry, buffer.data(), buffer.size(), &found) !=
            0 ||
        found == nullptr) {
      return std::nullopt;
    }
    return std::string(found->gr_name);
  }

  std::optional<std::int64_t> accountNumber(std::string_view name) override {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwnam_r(std::string(name).c_str(), &entry, buffer.data(), buffer.size(), &found) !=
            0 ||
        found == nullptr) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(found->pw_uid);
  }

  std::optional<std::vector<std::int64_t>> groupsOf(std::int64_t account) override {
    std::optional<AccountEntry> entry = entryOf(static_cast<uid_t>(account));
    if (!entry) return std::nullopt;
    std::vector<std::int64_t> groups;
    for (gid_t group : mossbell::platform::groupsOf(entry->name.c_str(), entry->group)) {
      groups.push_back(static_cast<std::int64_t>(group));
    }
    return groups;
  }

  // The group entry's members, then every account entry whose own group it
  // is (the database read through, entry by entry, as far as it reads).
  std::optional<std::vector<std::int64_t>> groupMembers(std::int64_t group) override {
    std::vector<std::int64_t> members;
    struct group entry {};
    struct group* found = nullptr;
    std::vector<char> buffer(65536);
    if (::getgrgid_r(static_cast<gid_t>(group), &entry, buffer.data(), buffer.size(), &found) ==
            0 &&
        found != nullptr) {
      for (char** name = found->gr_mem; *name != nullptr; ++name) {
        if (std::optional<std::int64_t> account = accountNumber(*name)) members.push_back(*account);
      }
    }
    passwd account{};
    passwd* listed = nullptr;
    ::setpwent();
    while (::getpwent_r(&account, buffer.data(), buffer.size(), &listed) == 0 &&
           listed != nullptr) {
      if (static_cast<std::int64_t>(listed->pw_gid) == group) {
        members.push_back(static_cast<std::int64_t>(listed->pw_uid));
      }
    }
    ::endpwent();
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    return members;
  }

 private:
  // Whether the account belongs to `group`: this process's own account by
  // the groups it runs with (which need no entry in the account database),
  // any other by its account entry.
  static bool inGroup(uid_t account, gid_t group) {
    if (account == ::geteuid()) {
      if (group == ::getegid()) return true;
      int count = ::getgroups(0, nullptr);
      std::vector<gid_t> groups(static_cast<std::size_t>(count > 0 ? count : 0));
      if (count > 0 && ::getgroups(count, groups.data()) < 0) groups.clear();
      return std::find(groups.begin(), groups.end(), group) != groups.end();
    }
    std::optional<AccountEntry> entry = entryOf(account);
    if (!entry) return false;
    std::vector<gid_t> groups = mossbell::platform::groupsOf(entry->name.c_str(), entry->group);
    return std::find(groups.begin(), groups.end(), group) != groups.end();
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

std::unique_ptr<Accounts> makeAccounts() {
  return std::make_unique<PosixAccounts>();
}

std::unique_ptr<BoardInspection> makeBoardInspection() {
  return std::make_unique<PosixBoardInspection>();
}

SystemConventions systemConventions() {
  return posixConventions;
}

std::optional<std::string> currentDirectory() {
  std::vector<char> buffer(PATH_MAX + 1);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return std::nullopt;
  return std::string(buffer.data());
}

// Linux names the program file at /proc/self/exe; elsewhere nothing.
std::optional<std::string> programDirectory() {
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  std::string path(buffer.data(), static_cast<std::size_t>(length));
  if (!path.starts_with('/')) return std::nullopt;
  std::size_t slash = path.rfind('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool changeDirectory(std::string_view path) {
  return usablePath(path) && ::chdir(std::string(path).c_str()) == 0;
}

void writeEmergency(std::string_view bytes) noexcept {
  writeAll(STDOUT_FILENO, bytes);
}

}  // namespace mossbell::platform
