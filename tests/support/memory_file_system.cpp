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
    got = start >= bytes.size() ? 0 : std::min(count, bytes.size() - start);
    std::copy_n(bytes.data() + std::min(start, bytes.size()), got, buffer);
    return Status::success();
  }

  Status writeAt(std::int64_t offset, const char* bytes, std::size_t count,
                 std::size_t& written) override {
    written = 0;
    if (!open_ || offset < 0) return closedHandle("write");
    std::string& content = owner_.bytesOf(path_);
    auto start = static_cast<std::size_t>(offset);
    if (content.size() < start + count) content.resize(start + count, '\0');
    std::copy_n(bytes, count, content.data() + start);
    written = count;
    return Status::success();
  }

  Status flushToDisk() override { return open_ ? Status::success() : closedHandle("fsync"); }

  Status close() override {
    if (!open_) return closedHandle("close");
    open_ = false;
    owner_.handleClosed();
    return Status::success();
  }

 private:
  MemoryFileSystem& owner_;
  std::string path_;
  bool open_ = true;
};

}  // namespace

FileHandle MemoryFileSystem::handOut(std::string_view path) {
  ++openHandles_;
  return std::make_unique<MemoryFile>(*this, std::string(path));
}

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
  if (path.find('/') != std::string_view::npos && files.count(std::string(path)) == 0) {
    return missing("open");
  }
  files[std::string(path)];
  file = handOut(path);
  return Status::success();
}

Status MemoryFileSystem::createEmpty(std::string_view path) {
  if (path.find('/') != std::string_view::npos) return missing("create");
  files[std::string(path)];
  return Status::success();
}

Status MemoryFileSystem::copyPermissions(std::string_view, std::string_view path) {
  return files.count(std::string(path)) != 0 ? Status::success() : missing("chmod");
}

Status MemoryFileSystem::resolveLinks(std::string_view path, std::string& target) {
  if (files.count(std::string(path)) == 0) return missing("lstat");
  target = std::string(path);
  return Status::success();
}

Status MemoryFileSystem::rename(std::string_view from, std::string_view to) {
  auto found = files.find(std::string(from));
  if (found == files.end()) return missing("rename");
  std::string bytes = found->second;
  files.erase(found);
  files[std::string(to)] = bytes;
  return Status::success();
}

Status MemoryFileSystem::remove(std::string_view path) {
  files.erase(std::string(path));
  return Status::success();
}

Status MemoryFileSystem::flushDirectoryOf(std::string_view) {
  return Status::success();
}

// One process at a time reaches a memory file system: the lock is always
// granted, as a handle on the lock file.
Status MemoryFileSystem::lockExclusive(std::string_view path, int, FileHandle& lock) {
  files[std::string(path)];
  lock = handOut(path);
  return Status::success();
}

bool MemoryFileSystem::isDirectory(std::string_view path) {
  return path == ".";
}

bool MemoryFileSystem::changeDirectory(std::string_view path) {
  return path == ".";
}

}  // namespace mossbell::support
