#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/board_facts.h"
#include "core/path_parts.h"
#include "install/check_common.h"
#include "install/check_parts.h"

namespace mossbell::install::check {
// ---- PATH ----

namespace {

constexpr std::uint32_t groupWrite = 0020;
constexpr std::uint32_t othersWrite = 0002;
constexpr std::int64_t superuser = 0;

// The facts of `path`, following a symbolic link to a directory (its "."
// is the directory itself), or why there are none: `unreadable` when the
// system cannot say who may write it (Windows keeps that in access lists,
// not in numbers). A path that is missing, or that this account may not
// reach (nor a run as it), gives nothing and is not unreadable.
struct Looked {
  std::optional<platform::FileFacts> facts;
  bool unreadable = false;
};
Looked factsFollowing(platform::Accounts& accounts, const std::string& path, bool directory) {
  platform::FileFacts facts;
  platform::Status status = accounts.factsOf(path, facts);
  if (!status.ok()) {
    return {std::nullopt,
            status.kind != ErrorKind::notFound && status.kind != ErrorKind::accessDenied};
  }
  if (facts.directory || facts.regular) return {facts};
  if (!directory || !accounts.factsOf(path + "/.", facts).ok()) return {};
  return {facts};
}

// Who besides root and `account` may write a file or directory with these
// facts, in words ("" when nobody). A directory's sticky bit does not help:
// whoever may write it may add a program that is not there yet.
std::string otherWriters(platform::BoardInspection& inspection, const platform::FileFacts& facts,
                         std::int64_t account) {
  if (facts.owner != superuser && facts.owner != account) {
    return inspection.accountName(facts.owner) + ", who owns it,";
  }
  if ((facts.mode & othersWrite) != 0) return "every account";
  if ((facts.mode & groupWrite) != 0 && facts.group != 0) {
    return "its group (group " + std::to_string(facts.group) + ")";
  }
  return "";
}

// Whether a PATH entry or a program's path is a full path, which neither
// the directory a run is in nor its drive changes: from "/" on POSIX; from
// a drive's root ("C:\\") or a share's ("\\\\SERVER\\") on Windows, where
// "\\BIN" and "C:BIN" still hang on the current drive and its directory.
bool fullyQualified(const std::string& path, const platform::SystemConventions& system) {
  auto separator = [&](std::size_t i) {
    return i < path.size() && system.separators.find(path[i]) != std::string_view::npos;
  };
  if (!system.driveLetters) return separator(0);
  if (path.size() >= 2 && path[1] == ':') return separator(2);
  return separator(0) && separator(1) && path.size() > 2 && !separator(2);
}

// The entries of a PATH value, in order, empty ones included: split at
// ':' for the POSIX shell; for cmd at ';' outside double quotes, which are
// taken off (a quoted entry may hold ';').
std::vector<std::string> entriesOf(const std::string& path,
                                   const platform::SystemConventions& system) {
  char between = system.posixShell ? ':' : ';';
  std::vector<std::string> entries(1);
  bool quoted = false;
  for (char c : path) {
    if (c == '"' && !system.posixShell) {
      quoted = !quoted;
    } else if (c == between && !quoted) {
      entries.emplace_back();
    } else {
      entries.back().push_back(c);
    }
  }
  return entries;
}

// A directory's path as two spellings of it compare: "/" between parts
// and none at the end, "." parts dropped and ".." parts taking back the one
// before; on Windows each part without the dots and spaces it ends in and
// in small letters, as the system opens it.
std::string comparable(const std::string& path, const platform::SystemConventions& system) {
  auto separator = [&](char c) { return system.separators.find(c) != std::string_view::npos; };
  std::vector<std::string> parts;
  std::string part;
  auto endPart = [&] {
    while (system.dropsTrailingDotsAndSpaces && !part.empty() && part != "." && part != ".." &&
           (part.back() == '.' || part.back() == ' ')) {
      part.pop_back();
    }
    bool drive = parts.size() == 1 && parts.front().ends_with(':');
    if (part == "..") {
      if (!parts.empty() && !(drive && parts.size() == 1)) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (char c : path) {
    if (separator(c)) {
      endPart();
    } else {
      part.push_back(system.driveLetters && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a')
                                                                 : c);
    }
  }
  endPart();
  std::string joined;
  if (!path.empty() && separator(path[0]))
    joined = path.size() > 1 && separator(path[1]) ? "//" : "/";
  for (std::size_t i = 0; i < parts.size(); ++i) joined += (i == 0 ? "" : "/") + parts[i];
  return joined;
}

// The fix for a PATH entry: the same PATH with full paths only and
// without the board directory, to be used by the after-call event.
std::string pathFix(const std::vector<std::string>& entries, const std::string& board,
                    const platform::SystemConventions& system) {
  std::string kept;
  for (const std::string& entry : entries) {
    if (!fullyQualified(entry, system) || comparable(entry, system) == board) continue;
    if (!kept.empty()) kept += system.posixShell ? ":" : ";";
    kept +=
        !system.posixShell && entry.find(';') != std::string::npos ? "\"" + entry + "\"" : entry;
  }
  return "fix: give the after-call event full paths only: " +
         (system.posixShell ? "PATH=" + shellQuoted(kept) : "set \"PATH=" + kept + "\"");
}

// The fix for a file or directory that `writers` may write: root's own,
// written by nobody else.
std::string ownFix(const std::string& pasted) {
  return "fix: chown root " + pasted + " && chmod go-w " + pasted;
}

}  // namespace

namespace {

// "a run as sysop"; "a run" where accounts are not numbers.
std::string runsAs(platform::BoardInspection& inspection) {
  if (inspection.runningAccount() < 0) return "a run";
  return "a run as " + runningName(inspection);
}

// What the checks of one PATH share: its entries, the fix that keeps its
// full paths but the board directory's, and the board directory as an
// entry naming it compares.
struct SearchPath {
  std::vector<std::string> entries;
  std::string board;
  std::string fix;
  std::string runs;
};

// An entry that is empty, relative or the board directory, or that another
// account may write. An entry whose writers the system cannot tell is added
// to `unread`.
void checkEntry(const SearchPath& path, std::size_t i, platform::Accounts& accounts,
                platform::BoardInspection& inspection, Findings& findings,
                std::vector<std::string>& unread) {
  const std::string& entry = path.entries[i];
  const platform::SystemConventions& system = findings.system();
  std::string which = "PATH's entry " + std::to_string(i + 1);
  if (entry.empty() && system.posixShell) {
    findings.problem("", which + " is empty, which the shell takes for the current directory, so " +
                             path.runs + " starts any ansi2mec or mecca put in the board " +
                             "directory; " + path.fix);
  } else if (entry.empty()) {
    findings.note("", which + " is empty; a run skips it, but a program that takes an empty " +
                          "entry for the current directory starts any ansi2mec or mecca put in " +
                          "the board directory; " + path.fix);
  } else if (!fullyQualified(entry, system)) {
    findings.problem("", which + ", " + entry + ", is relative to the directory a run is in, so " +
                             path.runs + " starts any ansi2mec or mecca put there; " + path.fix);
  } else if (Looked looked = factsFollowing(accounts, entry, true); looked.unreadable) {
    if (comparable(entry, system) != path.board) {
      unread.push_back(entry);
      return;
    }
    findings.problem("", which + ", " + entry + ", is the board directory, so " + path.runs +
                             " starts any ansi2mec or mecca put in it; " + path.fix);
  } else if (looked.facts && looked.facts->directory) {
    std::string writers = otherWriters(inspection, *looked.facts, inspection.runningAccount());
    if (writers.empty()) return;
    findings.problem(
        "", which + ", the directory " + entry + ": " + writers + " may write it, so " + path.runs +
                " may start an ansi2mec or mecca of theirs; " + ownFix(findings.pasted(entry)));
  }
}

// The converter or compiler found on PATH: a path the command interpreter
// would change (a run does not start it), or a file another account may
// write.
void checkFound(const SearchPath& path, std::string_view program, const std::string& found,
                platform::Accounts& accounts, platform::BoardInspection& inspection,
                Findings& findings) {
  if (!platform::interpreterTakesLiterally(found, findings.system())) {
    findings.problem(found, "its path holds %, which the command interpreter would expand, so " +
                                std::string("a run does not start it: ") + afterHistory +
                                " when it comes to " + std::string(program) + "; fix: move " +
                                std::string(program) + " to a folder whose path holds no % " +
                                "(or rename the folder), on the after-call event's PATH");
    return;
  }
  if (!fullyQualified(found, findings.system())) return;  // relative: named with its entry
  std::optional<platform::FileFacts> facts = factsFollowing(accounts, found, false).facts;
  if (!facts) return;
  std::string writers = otherWriters(inspection, *facts, inspection.runningAccount());
  if (writers.empty()) return;
  findings.problem(found, writers + " may write it, so " + path.runs +
                              " starts whatever they make of " + std::string(program) + "; " +
                              ownFix(findings.pasted(found)));
}

// How many of `entries` a run searches: up to the one that holds the later
// found of the converter and the compiler (what follows it changes nothing
// while both stay); all of them when either is missing or its folder is
// not named as an entry names it.
std::size_t entriesSearched(platform::ProcessRunner& processes,
                            const std::vector<std::string>& entries, const Findings& findings) {
  const platform::SystemConventions& system = findings.system();
  std::size_t searched = 0;
  for (std::string_view program : {converterProgram, compilerProgram}) {
    std::optional<std::string> found = processes.findOnPath(program);
    std::optional<std::string> folder =
        found ? mossbell::directoryOf(*found, system) : std::nullopt;
    if (!folder) return entries.size();
    std::string wanted = comparable(*folder, system);
    std::size_t i = 0;
    while (i < entries.size() &&
           comparable(findings.fullPath(entries[i].empty() ? "." : entries[i]), system) != wanted) {
      ++i;
    }
    if (i == entries.size()) return entries.size();
    searched = std::max(searched, i + 1);
  }
  return searched;
}

}  // namespace

// Entries a run's search would take that let another account choose the
// program it starts: an empty or relative entry (the directory the run is
// in, or one below it), the board directory where who may write it cannot
// be read, a directory another account may write, and a converter or
// compiler another account may write or the interpreter would change. The
// entries a run searches whose writers cannot be read are named in one note.
void checkSearchPath(platform::ProcessRunner& processes, platform::BoardInspection& inspection,
                     platform::Accounts& accounts, Findings& findings) {
  std::optional<std::string> value = processes.searchPath();
  if (!value) return;
  const platform::SystemConventions& system = findings.system();
  SearchPath path;
  path.entries = entriesOf(*value, system);
  path.board = comparable(findings.boardDirectory(), system);
  path.fix = pathFix(path.entries, path.board, system);
  path.runs = runsAs(inspection);
  std::vector<std::string> unread;
  std::size_t searched = entriesSearched(processes, path.entries, findings);
  for (std::size_t i = 0; i < path.entries.size(); ++i) {
    std::vector<std::string> named;
    checkEntry(path, i, accounts, inspection, findings, named);
    if (i < searched) unread.insert(unread.end(), named.begin(), named.end());
  }
  if (!unread.empty()) {
    std::string folders;
    for (const std::string& folder : unread) folders += (folders.empty() ? "" : ", ") + folder;
    findings.note("", "who may write PATH's folders " + folders + " cannot be read here, so " +
                          "--check cannot tell whether another account may put an ansi2mec or " +
                          "mecca there that " + path.runs + " would start; fix: let only " +
                          (system.posixShell ? "root and the board's account write them"
                                             : "administrators and the board's account write "
                                               "them (icacls shows who may)"));
  }
  for (std::string_view program : {converterProgram, compilerProgram}) {
    std::optional<std::string> found = processes.findOnPath(program);
    if (found) checkFound(path, program, *found, accounts, inspection, findings);
  }
}

// The command interpreter a run starts the converter through: missing (or
// not a file), every run fails there. A setting (COMSPEC) a run does not
// take, since it is relative or names no file, is a note: a run starts the
// system's interpreter instead, but the event's other programs may take it.
void checkInterpreter(platform::ProcessRunner& processes, platform::FileSystem& files,
                      Findings& findings) {
  std::string interpreter = processes.interpreter();
  std::optional<std::string> setting = processes.interpreterSetting();
  bool named = setting && *setting == interpreter;
  if (setting && !named) {
    bool relative = !fullyQualified(*setting, findings.system());
    findings.note("", "COMSPEC is " + *setting +
                          (relative ? ", not a full path, which would be taken from the folder "
                                      "a program is in (a cmd.exe put in the board directory)"
                                    : ", which names no file") +
                          ", so a run does not take it and starts " + interpreter +
                          "; the after-call event's other programs may take it; fix: set "
                          "\"COMSPEC=%SystemRoot%\\System32\\cmd.exe\" in the after-call "
                          "event's batch file");
  }
  platform::Status status = openStatus(files, interpreter);
  // Only what the system's own start would meet: a link the board's rules
  // would not follow, or a file this account may not read, still starts.
  if (status.kind != ErrorKind::notFound && status.kind != ErrorKind::notRegularFile) return;
  bool cmd = !findings.system().posixShell;
  std::string what = status.kind == ErrorKind::notFound ? "does not exist" : "is not a program";
  findings.problem("", "the command interpreter " + interpreter +
                           (named ? " (COMSPEC names it) " : " ") + what + ", so " + afterHistory +
                           " when it cannot start the converter" +
                           (cmd ? (named ? " (set it in the after-call event's batch file)" : "") +
                                      std::string("; fix: set "
                                                  "\"COMSPEC=%SystemRoot%\\System32\\cmd.exe\"")
                                : "; fix: reinstall the system's shell"));
}

}  // namespace mossbell::install::check
