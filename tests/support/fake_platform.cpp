/*
 * Passes each operation on to the real file system through the platform wrappers, after giving a
 * test the chance to make it fail. Nearly every operation calls hit() first, which counts and logs
 * it and then lets it through, returns an injected failure or throws. Files and replacements that
 * open successfully are wrapped in turn, so their later reads, writes and commits go through the
 * same counts and faults. Those wrappers keep a reference to the FaultyFileSystem that made them,
 * so it must outlive them.
 */
#include "support/fake_platform.h"

#include <new>

namespace mossbell::support {

using platform::ErrorKind;
using platform::FileHandle;
using platform::Status;

namespace {

// A real file whose every operation is counted and may be made to fail.
class FaultyFile final : public platform::FileWrapper {
 public:
  FaultyFile(FileHandle real, FaultyFileSystem& owner, std::string path)
      : FileWrapper(std::move(real)), owner_(owner), path_(std::move(path)) {}
  // A file dropped without close() is still reported as closed here; after close(), open_ is false
  // and it is not reported twice.
  ~FaultyFile() override {
    if (open_) owner_.fileClosed();
  }
  FaultyFile(const FaultyFile&) = delete;
  FaultyFile& operator=(const FaultyFile&) = delete;

  Status size(std::int64_t& bytes) override {
    if (auto fault = owner_.hit("size", path_)) return *fault;
    return FileWrapper::size(bytes);
  }
  Status readAt(std::int64_t offset, char* buffer, std::size_t count, std::size_t& got) override {
    got = 0;
    if (auto fault = owner_.hit("read", path_)) return *fault;
    Status status = FileWrapper::readAt(offset, buffer, count, got);
    // Reported whatever the status, so bytes that arrived before a real failure count too.
    owner_.bytesRead(path_, got);
    return status;
  }
  Status nextData(std::int64_t offset, std::int64_t& dataOffset) override {
    dataOffset = offset;
    if (auto fault = owner_.hit("data", path_)) return *fault;
    return FileWrapper::nextData(offset, dataOffset);
  }
  Status writeAt(std::int64_t offset, const char* bytes, std::size_t count,
                 std::size_t& written) override {
    written = 0;
    if (auto fault = owner_.hit("write", path_)) {
      // A single byte has no half, so it falls through to the plain fault with nothing written. A
      // write of 157 bytes puts 78 in the file and then reports diskFull, whatever kind the fault
      // was set up with.
      if (owner_.shortWriteNow() && count > 1) {
        // A full disk: half of the bytes are accepted, then the rest is refused.
        (void)FileWrapper::writeAt(offset, bytes, count / 2, written);
        return Status::failure(ErrorKind::diskFull, "write", "injected short write");
      }
      return *fault;
    }
    return FileWrapper::writeAt(offset, bytes, count, written);
  }
  Status flushToDisk() override {
    if (auto fault = owner_.hit("flush", path_)) return *fault;
    return FileWrapper::flushToDisk();
  }
  // The file is released either way; an injected failure comes after.
  Status close() override {
    Status real = FileWrapper::close();
    // Done before hit(), which may throw, so the owner's record of open files stays right even
    // then.
    if (open_) owner_.fileClosed();
    open_ = false;
    if (auto fault = owner_.hit("close", path_)) return *fault;
    return real;
  }

 private:
  FaultyFileSystem& owner_;
  std::string path_;
  bool open_ = true;
};

// A real replacement whose files are counted and whose steps may fail.
class FaultyReplacement final : public platform::ReplacementWrapper {
 public:
  FaultyReplacement(std::unique_ptr<platform::Replacement> real, FaultyFileSystem& owner,
                    std::string path, std::string tempName)
      : ReplacementWrapper(std::move(real)),
        owner_(owner),
        path_(std::move(path)),
        tempName_(std::move(tempName)) {}

  // Does not call hit(), so taking the original is neither counted nor made to fail; operations on
  // the file it returns are. A null handle is passed on unwrapped, since handOut would wrap it and
  // count it as open.
  FileHandle takeOriginal() override {
    FileHandle original = ReplacementWrapper::takeOriginal();
    if (original) (void)owner_.handOut(Status::success(), path_, original);
    return original;
  }
  Status createNew(FileHandle& file) override {
    if (auto fault = owner_.hit("newFile", tempName_)) return *fault;
    return owner_.handOut(ReplacementWrapper::createNew(file), tempName_, file);
  }
  Status commit() override {
    // Both names go into the path text, so a path fault can select a commit by its temporary name
    // or by its target. An injected failure returns before the real commit is called.
    if (auto fault = owner_.hit("commit", tempName_ + " " + path_)) return *fault;
    return ReplacementWrapper::commit();
  }

