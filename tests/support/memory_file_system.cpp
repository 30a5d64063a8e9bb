/*
 * Plays the disk with a map from names to byte strings. An open handle keeps a name, not the
 * bytes, and looks them up in the map at each call, so two handles on one name see each other's
 * writes. handOut counts a handle as open, and closing or destroying it counts it back. A
 * replacement fills an entry under a temporary name, which commit moves to the final name. Handles
 * and replacements refer back to the file system, so it must outlive them; the board inspection
 * likewise reads the file map it was given.
 */
#include "support/memory_file_system.h"

#include <algorithm>

namespace mossbell::support {

using platform::ErrorKind;
using platform::FileHandle;
using platform::Status;

namespace {

Status missing(const char* operation) {
  return Status::failure(ErrorKind::notFound, operation, "no such file");
}

Status closedHandle(const char* operation) {
  return Status::failure(ErrorKind::other, operation, "handle already closed");
}

// One open file: the bytes stored under its name.
class MemoryFile final : public platform::File {
 public:
  MemoryFile(MemoryFileSystem& owner, std::string path) : owner_(owner), path_(std::move(path)) {}
  ~MemoryFile() override {
    // A handle closed earlier was already counted back by close(); without the check the unsigned
    // count would drop twice.
    if (open_) owner_.handleClosed();
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  Status size(std::int64_t& bytes) override {
    if (!open_) return closedHandle("size");
    bytes = static_cast<std::int64_t>(owner_.bytesOf(path_).size());
    return Status::success();
  }

  Status readAt(std::int64_t offset, char* buffer, std::size_t count, std::size_t& got) override {
    got = 0;
    if (!open_ || offset < 0) return closedHandle("read");
    const std::string& bytes = owner_.bytesOf(path_);
    auto start = static_cast<std::size_t>(offset);
    // Reading at or past the end succeeds with nothing read. With 10 bytes stored, 5 asked for at
    // offset 8 give 2, and at offset 12 give 0.
    got = start >= bytes.size() ? 0 : std::min(count, bytes.size() - start);
    // The inner min keeps the source pointer within the string even when the offset lies beyond
    // its end.
    std::copy_n(bytes.data() + std::min(start, bytes.size()), got, buffer);
    return Status::success();
  }

  // A file in memory keeps no holes: data may stand at every offset.
  Status nextData(std::int64_t offset, std::int64_t& dataOffset) override {
    dataOffset = offset;
    if (!open_ || offset < 0) return closedHandle("seek");
    return Status::success();
  }

  Status writeAt(std::int64_t offset, const char* bytes, std::size_t count,
                 std::size_t& written) override {
    written = 0;
    if (!open_ || offset < 0) return closedHandle("write");
    std::string& content = owner_.bytesOf(path_);
    auto start = static_cast<std::size_t>(offset);
    // A write past the end grows the file and fills the gap with zero bytes: with 3 bytes stored,
    // 2 written at offset 5 make 7, with zeros at 3 and 4. A write inside the file leaves its size
    // alone.
    if (content.size() < start + count) content.resize(start + count, '\0');
    std::copy_n(bytes, count, content.data() + start);
    written = count;
    return Status::success();
  }

  Status flushToDisk() override { return open_ ? Status::success() : closedHandle("fsync"); }

  // A second close fails and leaves the owner's count as it is.
  Status close() override {
    if (!open_) return closedHandle("close");
    open_ = false;
    owner_.handleClosed();
    return Status::success();
  }

 private:
  MemoryFileSystem& owner_;
  // Kept as a name because commit can erase or overwrite the entry while this handle is open.
  std::string path_;
  bool open_ = true;
};

}  // namespace

FileHandle MemoryFileSystem::handOut(std::string_view path) {
  ++openHandles_;
  return std::make_unique<MemoryFile>(*this, std::string(path));
}

// The open mode is ignored, so a handle from here can write whatever mode was asked for.
Status MemoryFileSystem::openExisting(std::string_view path, platform::OpenMode, FileHandle& file) {
  if (path.empty()) return Status::failure(ErrorKind::badName, "open", "empty name");
  if (files.count(std::string(path)) == 0) return missing("open");
  file = handOut(path);
  return Status::success();
}

Status MemoryFileSystem::openTruncated(std::string_view path, FileHandle& file) {
  if (path.empty()) return Status::failure(ErrorKind::badName, "open", "empty name");
  if (path.find('/') != std::string_view::npos) return missing("open");
  files[std::string(path)].clear();
  file = handOut(path);
  return Status::success();
}

Status MemoryFileSystem::openOrCreateReadWrite(std::string_view path, FileHandle& file) {
  if (path.empty()) return Status::failure(ErrorKind::badName, "open", "empty name");
  // A name with a slash opens when a test has put it in the map, but is not created here.
  if (path.find('/') != std::string_view::npos && files.count(std::string(path)) == 0) {
    return missing("open");
  }
  // Indexing the map adds an empty file when the name is new and keeps the bytes of an existing
  // one.
  files[std::string(path)];
  file = handOut(path);
  return Status::success();
}

Status MemoryFileSystem::createEmpty(std::string_view path) {
  if (path.find('/') != std::string_view::npos) return missing("create");
  files[std::string(path)];
  return Status::success();
}

namespace {

// A replacement in memory: the new file is a file of its own name until
// commit() moves its bytes over the old one's; dropped uncommitted, it is
// removed.
class MemoryReplacement final : public platform::Replacement {
 public:
  // When creating there is no original to hand out, so it counts as taken from the start and
  // takeOriginal gives null.
  MemoryReplacement(MemoryFileSystem& owner, std::string path, std::string tempName, bool creating)
      : owner_(owner),
        path_(std::move(path)),
        tempName_(std::move(tempName)),
        creating_(creating),
        originalTaken_(creating) {}
  ~MemoryReplacement() override {
    // made_ spares an entry of the temporary name that this replacement did not create.
    if (made_ && !committed_) owner_.files.erase(tempName_);
  }
  MemoryReplacement(const MemoryReplacement&) = delete;
  MemoryReplacement& operator=(const MemoryReplacement&) = delete;

