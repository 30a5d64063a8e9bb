// Stand-ins for the platform layer: a file system that can fail any single
// operation, a terminal that records what is written, and a process runner
// that records what it is asked to start.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/forwarding.h"
#include "platform/platform.h"

namespace mossbell::support {

// Holds the real file system, so it exists before the wrapper around it.
struct RealFileSystemHolder {
  std::unique_ptr<platform::FileSystem> real = platform::makeFileSystem();
};

// The real file system, with every operation counted and listed, and one
// chosen operation made to fail. Files it opens are wrapped the same way.
class FaultyFileSystem final : private RealFileSystemHolder, public platform::FileSystemWrapper {
 public:
  FaultyFileSystem() : FileSystemWrapper(*real) {}

  // Makes the `nth` call (counted from 1) of `operation` fail with `kind`
  // ("open", "create", "size", "read", "data" (where data resumes after a
  // hole), "write", "flush", "close", "model", "replace" (beginning a
  // replacement), "newFile", "commit", "lock").
  // A failing "write" accepts half of its bytes first when `shortWrite`.
  void failOn(std::string operation, int nth, platform::ErrorKind kind = platform::ErrorKind::other,
              bool shortWrite = false);
  // Makes every call of `operation` whose path argument contains `pathPart` fail.
  void failPath(std::string operation, std::string pathPart,
                platform::ErrorKind kind = platform::ErrorKind::accessDenied);

  // Makes the first call of `operation` whose path contains `pathPart` throw
  // std::bad_alloc, as an allocation failing at that moment would.
  void throwOnce(std::string operation, std::string pathPart);

  // Every operation made so far, as "operation path" in order.
  const std::vector<std::string>& log() const { return log_; }
  int count(const std::string& operation) const;
  // The bytes read so far from files opened by the path `path`.
  std::int64_t bytesRead(const std::string& path) const;
  bool touched(const std::string& pathPart) const;
  // The timeout the last lock was asked for, in milliseconds.
  int lastLockWait() const { return lastLockWait_; }

  platform::Status openExisting(std::string_view path, platform::OpenMode mode,
                                platform::FileHandle& file) override;
  platform::Status openTruncated(std::string_view path, platform::FileHandle& file) override;
  platform::Status openOrCreateReadWrite(std::string_view path,
                                         platform::FileHandle& file) override;
  platform::Status createEmpty(std::string_view path) override;
  platform::Status openForReplace(std::string_view path, std::string_view tempName,
                                  std::unique_ptr<platform::Replacement>& replacement) override;
  platform::Status openForCreate(std::string_view path, std::string_view tempName,
                                 std::unique_ptr<platform::Replacement>& replacement) override;
  platform::Status modelNewFilesOn(std::string_view path) override;
  platform::Status lockExclusive(std::string_view path, std::string_view guarded, int timeoutMs,
                                 platform::FileHandle& lock) override;

  // Files still open (the lock aside): a leak shows here.
  std::size_t openFiles() const { return openFiles_; }

  // Counts and lists one operation; the failure to return, if it is the
  // chosen one. Used by the files this file system hands out.
  std::optional<platform::Status> hit(const std::string& operation, std::string_view path);
  bool shortWriteNow() const { return shortWriteNow_; }
  void bytesRead(const std::string& path, std::size_t bytes) {
    bytesRead_[path] += static_cast<std::int64_t>(bytes);
  }
  void fileClosed() { --openFiles_; }
  // Wraps a file the real file system opened, when it did.
  platform::Status handOut(platform::Status opened, std::string_view path,
                           platform::FileHandle& file);

 private:
  struct Fault {
    int nth = 0;
    platform::ErrorKind kind = platform::ErrorKind::other;
    bool shortWrite = false;
  };
  struct PathFault {
    std::string operation;
    std::string pathPart;
    platform::ErrorKind kind;
  };
  // Wraps a replacement the real file system began, when it did.
  platform::Status handOutReplacement(platform::Status begun, std::string_view path,
                                      std::string_view tempName,
                                      std::unique_ptr<platform::Replacement>& replacement);