 private:
  FaultyFileSystem& owner_;
  std::string path_;
  std::string tempName_;
};

}  // namespace

Status FaultyFileSystem::handOutReplacement(Status begun, std::string_view path,
                                            std::string_view tempName,
                                            std::unique_ptr<platform::Replacement>& replacement) {
  if (!begun.ok()) return begun;
  replacement = std::make_unique<FaultyReplacement>(std::move(replacement), *this,
                                                    std::string(path), std::string(tempName));
  return begun;
}

// `nth` counts from the first use of the operation on this object, over all paths, not from this
// call: after two opens, the next one is number 3. Each operation holds one such fault, and a
// second call replaces it.
void FaultyFileSystem::failOn(std::string operation, int nth, ErrorKind kind, bool shortWrite) {
  faults_[std::move(operation)] = Fault{nth, kind, shortWrite};
}

// Unlike failOn, this adds up and does not wear out: every matching operation fails for as long as
// the object lives.
void FaultyFileSystem::failPath(std::string operation, std::string pathPart, ErrorKind kind) {
  pathFaults_.push_back({std::move(operation), std::move(pathPart), kind});
}

void FaultyFileSystem::throwOnce(std::string operation, std::string pathPart) {
  throwing_.emplace(std::move(operation), std::move(pathPart));
}

int FaultyFileSystem::count(const std::string& operation) const {
  auto found = counts_.find(operation);
  return found == counts_.end() ? 0 : found->second;
}

std::int64_t FaultyFileSystem::bytesRead(const std::string& path) const {
  auto found = bytesRead_.find(path);
  return found == bytesRead_.end() ? 0 : found->second;
}

// Searches whole log entries, which hold the operation's name before the path; attempts that were
// made to fail are there as well.
bool FaultyFileSystem::touched(const std::string& pathPart) const {
  for (const std::string& entry : log_) {
    if (entry.find(pathPart) != std::string::npos) return true;
  }
  return false;
}

// Returns nothing when the real call should go ahead. Counting and logging come first, so failed
// attempts are included. A pending throw wins over a path fault, and a path fault over a numbered
// one.
std::optional<Status> FaultyFileSystem::hit(const std::string& operation, std::string_view path) {
  int n = ++counts_[operation];
  log_.push_back(operation + " " + std::string(path));
  // Cleared on every hit, so writeAt sees only the flag of its own fault.
  shortWriteNow_ = false;
  if (throwing_ && throwing_->first == operation &&
      path.find(throwing_->second) != std::string_view::npos) {
    // Disarmed before throwing, so a retry gets past it.
    throwing_.reset();
    throw std::bad_alloc();
  }
  for (const PathFault& fault : pathFaults_) {
    if (fault.operation == operation && path.find(fault.pathPart) != std::string_view::npos) {
      return Status::failure(fault.kind, operation, "injected");
    }
  }
  auto found = faults_.find(operation);
  // Only an exact match fails: with `nth` 2, the first write passes, the second fails and the
  // third passes.
  if (found == faults_.end() || found->second.nth != n) return std::nullopt;
  shortWriteNow_ = found->second.shortWrite;
  return Status::failure(found->second.kind, operation, "injected");
}

Status FaultyFileSystem::handOut(Status opened, std::string_view path, FileHandle& file) {
  if (!opened.ok()) return opened;
  file = std::make_unique<FaultyFile>(std::move(file), *this, std::string(path));
  // Raised only once the wrapper exists, to pair with the single fileClosed() each wrapper makes.
  ++openFiles_;
  return opened;
}

// All three ways of opening share the "open" count, so a numbered fault falls on whichever comes
// nth.
Status FaultyFileSystem::openExisting(std::string_view path, platform::OpenMode mode,
                                      FileHandle& file) {
  if (auto fault = hit("open", path)) return *fault;
  return handOut(FileSystemWrapper::openExisting(path, mode, file), path, file);
}

Status FaultyFileSystem::openTruncated(std::string_view path, FileHandle& file) {
  if (auto fault = hit("open", path)) return *fault;
  return handOut(FileSystemWrapper::openTruncated(path, file), path, file);
}

Status FaultyFileSystem::openOrCreateReadWrite(std::string_view path, FileHandle& file) {
  if (auto fault = hit("open", path)) return *fault;
  return handOut(FileSystemWrapper::openOrCreateReadWrite(path, file), path, file);
}

Status FaultyFileSystem::createEmpty(std::string_view path) {
  if (auto fault = hit("create", path)) return *fault;
  return FileSystemWrapper::createEmpty(path);
}

Status FaultyFileSystem::openForReplace(std::string_view path, std::string_view tempName,
                                        std::unique_ptr<platform::Replacement>& replacement) {
  if (auto fault = hit("replace", path)) return *fault;
  return handOutReplacement(FileSystemWrapper::openForReplace(path, tempName, replacement), path,
                            tempName, replacement);
}

Status FaultyFileSystem::openForCreate(std::string_view path, std::string_view tempName,
                                       std::unique_ptr<platform::Replacement>& replacement) {
  if (auto fault = hit("replace", path)) return *fault;
  return handOutReplacement(FileSystemWrapper::openForCreate(path, tempName, replacement), path,
                            tempName, replacement);
}

Status FaultyFileSystem::modelNewFilesOn(std::string_view path) {
  if (auto fault = hit("model", path)) return *fault;
  return FileSystemWrapper::modelNewFilesOn(path);
}

// The real lock: it lasts as long as the handle, so it ends with the run.
Status FaultyFileSystem::lockExclusive(std::string_view path, std::string_view guarded,
                                       int timeoutMs, FileHandle& lock) {
  // Noted before the fault check, so the requested wait is known even when the lock is made to
  // fail.
  lastLockWait_ = timeoutMs;
  if (auto fault = hit("lock", path)) return *fault;
  // The lock's handle is not passed to handOut, so it is not among the open files counted here.
  return FileSystemWrapper::lockExclusive(path, guarded, timeoutMs, lock);
}

}  // namespace mossbell::support
