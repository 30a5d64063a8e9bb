// The one seam between mossbell and the operating system: files, the
// terminal, child processes and locks. Everything above this header is
// portable; each operating system has one implementation file. Tests replace
// any of the interfaces to watch or fail single operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mossbell::platform {

// What kind of failure an operation met, as far as the program cares.
enum class ErrorKind {
  none,
  notFound,        // the file (or a directory on its path) does not exist
  accessDenied,    // permission, read-only file, sharing or locking
  diskFull,        // no room, or fewer bytes accepted than handed over
  deviceError,     // an I/O error reported by a device
  notRegularFile,  // a directory, FIFO, socket or device where a file was expected
  badName,         // empty or rejected name
  timedOut,        // a lock that was not granted in time
  linkRefused,     // a symbolic link that may not be followed (see FileSystem)
  other,
};

// Result of one platform operation: success, or which operation failed and
// the system's own words for why. Every caller checks it.
struct Status {
  ErrorKind kind = ErrorKind::none;
  std::string operation;  // e.g. "open", "write", "fsync"
  std::string errorText;  // the system's error text, for diagnostics only

  bool ok() const { return kind == ErrorKind::none; }
  static Status success() { return {}; }
  static Status failure(ErrorKind kind, std::string operation, std::string errorText) {
    return {kind, std::move(operation), std::move(errorText)};
  }
};

// How an existing file is opened.
enum class OpenMode { readOnly, readWrite, writeOnly };

// An open file, owned by whoever holds it. Closing reports the system's
// answer; a file destroyed while still open is closed then, and a failure of
// that close is not reported (close first when it matters). Every operation
// on a closed file fails.
class File {
 public:
  virtual ~File() = default;

  virtual Status size(std::int64_t& bytes) = 0;
  // Reads up to `count` bytes at `offset`; `got` is 0 at or past the end.
  virtual Status readAt(std::int64_t offset, char* buffer, std::size_t count, std::size_t& got) = 0;
  // Where the file's data resumes: `dataOffset` is the first offset at or
  // after `offset` that is not in a hole (a stretch the file system keeps
  // no blocks for, which reads as zero bytes), or the file's size when
  // only a hole is left (`offset` itself when it lies at or past the end).
  // A file system that cannot tell answers `offset`.
  virtual Status nextData(std::int64_t offset, std::int64_t& dataOffset) = 0;
  // Writes the bytes at `offset`. Fewer bytes accepted than handed is a
  // diskFull failure; `written` tells how many were accepted.
  virtual Status writeAt(std::int64_t offset, const char* bytes, std::size_t count,
                         std::size_t& written) = 0;
  virtual Status flushToDisk() = 0;
  // Releases the file. It is released even when the system reports a failure.
  virtual Status close() = 0;
};

// The owned handle the file system hands out: move-only, closed on destruction.
using FileHandle = std::unique_ptr<File>;

// A file being replaced by a new one written beside it. Destroyed before
// commit() succeeded, it removes the new file and leaves the old one as it was.
class Replacement {
 public:
  virtual ~Replacement() = default;

  // The file to be replaced, open for reading; handed out once (nothing
  // when the replacement creates a file that did not exist).
  virtual FileHandle takeOriginal() = 0;
  // Whether the file replaced was reached through a symbolic link.
  virtual bool reachedThroughLink() const = 0;
  // Checks that the old file may be written, then creates the new file
  // empty beside it, never through a link (a stale one is removed first),
  // with the old file's owner, group (as far as this account may give them)
  // and permission bits, open for writing. Creating a file that did not
  // exist, it gets the bits of a file created without a model (see
  // modelNewFilesOn).
  virtual Status createNew(FileHandle& file) = 0;
  // Puts the new file (written, flushed and closed by then) in the old one's
  // place, provided the old file's name still names the file that was read,
  // and makes that durable. Creating, it fails when the name exists by then.
  virtual Status commit() = 0;
};

