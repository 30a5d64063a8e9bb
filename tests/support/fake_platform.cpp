#include "support/fake_platform.h"

namespace mossbell::testing {

using platform::ErrorKind;
using platform::FileId;
using platform::Status;

FaultyFileSystem::FaultyFileSystem() : real_(platform::makeFileSystem()) {}

void FaultyFileSystem::failOn(std::string operation, int nth, ErrorKind kind, bool shortWrite) {
  faults_[std::move(operation)] = Fault{nth, kind, shortWrite};
}

void FaultyFileSystem::failPath(std::string operation, std::string pathPart, ErrorKind kind) {
  pathFaults_.push_back({std::move(operation), std::move(pathPart), kind});
}

int FaultyFileSystem::count(const std::string& operation) const {
  auto found = counts_.find(operation);
  return found == counts_.end() ? 0 : found->second;
}

bool FaultyFileSystem::touched(const std::string& pathPart) const {
  for (const std::string& entry : log_) {
    if (entry.find(pathPart) != std::string::npos) return true;
  }
  return false;
}

std::string FaultyFileSystem::pathOf(FileId file) const {
  auto found = paths_.find(file);
  return found == paths_.end() ? std::string("?") : found->second;
}

std::optional<Status> FaultyFileSystem::hit(const std::string& operation, std::string_view path) {
  int n = ++counts_[operation];
  log_.push_back(operation + " " + std::string(path));
  shortWriteNow_ = false;
  for (const PathFault& fault : pathFaults_) {
    if (fault.operation == operation && path.find(fault.pathPart) != std::string_view::npos) {
      return Status::failure(fault.kind, operation, "injected");
    }
  }
  auto found = faults_.find(operation);
  if (found == faults_.end() || found->second.nth != n) return std::nullopt;
  shortWriteNow_ = found->second.shortWrite;
  return Status::failure(found->second.kind, operation, "injected");
}

#define MOSSBELL_FAULT(operation, path)           \
  if (auto fault = hit(operation, path); fault) { \
    return *fault;                                \
  }

Status FaultyFileSystem::openExisting(std::string_view path, platform::OpenMode mode,
                                      FileId& file) {
  MOSSBELL_FAULT("open", path);
  Status status = real_->openExisting(path, mode, file);
  if (status.ok()) paths_[file] = std::string(path);
  return status;
}

Status FaultyFileSystem::openTruncated(std::string_view path, FileId& file) {
  MOSSBELL_FAULT("open", path);
  Status status = real_->openTruncated(path, file);
  if (status.ok()) paths_[file] = std::string(path);
  return status;
}

Status FaultyFileSystem::openOrCreateReadWrite(std::string_view path, FileId& file) {
  MOSSBELL_FAULT("open", path);
  Status status = real_->openOrCreateReadWrite(path, file);
  if (status.ok()) paths_[file] = std::string(path);
  return status;
}

Status FaultyFileSystem::createEmpty(std::string_view path) {
  MOSSBELL_FAULT("create", path);
  return real_->createEmpty(path);
}

Status FaultyFileSystem::size(FileId file, std::int64_t& bytes) {
  MOSSBELL_FAULT("size", pathOf(file));
  return real_->size(file, bytes);
}

Status FaultyFileSystem::readAt(FileId file, std::int64_t offset, char* buffer, std::size_t count,
                                std::size_t& got) {
  MOSSBELL_FAULT("read", pathOf(file));
  return real_->readAt(file, offset, buffer, count, got);
}

Status FaultyFileSystem::writeAt(FileId file, std::int64_t offset, const char* bytes,
                                 std::size_t count, std::size_t& written) {
  written = 0;
  if (auto fault = hit("write", pathOf(file)); fault) {
    if (shortWriteNow_ && count > 1) {
      // A full disk: half of the bytes are accepted, then the rest is refused.
      (void)real_->writeAt(file, offset, bytes, count / 2, written);
      return Status::failure(ErrorKind::diskFull, "write", "injected short write");
    }
    return *fault;
  }
  return real_->writeAt(file, offset, bytes, count, written);
}

Status FaultyFileSystem::flushToDisk(FileId file) {
  MOSSBELL_FAULT("flush", pathOf(file));
  return real_->flushToDisk(file);
}

Status FaultyFileSystem::close(FileId file) {
  std::string path = pathOf(file);
  Status real = real_->close(file);  // the descriptor is gone either way
  paths_.erase(file);
  MOSSBELL_FAULT("close", path);
  return real;
}

Status FaultyFileSystem::copyPermissions(std::string_view model, std::string_view path) {
  MOSSBELL_FAULT("permissions", path);
  return real_->copyPermissions(model, path);
}

Status FaultyFileSystem::resolveLinks(std::string_view path, std::string& target) {
  MOSSBELL_FAULT("resolve", path);
  return real_->resolveLinks(path, target);
}

Status FaultyFileSystem::rename(std::string_view from, std::string_view to) {
  MOSSBELL_FAULT("rename", std::string(from) + " " + std::string(to));
  return real_->rename(from, to);
}

Status FaultyFileSystem::remove(std::string_view path) {
  MOSSBELL_FAULT("remove", path);
  return real_->remove(path);
}

Status FaultyFileSystem::flushDirectoryOf(std::string_view path) {
  MOSSBELL_FAULT("flushDirectory", path);
  return real_->flushDirectoryOf(path);
}

// The lock is only counted: a real lock would outlive the run inside the
// test process. The whole-program tests exercise the real one.
Status FaultyFileSystem::lockExclusive(std::string_view path, int) {
  MOSSBELL_FAULT("lock", path);
  return Status::success();
}

#undef MOSSBELL_FAULT

}  // namespace mossbell::testing