  // Hands the old file out once; later calls give null.
  FileHandle takeOriginal() override {
    if (originalTaken_) return nullptr;
    originalTaken_ = true;
    return owner_.handOut(path_);
  }
  bool reachedThroughLink() const override { return false; }
  Status createNew(FileHandle& file) override {
    // Bytes left under the temporary name are emptied, so the new file starts at size 0.
    owner_.files[tempName_].clear();
    made_ = true;
    file = owner_.handOut(tempName_);
    return Status::success();
  }
  Status commit() override {
    auto found = owner_.files.find(tempName_);
    if (found == owner_.files.end()) return missing("rename");
    // The name may have appeared since openForCreate, so it is checked at this point. On this
    // failure committed_ stays false and the destructor removes the new file.
    if (creating_ && owner_.files.count(path_) != 0) {
      return Status::failure(ErrorKind::accessDenied, "link", "the name exists");
    }
    // Copied out first, because erasing the entry ends the life of the string that found points
    // to.
    std::string bytes = found->second;
    owner_.files.erase(found);
    owner_.files[path_] = bytes;
    committed_ = true;
    return Status::success();
  }

 private:
  MemoryFileSystem& owner_;
  std::string path_;
  std::string tempName_;
  bool creating_;
  bool originalTaken_;
  bool made_ = false;
  bool committed_ = false;
};

}  // namespace

Status MemoryFileSystem::openForReplace(std::string_view path, std::string_view tempName,
                                        std::unique_ptr<platform::Replacement>& replacement) {
  if (files.count(std::string(path)) == 0) return missing("open");
  replacement =
      std::make_unique<MemoryReplacement>(*this, std::string(path), std::string(tempName), false);
  return Status::success();
}

// A name already in use is not refused here; commit refuses it.
Status MemoryFileSystem::openForCreate(std::string_view path, std::string_view tempName,
                                       std::unique_ptr<platform::Replacement>& replacement) {
  if (path.find('/') != std::string_view::npos) return missing("create");
  replacement =
      std::make_unique<MemoryReplacement>(*this, std::string(path), std::string(tempName), true);
  return Status::success();
}

Status MemoryFileSystem::modelNewFilesOn(std::string_view path) {
  return files.count(std::string(path)) != 0 ? Status::success() : missing("open");
}

// One process at a time reaches a memory file system: the lock is always
// granted, as a handle on the lock file.
Status MemoryFileSystem::lockExclusive(std::string_view path, std::string_view, int,
                                       FileHandle& lock) {
  // The lock file is created when absent and stays in the map after the lock handle closes.
  files[std::string(path)];
  lock = handOut(path);
  return Status::success();
}

bool MemoryBoardInspection::isDirectory(std::string_view path) {
  return path == ".";
}

bool MemoryBoardInspection::pathFits(std::string_view) {
  return true;
}

bool MemoryBoardInspection::isLink(std::string_view) {
  return false;
}

// A memory file has one name and no links: only that name names it.
bool MemoryBoardInspection::sameFile(std::string_view a, std::string_view b) {
  // Two equal names of a file that does not exist are not the same file.
  return a == b && files_.files.count(std::string(a)) != 0;
}

std::optional<std::int64_t> MemoryBoardInspection::ownerOf(std::string_view path) {
  // The current directory has no entry in the map, yet it has an owner too.
  if (path != "." && files_.files.count(std::string(path)) == 0) return std::nullopt;
  return 0;
}

std::string MemoryBoardInspection::accountName(std::int64_t account) {
  // A number the table lacks still gets a text: 7 becomes "account 7".
  return accountNamed(account).value_or("account " + std::to_string(account));
}

std::int64_t MemoryBoardInspection::runningAccount() {
  return running;
}

bool MemoryBoardInspection::accountMay(std::string_view, std::int64_t, bool) {
  return true;
}

std::optional<std::string> MemoryBoardInspection::accountNamed(std::int64_t account) {
  if (database.empty()) return "board";
  auto found = database.find(account);
  if (found == database.end()) return std::nullopt;
  return found->second.name;
}

std::optional<std::string> MemoryBoardInspection::groupNamed(std::int64_t) {
  return std::nullopt;
}

std::optional<std::int64_t> MemoryBoardInspection::accountNumber(std::string_view name) {
  // With no table every number is named "board", but that name leads back to 0 alone.
  if (database.empty()) return name == "board" ? std::optional<std::int64_t>(0) : std::nullopt;
  // The map runs in rising order, so of two accounts with one name the lower number is given.
  for (const auto& [number, account] : database) {
    if (account.name == name) return number;
  }
  return std::nullopt;
}

std::optional<std::vector<std::int64_t>> MemoryBoardInspection::groupsOf(std::int64_t account) {
  // An empty list means a known account without groups; nullopt means no such account.
  if (database.empty()) return std::vector<std::int64_t>{};
  auto found = database.find(account);
  if (found == database.end()) return std::nullopt;
  return found->second.groups;
}

// Gives account numbers in rising order, and an empty list, not nullopt, when no account has the
// group. With 1000 in groups 1000 and 50, and 1001 in 1001 and 50, group 50 gives 1000 and 1001.
std::optional<std::vector<std::int64_t>> MemoryBoardInspection::groupMembers(std::int64_t group) {
  std::vector<std::int64_t> members;
  for (const auto& [number, account] : database) {
    if (std::find(account.groups.begin(), account.groups.end(), group) != account.groups.end()) {
      members.push_back(number);
    }
  }
  return members;
}

}  // namespace mossbell::support
