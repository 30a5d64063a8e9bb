// Forwarding bases for stand-ins: each call goes to a target unchanged, so a
// test double overrides only the operations it changes.
#pragma once

#include <utility>

#include "platform/platform.h"

namespace mossbell::platform {

// A file that forwards every operation to the file it owns.
class FileWrapper : public File {
 public:
  explicit FileWrapper(FileHandle target) : target_(std::move(target)) {}

  Status size(std::int64_t& bytes) override { return target_->size(bytes); }
  Status readAt(std::int64_t offset, char* buffer, std::size_t count, std::size_t& got) override {
    return target_->readAt(offset, buffer, count, got);
  }
  Status writeAt(std::int64_t offset, const char* bytes, std::size_t count,
                 std::size_t& written) override {
    return target_->writeAt(offset, bytes, count, written);
  }
  Status flushToDisk() override { return target_->flushToDisk(); }
  Status close() override { return target_->close(); }

 protected:
  File& target() { return *target_; }

 private:
  FileHandle target_;
};

// A file system that forwards every operation to another one.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}

  Status openExisting(std::string_view path, OpenMode mode, FileHandle& file) override {
    return target_.openExisting(path, mode, file);
  }
  Status openTruncated(std::string_view path, FileHandle& file) override {
    return target_.openTruncated(path, file);
  }
  Status openOrCreateReadWrite(std::string_view path, FileHandle& file) override {
    return target_.openOrCreateReadWrite(path, file);
  }
  Status createEmpty(std::string_view path) override { return target_.createEmpty(path); }
  Status copyPermissions(std::string_view model, std::string_view path) override {
    return target_.copyPermissions(model, path);
  }
  Status resolveLinks(std::string_view path, std::string& target) override {
    return target_.resolveLinks(path, target);
  }
  Status rename(std::string_view from, std::string_view to) override {
    return target_.rename(from, to);
  }
  Status remove(std::string_view path) override { return target_.remove(path); }
  Status flushDirectoryOf(std::string_view path) override { return target_.flushDirectoryOf(path); }
  Status lockExclusive(std::string_view path, int timeoutMs, FileHandle& lock) override {
    return target_.lockExclusive(path, timeoutMs, lock);
  }
  bool isDirectory(std::string_view path) override { return target_.isDirectory(path); }
  bool changeDirectory(std::string_view path) override { return target_.changeDirectory(path); }

 protected:
  FileSystem& target() { return target_; }

 private:
  FileSystem& target_;
};

}  // namespace mossbell::platform
