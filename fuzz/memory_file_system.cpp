/*
 * Serves file operations from a map of names to byte strings, so a run can be fuzzed without
 * touching the disk. Opening a file hands out a number that stands for its name, not for its
 * contents; reads and writes look the name up in the public map each time, so a write shows there
 * at once and through other handles on that name. Failures come back as a Status, and closing a
 * handle forgets its number, which is what openHandles counts.
 */
#include "memory_file_system.h"

#include <algorithm>

namespace mossbell::fuzzing {

using platform::ErrorKind;
using platform::FileId;
using platform::Status;

namespace {
Status missing(const char* operation) {
  return Status::failure(ErrorKind::notFound, operation, "no such file");
}
Status badHandle(const char* operation) {
  return Status::failure(ErrorKind::other, operation, "bad handle");
}
}  // namespace

// Numbers only count up, so a closed handle's number is not given out again and later use of it
// reports a bad handle.
FileId MemoryFileSystem::handOut(std::string_view path) {
  handles_[next_] = std::string(path);
  return next_++;
}

// The open mode is ignored, and `file` is left as it was on failure.
Status MemoryFileSystem::openExisting(std::string_view path, platform::OpenMode, FileId& file) {
  if (path.empty()) return Status::failure(ErrorKind::badName, "open", "empty name");
  if (files.count(std::string(path)) == 0) return missing("open");
  file = handOut(path);
  return Status::success();
}

Status MemoryFileSystem::openTruncated(std::string_view path, FileId& file) {
  if (path.empty()) return Status::failure(ErrorKind::badName, "open", "empty name");
  // With no directories modelled, a slash counts as a missing directory, even if the name is in
  // the map; openOrCreateReadWrite does accept such a name when it is there.
  if (path.find('/') != std::string_view::npos) return missing("open");
  // The lookup creates a missing entry, so one line both creates and empties.
  files[std::string(path)].clear();
  file = handOut(path);
  return Status::success();
}

Status MemoryFileSystem::openOrCreateReadWrite(std::string_view path, FileId& file) {
  if (path.empty()) return Status::failure(ErrorKind::badName, "open", "empty name");
  if (path.find('/') != std::string_view::npos && files.count(std::string(path)) == 0) {
    return missing("open");
  }
  // The bare lookup adds an empty file for a missing name and leaves existing bytes alone.
  files[std::string(path)];
  file = handOut(path);
  return Status::success();
}

Status MemoryFileSystem::createEmpty(std::string_view path) {
  if (path.find('/') != std::string_view::npos) return missing("create");
  files[std::string(path)];
  return Status::success();
}

Status MemoryFileSystem::size(FileId file, std::int64_t& bytes) {
  auto h = handles_.find(file);
  if (h == handles_.end()) return badHandle("size");
  bytes = static_cast<std::int64_t>(files[h->second].size());
  return Status::success();
}

Status MemoryFileSystem::readAt(FileId file, std::int64_t offset, char* buffer, std::size_t count,
                                std::size_t& got) {
  auto h = handles_.find(file);
  if (h == handles_.end() || offset < 0) return badHandle("read");
  const std::string& bytes = files[h->second];
  auto start = static_cast<std::size_t>(offset);
  // Reading 5 bytes at offset 8 of a 10-byte file gets 2; at offset 10 or beyond it gets 0 and
  // still succeeds, which is how the end of the file shows.
  got = start >= bytes.size() ? 0 : std::min(count, bytes.size() - start);
  // The start is clamped so the pointer stays within the string even for an offset past the end.
  std::copy_n(bytes.data() + std::min(start, bytes.size()), got, buffer);
  return Status::success();
}

Status MemoryFileSystem::writeAt(FileId file, std::int64_t offset, const char* bytes,
                                 std::size_t count, std::size_t& written) {
  auto h = handles_.find(file);
  if (h == handles_.end() || offset < 0) return badHandle("write");
  std::string& content = files[h->second];
  auto start = static_cast<std::size_t>(offset);
  // Grows but never shrinks the file, filling a gap with zero bytes: 3 bytes written at offset 5
  // of a 2-byte file make it 8 long, with zeros at 2 to 4.
  if (content.size() < start + count) content.resize(start + count, '\0');
  std::copy_n(bytes, count, content.data() + start);
  written = count;
  return Status::success();
}

Status MemoryFileSystem::flushToDisk(FileId file) {
  return handles_.count(file) != 0 ? Status::success() : badHandle("fsync");
}

Status MemoryFileSystem::close(FileId file) {
  return handles_.erase(file) != 0 ? Status::success() : badHandle("close");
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
  // The bytes are copied first because erasing destroys the string. Storing after the erase also
  // keeps the file when both names are equal, and replaces any earlier target.
  std::string bytes = found->second;
  files.erase(found);
  files[std::string(to)] = bytes;
  return Status::success();
}

Status MemoryFileSystem::remove(std::string_view path) {
  // Removing a name that is not there succeeds too.
  files.erase(std::string(path));
  return Status::success();
}

Status MemoryFileSystem::flushDirectoryOf(std::string_view) {
  return Status::success();
}

Status MemoryFileSystem::lockExclusive(std::string_view, int) {
  return Status::success();
}

}  // namespace mossbell::fuzzing