  std::map<std::string, int> counts_;
  std::map<std::string, std::int64_t> bytesRead_;
  std::map<std::string, Fault> faults_;
  std::vector<PathFault> pathFaults_;
  std::optional<std::pair<std::string, std::string>> throwing_;
  std::vector<std::string> log_;
  std::size_t openFiles_ = 0;
  int lastLockWait_ = -1;
  bool shortWriteNow_ = false;
};

// A terminal that keeps every byte written to standard output, and lists
// its key handling in order: "pause", "discard" (typed keys thrown away) and
// "wait" (for a key press).
class RecordingTerminal final : public platform::Terminal {
 public:
  explicit RecordingTerminal(bool isTerminal = false, int width = 0, bool utf8 = true)
      : isTerminal_(isTerminal), width_(width), utf8_(utf8) {}

  bool stdoutIsTerminal() override { return isTerminal_; }
  bool stdinIsTerminal() override { return stdinTerminal.value_or(isTerminal_); }
  bool drawsUtf8() override { return utf8_; }
  // UTF-8 when the locale is UTF-8; else as set (code page 437 by default).
  platform::ScreenCharset screenCharset() override {
    return utf8_ ? platform::ScreenCharset::utf8 : charset;
  }
  bool takesEscapes() override { return escapes; }
  bool colourRefused() override { return noColour; }
  int width() override { return width_; }
  void writeOut(std::string_view bytes) override { out += bytes; }
  platform::Status outputStatus() override { return platform::Status::success(); }
  void clearControllingTerminal() override { ++clears; }
  std::optional<int> cursorColumn(int) override { return cursorAnswer; }
  void pause(int) override { events.push_back("pause"); }
  void discardTypedKeys() override { events.push_back("discard"); }
  void waitForKey() override {
    ++keyWaits;
    events.push_back("wait");
  }
  bool readInputLine(std::string& line) override {
    if (input.empty()) return false;
    line = input.front();
    input.erase(input.begin());
    return true;
  }
  void writeError(std::string_view bytes) override { err += bytes; }

  std::vector<std::string> input;
  std::string err;

  std::string out;
  int clears = 0;
  int keyWaits = 0;
  std::vector<std::string> events;
  std::optional<int> cursorAnswer;
  platform::ScreenCharset charset = platform::ScreenCharset::codePage437;
  bool escapes = true;    // false: TERM=dumb
  bool noColour = false;  // true: NO_COLOR set
  // Whether standard input is a terminal, when it differs from standard output.
  std::optional<bool> stdinTerminal;

 private:
  bool isTerminal_;
  int width_;
  bool utf8_;
};

// A terminal whose standard output takes nothing (a full disk): every
// writeOut is dropped and counted, and outputStatus reports the refusal once
// there has been one. Everything else reaches `target`.
class RefusingTerminal final : public platform::TerminalWrapper {
 public:
  using TerminalWrapper::TerminalWrapper;

  void writeOut(std::string_view) override { ++refusedWrites; }
  platform::Status outputStatus() override {
    if (refusedWrites == 0) return platform::Status::success();
    return platform::Status::failure(platform::ErrorKind::diskFull, "write",
                                     "No space left on device");
  }

  int refusedWrites = 0;
};

// Records each program and path it is asked to run; runs nothing. Programs
// in `onPath` are found on PATH.
class RecordingProcessRunner final : public platform::ProcessRunner {
 public:
  std::optional<std::string> findOnPath(std::string_view program) override {
    for (const std::string& known : onPath) {
      if (known == program) return foundIn + known;
    }
    return std::nullopt;
  }

  std::optional<std::string> searchPath() override { return path; }
  std::string interpreter() override { return interpreterPath; }
  std::optional<std::string> interpreterSetting() override { return setting; }

  platform::Status runWithPath(std::string_view program, std::string_view path) override {
    calls.push_back(std::string(program) + " " + std::string(path));
    if (failFrom > 0 && static_cast<int>(calls.size()) >= failFrom) {
      return platform::Status::failure(platform::ErrorKind::notFound, "spawn", "no interpreter");
    }
    if (onRun) onRun(program, path);
    return platform::Status::success();
  }

  std::vector<std::string> calls;
  std::vector<std::string> onPath{"ansi2mec", "mecca"};
  std::string foundIn = "/stand-in/bin/";   // where findOnPath finds them
  int failFrom = 0;                         // the call (from 1) from which starting fails; 0: never
  std::optional<std::string> path;          // PATH as searchPath gives it (nothing: not judged)
  std::string interpreterPath = "/bin/sh";  // as interpreter gives it
  std::optional<std::string> setting;       // as interpreterSetting gives it
  std::function<void(std::string_view, std::string_view)> onRun;
};

}  // namespace mossbell::support
