// Starts child processes for the tests: the built programs in a board
// directory, as a board would run them, and helpers such as a lock holder.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/board_dir.h"
#include "support/program_result.h"

namespace mossbell::support {

// Where one standard stream of a child is connected.
struct Stream {
  enum class Kind {
    nullDevice,  // /dev/null
    capture,     // an unnamed temporary file whose bytes `run` returns
    file,        // `path`: read for standard input, created or emptied for output
    closed,      // no descriptor at all
    unreadPipe,  // the writing end of a pipe whose reading end is already closed
    terminal,    // the launch's pseudo-terminal
  };
  Kind kind = Kind::nullDevice;
  std::string path;

  static Stream nullDevice() { return {Kind::nullDevice, ""}; }
  static Stream capture() { return {Kind::capture, ""}; }
  static Stream file(std::string path) { return {Kind::file, std::move(path)}; }
  static Stream closed() { return {Kind::closed, ""}; }
  static Stream unreadPipe() { return {Kind::unreadPipe, ""}; }
  static Stream terminal() { return {Kind::terminal, ""}; }
};

struct TerminalSize {
  int rows = 25;
  int columns = 80;
};

// Everything about how one child is started.
struct Launch {
  std::string program;            // a path; it is not looked up on PATH
  std::vector<std::string> args;  // after the program's own name
  std::string directory;          // the working directory; empty: the test's own
  std::string pathPrefix;         // put first on PATH when not empty
  std::vector<std::pair<std::string, std::string>> environment;  // set or replaced
  Stream in = Stream::nullDevice();
  Stream out = Stream::capture();
  Stream err = Stream::capture();
  std::string descriptor3;               // a file opened read-write on descriptor 3; empty: none
  bool newSession = true;                // no controlling terminal, as under a board's event runner
  std::optional<TerminalSize> terminal;  // a pseudo-terminal as the controlling terminal
  // How long the child may take from fork to exec (opening its streams,
  // changing directory); after that it is killed and the start fails.
  std::chrono::milliseconds startLimit{30'000};
};

// A started child. The child begins with the default handling of every
// signal the test ignores and an empty signal mask.
class Child {
 public:
  // Starts `launch`. Throws std::runtime_error naming the step (openpty,
  // fork, open, chdir, exec ...) and the system's words when the child cannot
  // be started, or saying it did not reach exec within launch.startLimit; no
  // child is left behind then.
  static Child start(const Launch& launch);

  // Kills and reaps a child still running; closes the terminal and captures.
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The master side of the pseudo-terminal; -1 without one.
  int terminal() const { return master_; }

  // Waits up to `timeout` for the child to end. Returns its exit status (-1
  // when a signal ended it), or nothing when it is still running.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // Ends the child with SIGKILL and reaps it; does nothing once it has ended.
  void kill();

  // The bytes written so far to a captured standard output or error ("" when
  // that stream is not captured).
  std::string capturedOut() const { return captured(captureOut_); }
  std::string capturedErr() const { return captured(captureErr_); }

  // The child `pid` that this process forked itself, to wait for and kill.
  static Child adopt(pid_t pid);

 private:
  Child() = default;
  static std::string captured(int fd);

  pid_t pid_ = -1;
  std::optional<int> status_;
  int master_ = -1;
  int captureOut_ = -1;
  int captureErr_ = -1;
};

// Runs `launch` to its end, killing it after `timeout`.
ProgramResult run(const Launch& launch, std::chrono::seconds timeout = std::chrono::seconds(30));

// The built mossbell run in `dir` with `binDir` first on PATH; standard input
// from /dev/null, standard output and error captured, in a new session. The
// program is where every account may run it (forEveryAccount).
Launch mossbellIn(const std::string& dir, const std::string& binDir);

// Makes `launch` start its program (through /usr/bin/setpriv) as `account`
// with `group` and no other groups.
void asAccount(Launch& launch, uid_t account, gid_t group);

// Makes `launch` start its program (through /bin/sh) under the file mode
// mask `mask`, such as "022".
void underUmask(Launch& launch, const std::string& mask);

// Starts a process that takes an open-file lock on the file `name` in `dir`
// (a write lock on the file opened for reading and writing, created when
// missing, or a read lock on it opened for reading), as `account` when one
// is given, and holds it for `seconds`; returns once it holds it. Ending
// the process frees the lock. Throws std::runtime_error when it could not
// take the lock within 5 s.
struct LockHolder {
  std::string name = "MOSSBELL.LCK";
  bool readLock = false;
  std::optional<std::pair<uid_t, gid_t>> account;
};
Child holdLock(const std::string& dir, const LockHolder& holder, int seconds);

// Starts a process that, as `account` with `group`, swaps the names `first`
// and `second` in `dir` (renameat2 with RENAME_EXCHANGE) as fast as it can
// until it is killed: the racer a window of a few instructions needs.
Child swapInLoop(const std::string& dir, const std::string& first, const std::string& second,
                 uid_t account, gid_t group);

// The board lock held as a run holds it: a write lock on MOSSBELL.LCK.
Child holdBoardLock(const std::string& dir, int seconds);

// Stand-in converter and compiler as writeStandIns writes them say these.
inline const std::string converterSays = "ansi2mec stand-in\n";
inline const std::string compilerSays = "mecca stand-in\n";

// Writes stand-in "ansi2mec" and "mecca" scripts into `binDir`. Each appends
// its name, its argument count and each argument to calls.log in its working
// directory, and prints one line. The converter writes BASE.mec holding
// `mecContent`, or the bytes of the file MOSSBELL_STAND_IN_MEC names.
// With MOSSBELL_STAND_IN_HANDLES naming a log, each first appends "NAME:"
// and then " PATH" for each descriptor above 2 it inherited that is open on
// a file or directory (PATH relative to the working directory when the file
// is in it, "." for the directory itself), and "\n": as the Windows
// stand-ins do.
void writeStandIns(const std::string& binDir, const std::string& mecContent = "MEC\r\n",
                   bool withConverter = true);

// A fresh board directory, the current directory for the object's life,
// with the stand-ins of writeStandIns in its bin/ folder. The board's own
// files are left to the test.
class StandInBoard {
 public:
  StandInBoard() { writeStandIns(bin_); }

  // mossbell in this board, as mossbellIn starts it.
  Launch mossbell() const { return mossbellIn(dir_.path(), bin_); }

 protected:
  BoardDir dir_;
  std::string bin_ = dir_.path() + "/bin";
};

// Writes an executable shell script `name` holding `body` into `binDir`.
void writeScript(const std::string& binDir, const std::string& name, const std::string& body);

}  // namespace mossbell::support
