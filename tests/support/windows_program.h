// Starts child processes for the Windows whole-program tests: the built
// programs in a board directory, as a board's after-call event would run
// them, with the stand-in converter and compiler first on PATH.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/board_dir.h"
#include "support/program_result.h"

namespace mossbell::support {

// Where one standard handle of a child is connected.
struct Stream {
  enum class Kind {
    nullDevice,  // NUL
    capture,     // a temporary file, deleted afterwards, whose bytes `run` returns
    file,        // `path`: read for standard input, created or emptied for output
    missing,     // no handle at all (the child's standard handle is null)
    unreadPipe,  // the writing end of a pipe whose reading end is already closed
  };
  Kind kind = Kind::nullDevice;
  std::string path;

  static Stream nullDevice() { return {Kind::nullDevice, ""}; }
  static Stream capture() { return {Kind::capture, ""}; }
  static Stream file(std::string path) { return {Kind::file, std::move(path)}; }
  static Stream missing() { return {Kind::missing, ""}; }
  static Stream unreadPipe() { return {Kind::unreadPipe, ""}; }
};

// Everything about how one child is started. Names and paths are byte
// strings in the system's code page.
struct Launch {
  std::string program;            // a path to the program file; it is not looked up on PATH
  std::vector<std::string> args;  // after the program's own name, each quoted as the C runtime
                                  // splits a command line
  std::string directory;          // the working directory; empty: the test's own
  std::string pathPrefix;         // put first on PATH when not empty
  // Entries set or replaced; a name replaces the entries of that name in any letter case.
  std::vector<std::pair<std::string, std::string>> environment;
  // Names whose entries are removed, in any letter case.
  std::vector<std::string> removed;
  Stream in = Stream::nullDevice();
  Stream out = Stream::capture();
  Stream err = Stream::capture();
  // A file the child inherits an open read-write handle to besides its
  // standard handles; empty: none.
  std::string inheritedFile;
};

// A started child. It inherits its standard handles and `inheritedFile`,
// and no other handle of the test process.
class Child {
 public:
  // Starts `launch`. Throws std::runtime_error naming the step (open,
  // CreateProcessW ...) and the system's error number when the child cannot
  // be started.
  static Child start(const Launch& launch);

  // Ends a child still running; closes the captures.
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Waits up to `timeout` for the child to end. Returns its exit status, or
  // nothing when it is still running.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // Ends the child with TerminateProcess and waits for it; does nothing once
  // it has ended.
  void kill();

  // The bytes written so far to a captured standard output or error ("" when
  // that stream is not captured).
  std::string capturedOut() const { return captured(captureOut_); }
  std::string capturedErr() const { return captured(captureErr_); }

 private:
  Child() = default;
  static std::string captured(void* file);

  void* process_ = nullptr;
  std::optional<int> status_;
  void* captureOut_ = nullptr;
  void* captureErr_ = nullptr;
};

// Runs `launch` to its end, ending it after `timeout`.
ProgramResult run(const Launch& launch, std::chrono::seconds timeout = std::chrono::seconds(30));

// The built mossbell run in `dir` with `binDir` first on PATH; standard input
// from NUL, standard output and error captured.
Launch mossbellIn(const std::string& dir, const std::string& binDir);

// What the stand-in converter and compiler print.
inline const std::string converterSays = "ansi2mec stand-in\n";
inline const std::string compilerSays = "mecca stand-in\n";

// Puts the stand-in program into `binDir` (created when missing) as `name`.exe.
void copyStandIn(const std::string& binDir, const std::string& name);

// Puts the stand-in converter and compiler into `binDir` as ansi2mec.exe and
// mecca.exe. Each appends its name, its argument count and each argument to
// calls.log in its working directory and prints one line; the converter
// writes BASE.mec holding "MEC\r\n".
void writeStandIns(const std::string& binDir);

// A fresh board directory, the current directory for the object's life,
// with the stand-ins of writeStandIns in its bin folder. The board's own
// files are left to the test.
class StandInBoard {
 public:
  StandInBoard() { writeStandIns(bin_); }

  // mossbell in this board, as mossbellIn starts it.
  Launch mossbell() const { return mossbellIn(dir_.path(), bin_); }

 protected:
  BoardDir dir_;
  std::string bin_ = dir_.path() + "\\bin";
};

}  // namespace mossbell::support