// Files, as mossbell needs them. Every file opened here is close-on-exec, so
// child processes never inherit it. Opening never blocks on a FIFO or device.
// A handle is set only when the open succeeds. A symbolic link is followed
// only when it belongs to the running account or to the owner of the file
// it leads to; no file is ever created through a link.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file. Fails with notFound when it is missing, and with
  // notRegularFile when the path names something other than a regular file
  // (for writeOnly a character device such as a printer is accepted).
  virtual Status openExisting(std::string_view path, OpenMode mode, FileHandle& file) = 0;
  // Creates a missing file empty with ordinary permissions, opened for
  // writing; an existing file is opened for writing and truncated to 0 bytes.
  virtual Status openTruncated(std::string_view path, FileHandle& file) = 0;
  // Opens a file for reading and writing, creating it empty when missing.
  virtual Status openOrCreateReadWrite(std::string_view path, FileHandle& file) = 0;
  // Creates a missing file empty and closes it again; an existing file is left alone.
  virtual Status createEmpty(std::string_view path) = 0;

  // Opens the file at `path` for reading, to be replaced by a new file of
  // `tempName` in the same directory. A symbolic link at `path` leads to the
  // file that is replaced; the file read is the file replaced.
  virtual Status openForReplace(std::string_view path, std::string_view tempName,
                                std::unique_ptr<Replacement>& replacement) = 0;
  // As openForReplace, for a file at `path` that does not exist yet: the
  // new file takes the name only if nothing has it when it is committed.
  virtual Status openForCreate(std::string_view path, std::string_view tempName,
                               std::unique_ptr<Replacement>& replacement) = 0;
  // Files created from now on (not the new file of a replacement, which
  // takes after the file it replaces) get the permission bits and, where the
  // system allows it, the group of the file at `path`. Until then a new
  // file gets the umask's bits and, in a directory whose group may write it,
  // that group (where this account may give it) with group read and write.
  virtual Status modelNewFilesOn(std::string_view path) = 0;

  // Takes an exclusive lock on `path` (created when missing, never deleted),
  // waiting up to `timeoutMs`, that only an account that may write the lock
  // file can take. The lock is held for as long as `lock` is. Where a lock
  // file can be deleted while it is held, the file `guarded` (the data the
  // lock keeps, when it exists and may be written) is locked too, so that a
  // run that lost its lock file's name still keeps the next run out.
  virtual Status lockExclusive(std::string_view path, std::string_view guarded, int timeoutMs,
                               FileHandle& lock) = 0;
};

// What an opened file is, as the account rule needs it: its owner, group,
// permission bits (the POSIX bits, 07777), number of names and kind.
struct FileFacts {
  std::int64_t owner = 0;
  std::int64_t group = 0;
  std::uint32_t mode = 0;
  std::int64_t links = 0;
  bool directory = false;
  bool regular = false;  // a regular file (not a link, device, FIFO or socket)
};

// Who the process runs as, and taking another account's identity. Systems
// whose accounts are not numbers (Windows) report no superuser and switch
// nothing.
class Accounts {
 public:
  virtual ~Accounts() = default;

  // Whether the process runs as the superuser (uid 0), whose opens no
  // permission bit stops.
  virtual bool runsAsSuperuser() = 0;
  // The facts of the file `name` in the current directory (`.` for the
  // directory itself), not following a symbolic link; notFound when missing.
  virtual Status factsOf(std::string_view name, FileFacts& facts) = 0;
  // Whether the account database has an entry for `account` (so that its
  // own group and its other groups are known).
  virtual bool isListed(std::int64_t account) = 0;
  // Takes `account`'s user id, its own group and the other groups the
  // account database lists for it, for good, for this process and the
  // children it starts; nothing of the starter's ids stays. Fails (notFound)
  // when the database has no entry for the account or its groups cannot be
  // had, and when any part is refused; the process may then hold some of
  // the new ids, and must not go on.
  virtual Status becomeAccount(std::int64_t account) = 0;
};

// What only the installer and its check of a board ask of the system,
// never to use a file but to word advice about it: whether a path is a
// directory, fits the system's limits or is a symbolic link itself, who
// owns it, an account's name, and what an account's permission bits let it
// do. Every answer is looked up afresh; a path that cannot be looked at
// gives the answer named for it.
class BoardInspection {
 public:
  virtual ~BoardInspection() = default;

