// Forwarding bases for stand-ins: each call goes to a target unchanged, so a
// test double overrides only the operations it changes.
#pragma once

#include <utility>

#include "platform/platform.h"

namespace mossbell::platform {

// A file that forwards every operation to the file it owns.
class FileWrapper : public File {
 public:
  // Takes the handle over, so the wrapped file lives as long as this wrapper. The handle must hold
  // a file, since the calls below use it without checking.
  explicit FileWrapper(FileHandle target) : target_(std::move(target)) {}

  Status size(std::int64_t& bytes) override { return target_->size(bytes); }
  // `got` is handed on by reference, so the target's own count reaches the caller. An override
  // that changes the outcome has to do so after this call, or pass on a different `count`.
  Status readAt(std::int64_t offset, char* buffer, std::size_t count, std::size_t& got) override {
    return target_->readAt(offset, buffer, count, got);
  }
  Status nextData(std::int64_t offset, std::int64_t& dataOffset) override {
    return target_->nextData(offset, dataOffset);
  }
  Status writeAt(std::int64_t offset, const char* bytes, std::size_t count,
                 std::size_t& written) override {
    return target_->writeAt(offset, bytes, count, written);
  }
  Status flushToDisk() override { return target_->flushToDisk(); }
  // Closing leaves `target_` in place: a later call still reaches the target, which decides how to
  // answer it.
  Status close() override { return target_->close(); }

 protected:
  // For derived classes only. The reference is good until the wrapper is destroyed, and a derived
  // destructor may still use it, because base members go after the derived part.
  File& target() { return *target_; }

 private:
  FileHandle target_;
};

// A replacement that forwards every operation to the one it owns.
class ReplacementWrapper : public Replacement {
 public:
  // There is no accessor for the target here, so an override reaches it by calling the base
  // version, such as ReplacementWrapper::commit().
  explicit ReplacementWrapper(std::unique_ptr<Replacement> target) : target_(std::move(target)) {}

  // The handle comes straight from the target. To change what reading the original does, an
  // override must wrap the returned handle in a FileWrapper of its own.
  FileHandle takeOriginal() override { return target_->takeOriginal(); }
  bool reachedThroughLink() const override { return target_->reachedThroughLink(); }
  Status createNew(FileHandle& file) override { return target_->createNew(file); }
  Status commit() override { return target_->commit(); }

 private:
  std::unique_ptr<Replacement> target_;
};

// A file system that forwards every operation to another one.
class FileSystemWrapper : public FileSystem {
 public:
  // Keeps a reference and owns nothing: the target must outlive the wrapper, and a test can go on
  // inspecting it directly.
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}

  // On return `file` is what the target put there, not a wrapped file, so later reads and writes
  // on it bypass this object. A double that alters them overrides the open, calls the target and
  // then wraps the handle.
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
  // The same holds for `replacement`: its createNew and commit run on the target's object unless
  // an override puts a ReplacementWrapper around it.
  Status openForReplace(std::string_view path, std::string_view tempName,
                        std::unique_ptr<Replacement>& replacement) override {
    return target_.openForReplace(path, tempName, replacement);
  }
  Status openForCreate(std::string_view path, std::string_view tempName,
                       std::unique_ptr<Replacement>& replacement) override {
    return target_.openForCreate(path, tempName, replacement);
  }
  Status modelNewFilesOn(std::string_view path) override { return target_.modelNewFilesOn(path); }
  // The whole `timeoutMs` goes to the target in a single call, so an override that calls it twice
  // can wait up to twice as long.
  Status lockExclusive(std::string_view path, std::string_view guarded, int timeoutMs,
                       FileHandle& lock) override {
    return target_.lockExclusive(path, guarded, timeoutMs, lock);
  }

 protected:
  FileSystem& target() { return target_; }

 private:
  FileSystem& target_;
};

// Board questions that forward to another set of answers.
class BoardInspectionWrapper : public BoardInspection {
 public:
  explicit BoardInspectionWrapper(BoardInspection& target) : target_(target) {}

  // Each question is forwarded by itself. When the target answers one by asking itself another, it
  // uses its own method, so overriding isLink here does not change what its sameFile sees.
  bool isDirectory(std::string_view path) override { return target_.isDirectory(path); }
  bool pathFits(std::string_view path) override { return target_.pathFits(path); }
  bool isLink(std::string_view path) override { return target_.isLink(path); }
  bool sameFile(std::string_view a, std::string_view b) override { return target_.sameFile(a, b); }
  std::optional<std::int64_t> ownerOf(std::string_view path) override {
    return target_.ownerOf(path);
  }
  std::string accountName(std::int64_t account) override { return target_.accountName(account); }
  std::int64_t runningAccount() override { return target_.runningAccount(); }
  bool accountMay(std::string_view path, std::int64_t account, bool forWriting) override {
    return target_.accountMay(path, account, forWriting);
  }
  std::optional<std::string> accountNamed(std::int64_t account) override {
    return target_.accountNamed(account);
  }
  std::optional<std::string> groupNamed(std::int64_t group) override {
    return target_.groupNamed(group);
  }
  std::optional<std::int64_t> accountNumber(std::string_view name) override {
    return target_.accountNumber(name);
  }
  std::optional<std::vector<std::int64_t>> groupsOf(std::int64_t account) override {
    return target_.groupsOf(account);
  }
  // An empty optional passes through as it is and stays distinct from a list with no members.
  std::optional<std::vector<std::int64_t>> groupMembers(std::int64_t group) override {
    return target_.groupMembers(group);
  }

 private:
  BoardInspection& target_;
};

// A terminal that forwards every operation to another one.
class TerminalWrapper : public Terminal {
 public:
  explicit TerminalWrapper(Terminal& target) : target_(target) {}

  // Overriding one property leaves the others with the target: a double that denies being a
  // terminal still reports the target's width.
  bool stdoutIsTerminal() override { return target_.stdoutIsTerminal(); }
  bool stdinIsTerminal() override { return target_.stdinIsTerminal(); }
  bool drawsUtf8() override { return target_.drawsUtf8(); }
  ScreenCharset screenCharset() override { return target_.screenCharset(); }
  bool takesEscapes() override { return target_.takesEscapes(); }
  bool colourRefused() override { return target_.colourRefused(); }
  int width() override { return target_.width(); }
  void writeOut(std::string_view bytes) override { target_.writeOut(bytes); }
  Status outputStatus() override { return target_.outputStatus(); }
  void clearControllingTerminal() override { target_.clearControllingTerminal(); }
  std::optional<int> cursorColumn(int timeoutMs) override {
    return target_.cursorColumn(timeoutMs);
  }
  void pause(int milliseconds) override { target_.pause(milliseconds); }
  void discardTypedKeys() override { target_.discardTypedKeys(); }
  void waitForKey() override { target_.waitForKey(); }
  // The target fills `line` and uses up its own input: with "first" and "second" waiting, one call
  // gives "first" and leaves "second" for whoever reads next, through the wrapper or directly.
  bool readInputLine(std::string& line) override { return target_.readInputLine(line); }
  void writeError(std::string_view bytes) override { target_.writeError(bytes); }

 protected:
  Terminal& target() { return target_; }

 private:
  Terminal& target_;
};

}  // namespace mossbell::platform
