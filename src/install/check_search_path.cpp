#include <optional>
#include <string>
#include <vector>

#include "core/board_facts.h"
#include "install/check_common.h"
#include "install/check_parts.h"

namespace mossbell::install::check {
// ---- PATH ----

namespace {

constexpr std::uint32_t groupWrite = 0020;
constexpr std::uint32_t othersWrite = 0002;
constexpr std::int64_t superuser = 0;

// The facts of `path`, following a symbolic link to a directory (its "."
// is the directory itself); nothing when it cannot be looked at.
std::optional<platform::FileFacts> factsFollowing(platform::Accounts& accounts,
                                                  const std::string& path, bool directory) {
  platform::FileFacts facts;
  if (!accounts.factsOf(path, facts).ok()) return std::nullopt;
  if (facts.directory || facts.regular) return facts;
  if (!directory || !accounts.factsOf(path + "/.", facts).ok()) return std::nullopt;
  return facts;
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

// The entries of a PATH value, in order, empty ones included.
std::vector<std::string> entriesOf(const std::string& path) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  for (;;) {
    std::size_t colon = path.find(':', start);
    entries.push_back(path.substr(start, colon == std::string::npos ? colon : colon - start));
    if (colon == std::string::npos) return entries;
    start = colon + 1;
  }
}

// The fix for a PATH entry: the same PATH without its empty and relative
// entries, to be used by the after-call event.
std::string pathFix(const std::vector<std::string>& entries) {
  std::string kept;
  for (const std::string& entry : entries) {
    if (!entry.starts_with('/')) continue;
    kept += (kept.empty() ? "" : ":") + entry;
  }
  return "fix: give the after-call event full paths only: PATH=" + shellQuoted(kept);
}

// The fix for a file or directory that `writers` may write: root's own,
// written by nobody else.
std::string ownFix(const std::string& pasted) {
  return "fix: chown root " + pasted + " && chmod go-w " + pasted;
}

}  // namespace

// Entries a run's shell would search that let another account choose the
// program it starts: an empty or relative entry (the directory the run is
// in, or one below it), a directory another account may write, and a
// converter or compiler another account may write.
void checkSearchPath(platform::ProcessRunner& processes, platform::BoardInspection& inspection,
                     platform::Accounts& accounts, Findings& findings) {
  std::optional<std::string> path = processes.searchPath();
  if (!path) return;
  std::vector<std::string> entries = entriesOf(*path);
  std::int64_t account = inspection.runningAccount();
  std::string runs = "a run as " + runningName(inspection);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    std::string which = "PATH's entry " + std::to_string(i + 1);
    if (entry.empty()) {
      findings.problem(
          "", which + " is empty, which the shell takes for the current directory, so " + runs +
                  " starts any ansi2mec or mecca put in the board directory; " + pathFix(entries));
    } else if (!entry.starts_with('/')) {
      findings.problem("", which + ", " + entry +
                               ", is relative to the directory a run is in, so " + runs +
                               " starts any ansi2mec or mecca put there; " + pathFix(entries));
    } else if (std::optional<platform::FileFacts> facts = factsFollowing(accounts, entry, true)) {
      std::string writers = facts->directory ? otherWriters(inspection, *facts, account) : "";
      if (writers.empty()) continue;
      findings.problem(
          "", which + ", the directory " + entry + ": " + writers + " may write it, so " + runs +
                  " may start an ansi2mec or mecca of theirs; " + ownFix(findings.pasted(entry)));
    }
  }
  for (std::string_view program : {converterProgram, compilerProgram}) {
    std::optional<std::string> found = processes.findOnPath(program);
    if (!found || !found->starts_with('/')) continue;  // relative: named above
    std::optional<platform::FileFacts> facts = factsFollowing(accounts, *found, false);
    if (!facts) continue;
    std::string writers = otherWriters(inspection, *facts, account);
    if (writers.empty()) continue;
    findings.problem(*found, writers + " may write it, so " + runs +
                                 " starts whatever they make of " + std::string(program) + "; " +
                                 ownFix(findings.pasted(*found)));
  }
}

// The command interpreter a run starts the converter through: missing (or
// not a file), every run fails there.
void checkInterpreter(platform::ProcessRunner& processes, platform::FileSystem& files,
                      Findings& findings) {
  std::string interpreter = processes.interpreter();
  platform::Status status = openStatus(files, interpreter);
  // Only what the system's own start would meet: a link the board's rules
  // would not follow, or a file this account may not read, still starts.
  if (status.kind != ErrorKind::notFound && status.kind != ErrorKind::notRegularFile) return;
  bool cmd = !platform::systemConventions().posixShell;
  std::string what = status.kind == ErrorKind::notFound ? "does not exist" : "is not a program";
  findings.problem("", "the command interpreter " + interpreter +
                           (cmd ? " (COMSPEC names it) " : " ") + what + ", so " + afterHistory +
                           " when it cannot start the converter" +
                           (cmd ? " (set it in the after-call event's batch file); fix: set "
                                  "\"COMSPEC=%SystemRoot%\\System32\\cmd.exe\""
                                : "; fix: reinstall the system's shell"));
}

}  // namespace mossbell::install::check