  // Whether `path` names an existing directory.
  virtual bool isDirectory(std::string_view path) = 0;
  // Whether the system takes a path this long, and each of its parts.
  virtual bool pathFits(std::string_view path) = 0;
  // Whether `path` itself is a symbolic link.
  virtual bool isLink(std::string_view path) = 0;
  // Whether `a` and `b` name the same existing file, each followed through
  // its links: by device and inode number, or volume and file index, so
  // another spelling, a link and a second (hard) name all count. False when
  // either cannot be looked at.
  virtual bool sameFile(std::string_view a, std::string_view b) = 0;
  // Who owns `path`; nothing when it cannot be looked at, or where
  // accounts are not numbers.
  virtual std::optional<std::int64_t> ownerOf(std::string_view path) = 0;
  // An account's name ("account N" when the system has none for it).
  virtual std::string accountName(std::int64_t account) = 0;
  // The account this process runs as (whose permissions its opens use).
  virtual std::int64_t runningAccount() = 0;
  // Whether `account` may write (or, with `forWriting` false, read) `path`
  // by its permission bits; false when it cannot be looked at.
  virtual bool accountMay(std::string_view path, std::int64_t account, bool forWriting) = 0;

  // The account database, to judge a board for accounts other than this
  // process's and to name them in fixes (where accounts are not numbers it
  // lists none): the name of the account or group of that number, nothing
  // when the system has no entry for it; the number of the account of that
  // name; the groups the system lists for an account, its own group first,
  // nothing when it has no entry; the accounts it lists in a group (those
  // whose own group it is and its other members, each once, in no order;
  // none for a group nobody is listed in), nothing where accounts are not
  // numbers.
  virtual std::optional<std::string> accountNamed(std::int64_t account) = 0;
  virtual std::optional<std::string> groupNamed(std::int64_t group) = 0;
  virtual std::optional<std::int64_t> accountNumber(std::string_view name) = 0;
  virtual std::optional<std::vector<std::int64_t>> groupsOf(std::int64_t account) = 0;
  virtual std::optional<std::vector<std::int64_t>> groupMembers(std::int64_t group) = 0;
};

// How the terminal draws characters, from the locale's character set: UTF-8
// when it names UTF-8 or names none (the C and POSIX locales: today's
// terminals draw UTF-8); the PC's own code page when it names code page 437;
// ISO 8859-1 when it names that; otherwise only ASCII is safe to send.
enum class ScreenCharset { utf8, codePage437, latin1, ascii };

// The console: standard output, standard input and the controlling terminal.
// Console output never fails: bytes that standard output refuses are
// dropped, and the first refusal is kept for outputStatus.
class Terminal {
 public:
  virtual ~Terminal() = default;

  virtual bool stdoutIsTerminal() = 0;
  virtual bool stdinIsTerminal() = 0;
  // Whether the locale's character set is UTF-8, so typed text is UTF-8.
  virtual bool drawsUtf8() = 0;
  // How the terminal on standard output draws characters.
  virtual ScreenCharset screenCharset() = 0;
  // Whether the terminal takes escape sequences (TERM is not "dumb").
  virtual bool takesEscapes() = 0;
  // Whether the environment asks for no colour (NO_COLOR set, and not empty).
  virtual bool colourRefused() = 0;
  // Columns of the terminal on standard output; 0 when unknown.
  virtual int width() = 0;
  virtual void writeOut(std::string_view bytes) = 0;
  // Whether standard output took every byte writeOut handed it so far; when
  // it refused some, the first refusal ("write" and the system's words).
  virtual Status outputStatus() = 0;
  // Clears the controlling terminal when standard output is not a terminal;
  // does nothing when the process has no controlling terminal.
  virtual void clearControllingTerminal() = 0;
  // Asks the terminal where its cursor is; the column counted from 1, or
  // nothing when it does not answer within `timeoutMs`.
  virtual std::optional<int> cursorColumn(int timeoutMs) = 0;
  virtual void pause(int milliseconds) = 0;
  virtual void discardTypedKeys() = 0;
  // Waits for one key press, not echoed.
  virtual void waitForKey() = 0;
  // Reads one line typed on standard input, without its line end; false at
  // the end of the input.
  virtual bool readInputLine(std::string& line) = 0;
  virtual void writeError(std::string_view bytes) = 0;
};

// Child processes.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs `program` through the platform's command interpreter with `path`
  // handed over as one literal argument, and waits for it to end. A path
  // that interpreterTakesLiterally refuses is refused (badName), and
  // nothing starts. The child inherits the environment and the current
  // directory, and no descriptor but its three standard streams: on Windows
  // this process's own; on POSIX the null device to read and two pipes, in
  // a session of its own (with no controlling terminal), what it writes
  // copied to this process's standard output and error, each stream in
  // order, until the child has ended (what it left behind writes later is
  // not waited for); a stream of ours that refuses a write gets nothing
  // more. Fails only when the interpreter cannot be started
  // (on POSIX also when the null device or a pipe cannot be opened, or the
  // child's output cannot be read); the child's own exit status is not
  // looked at.
  virtual Status runWithPath(std::string_view program, std::string_view path) = 0;
  // Where `program` would be found by the command interpreter's search of
  // PATH; nothing when it is not there.
  virtual std::optional<std::string> findOnPath(std::string_view program) = 0;
  // The PATH this process hands its children, as findOnPath searches it:
  // entry by entry, in order. On POSIX ':' separates entries and an empty
  // one is the current directory, as the shell takes it; on Windows ';'
  // separates them, double quotes may hold one, empty ones are skipped, a
  // relative one is taken from the current directory, and the current
  // directory is searched only where an entry names it (the program is
  // handed to cmd by its full path, and cmd is started by its own, so
  // neither searches). Nothing when PATH is not set.
  virtual std::optional<std::string> searchPath() = 0;
  // The command interpreter runWithPath starts: the POSIX shell; on Windows
  // the program COMSPEC names when it is a full path to an existing file,
  // else the system's cmd.exe from the system directory, as a path.
  virtual std::string interpreter() = 0;
  // What the environment names as the command interpreter (COMSPEC, as
  // written) where the system has such a setting; nothing where it has none
  // or nothing is named. interpreter() differs from it when a run does not
  // take it.
  virtual std::optional<std::string> interpreterSetting() = 0;
};

// How this operating system writes paths and hands a path to its command
// interpreter: what the code above the seam needs to split a path, to know
// which paths a run can hand over, and to word its advice.
struct SystemConventions {
  std::string_view separators;          // the characters that end a directory's name
  bool driveLetters = false;            // "C:" at the start of a path names a drive
  std::string_view interpreterExpands;  // bytes the interpreter expands even inside quotes
  bool quotesPaths = false;             // paths are handed over in double quotes
  bool posixShell = true;               // advice is written for a POSIX shell, else for cmd
  // Paths starting "\\.\", "\\?\" or "\\SERVER\pipe\" reach devices and named
  // pipes, names such as NUL and COM1 name devices in every folder, and a
  // ":" after the drive names a stream of a file ("CALLERS:evil").
  bool deviceNames = false;
  // Each part of a path is opened without the dots and spaces it ends in
  // ("CALLER.BBS " opens "CALLER.BBS").
  bool dropsTrailingDotsAndSpaces = false;
};

// A POSIX system's: "/" separates, and the path reaches the shell as "$1",
// which it never expands.
inline constexpr SystemConventions posixConventions{"/", false, "", false, true, false};
// Windows': "\\" and "/" separate, "C:" names a drive, and paths are handed
// to cmd in double quotes, which keep spaces and & | ^ ( ) literal; cmd
// still expands "%NAME%" inside them. Device and pipe paths and device
// names exist, and a part's ending dots and spaces are dropped.
inline constexpr SystemConventions windowsConventions{"\\/", true, "%", true, false, true, true};

// This operating system's conventions: one of the two above.
SystemConventions systemConventions();

// Whether runWithPath can hand `path` to the command interpreter unchanged:
// it holds no byte the interpreter expands and, where paths are quoted, no
// double quote and no control byte.
inline bool interpreterTakesLiterally(std::string_view path, const SystemConventions& system) {
  for (char c : path) {
    if (system.interpreterExpands.find(c) != std::string_view::npos) return false;
    if (system.quotesPaths && (c == '"' || static_cast<unsigned char>(c) < 32)) return false;
  }
  return true;
}

// Whether `path` leaves the file namespace where the system has others: a
// device namespace path ("\\.\...", "\\?\...", "\??\..."), or a named pipe
// or mail slot on any machine ("\\SERVER\pipe\...", "\\SERVER\mailslot\..."),
// with either separator. Such a path is refused before anything is opened.
inline bool reachesAnotherNamespace(std::string_view path, const SystemConventions& system) {
  if (!system.deviceNames) return false;
  auto separator = [&](std::size_t i) {
    return i < path.size() && system.separators.find(path[i]) != std::string_view::npos;
  };
  auto endOfPart = [&](std::size_t i) { return i >= path.size() || separator(i); };
  if (separator(0) && path.size() >= 3 && path[1] == '?' && path[2] == '?' && endOfPart(3)) {
    return true;
  }
  if (!separator(0) || !separator(1)) return false;
  if (path.size() >= 3 && (path[2] == '.' || path[2] == '?') && endOfPart(3)) return true;
  std::size_t share = 2;
  while (!endOfPart(share)) ++share;  // past the server's name
  if (share >= path.size()) return false;
  std::size_t end = share + 1;
  while (!endOfPart(end)) ++end;
  std::string_view name = path.substr(share + 1, end - share - 1);
  auto named = [&](std::string_view word) {
    if (name.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      char c = name[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[i]) return false;
    }
    return true;
  };
  return named("pipe") || named("mailslot");
}

// Whether `path` is on a network share ("\\SERVER\SHARE\..."): opening it
// authenticates to that server with the account's network credentials.
inline bool onAShare(std::string_view path, const SystemConventions& system) {
  return system.deviceNames && path.size() > 2 &&
         system.separators.find(path[0]) != std::string_view::npos &&
         system.separators.find(path[1]) != std::string_view::npos &&
         !reachesAnotherNamespace(path, system);
}

// Whether the last part of `path` names a device in every folder: CON, PRN,
// AUX, NUL, COM1 to COM9 or LPT1 to LPT9 in any letter case, with or
// without an ending or a stream after "." or ":" (and spaces before it), as
// where such names exist. A superscript one, two or three counts as the
// digit of COM and LPT, as Windows counts it, in both spellings a path's
// bytes may have: UTF-8 (C2 B9, C2 B2, C2 B3), and the single bytes B9, B2
// and B3 of the ANSI code pages of the Latin-1 kind (1252 and its kin) in
// which the file functions read a path.
inline bool namesADevice(std::string_view path, const SystemConventions& system) {
  if (!system.deviceNames) return false;
  std::size_t start = path.find_last_of(system.separators);
  start = start == std::string_view::npos ? 0 : start + 1;
  if (start == 0 && system.driveLetters && path.size() >= 2 && path[1] == ':') start = 2;
  std::size_t end = path.find_first_of(".:", start);
  std::string name(path.substr(start, end == std::string_view::npos ? end : end - start));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL") return true;
  if (name.size() < 4 || !(name.starts_with("COM") || name.starts_with("LPT"))) return false;
  std::string_view digit = std::string_view(name).substr(3);
  if (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') return true;
  for (std::string_view superscript :
       {"\xB9", "\xB2", "\xB3", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"}) {
    if (digit == superscript) return true;
  }
  return false;
}

// Whether `path` names a stream of a file, where files have named streams
// (as device names exist): a ":" anywhere but after a drive letter at its
// start ("CALLERS:evil", "C:\BBS\CALLERS:x.ans", "C:CALLERS:x"). Such a
// path is refused before anything is opened.
inline bool namesAStream(std::string_view path, const SystemConventions& system) {
  if (!system.deviceNames) return false;
  std::size_t from = 0;
  if (system.driveLetters && path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    from = 2;
  }
  return path.find(':', from) != std::string_view::npos;
}

// Writes to standard output without allocating anything; for the report of
// a failure that leaves nothing else usable (memory exhausted at start-up).
void writeEmergency(std::string_view bytes) noexcept;

// The current directory's full path; nothing when the system cannot tell.
std::optional<std::string> currentDirectory();
// Makes `path` the current directory; false when it cannot. The file
// system takes the current directory's owner for the board's at each open
// (for the second names of a file it trusts), so it needs no word of this.
bool changeDirectory(std::string_view path);

// The full path of the directory that holds this process's own program
// file; nothing when the system cannot tell.
std::optional<std::string> programDirectory();

// The real implementations for this operating system.
std::unique_ptr<FileSystem> makeFileSystem();
std::unique_ptr<Terminal> makeTerminal();
std::unique_ptr<ProcessRunner> makeProcessRunner();
std::unique_ptr<Accounts> makeAccounts();
std::unique_ptr<BoardInspection> makeBoardInspection();

}  // namespace mossbell::platform
