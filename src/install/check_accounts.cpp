#include <optional>

#include "console/cp437.h"
#include "core/records.h"
#include "core/stage_failure.h"
#include "fileio/text_line_reader.h"
#include "install/board_files.h"
#include "install/byte_scan.h"
#include "install/check_common.h"
#include "install/check_parts.h"
#include "run/message_pairs.h"

namespace mossbell::install::check {
// ---- links, accounts, programs ----

// A symbolic link among the board's files that a run would refuse.
// What a refused name at `path` is, and its fix: the symbolic link itself,
// a second name of a file (a hard link), or a symbolic link among the
// directories on its way.
std::string refusedLinkWords(platform::BoardInspection& inspection, platform::Accounts& accounts,
                             const std::string& path, const Findings& findings,
                             std::string_view line1) {
  std::string ends = "a run refuses it and ends with \"" + std::string(line1) + "\"; fix: ";
  if (inspection.isLink(path)) {
    return "a symbolic link that belongs neither to this account nor to the owner of the file it "
           "leads to; " +
           ends + "put the file itself in its place";
  }
  platform::FileFacts facts;
  if (accounts.factsOf(path, facts).ok() && facts.regular && facts.links > 1) {
    std::string pasted = findings.pasted(path);
    std::string copy = findings.pasted(path + ".copy");
    return "a second name (a hard link) of a file that belongs neither to this account nor to "
           "the board directory's owner; " +
           ends + "give it a file of its own: cp " + pasted + " " + copy + " && mv " + copy + " " +
           pasted;
  }
  return "a symbolic link among the directories on its path belongs neither to this account nor "
         "to the owner of what it leads to; " +
         ends + "put the directory itself in its place, or correct the path";
}

void checkLinks(platform::FileSystem& files, platform::BoardInspection& inspection,
                platform::Accounts& accounts, const BoardReading& board,
                const std::optional<BulletinSettings>& settings, Findings& findings) {
  // The board's own files were opened once by the reading, which kept how.
  const BoardFileReading* boardFiles[] = {&board.configurationFile, &board.exclusionFile,
                                          &board.historyFile};
  std::vector<std::pair<std::string, std::string_view>> uses = {
      {configurationName, configurationPair.line1},
      {exclusionName, exclusionListPair.line1},
      {historyName, historyPair.line1}};
  if (settings && !settings->callerRecordPath.empty()) {
    uses.emplace_back(settings->callerRecordPath, callerRecordPair.line1);
  }
  if (settings && !settings->bulletinBase.empty() &&
      settings->bulletinBase.size() <= maxBaseLength) {
    uses.emplace_back(bulletinPath(settings->bulletinBase), historyPair.line1);
    uses.emplace_back(sourcePath(settings->bulletinBase), historyPair.line1);
  }
  for (std::size_t i = 0; i < uses.size(); ++i) {
    const auto& [path, line1] = uses[i];
    bool refused = i < std::size(boardFiles) ? boardFiles[i]->status.kind == ErrorKind::linkRefused
                                             : isRefusedLink(files, path);
    if (!refused) continue;
    // A file refused for whose it is: named by checkFileOwners.
    if (!inspection.isLink(path) && foreignFile(accounts, inspection, path)) continue;
    findings.problem(path, refusedLinkWords(inspection, accounts, path, findings, line1));
  }
  if (inspection.isLink(lockFileName)) {
    findings.problem(std::string(lockFileName),
                     "a symbolic link; a run never takes its lock through a link and " +
                         historyEnd + "; fix: remove it (a run creates the file)");
  }
}

// What keeps `account` (named in `who`, e.g. "nobody, who owns the board
// directory,") from running in the board directory; `grant` is the fix that
// lets it write a file. `historyNamed`: the history's finding is made already.
void checkAccount(platform::BoardInspection& inspection, std::int64_t account,
                  const std::string& name, const std::string& who, const std::string& grant,
                  bool historyNamed, Findings& findings) {
  std::string runs = "runs as " + name;
  if (!inspection.accountMay(".", account, true)) {
    findings.problem(
        ".", who + " may not write it, so " + runs + " cannot replace the history and end with \"" +
                 std::string(historyPair.line1) + "\"; fix: " + grant + " " + findings.pasted("."));
  }
  if (!historyNamed && inspection.ownerOf(historyName) &&
      !inspection.accountMay(historyName, account, true)) {
    findings.problem(historyName, who + " may not write it, so " + runs + " end with \"" +
                                      std::string(historyPair.line1) + "\"; fix: " + grant + " " +
                                      findings.pasted(historyName));
  }
  std::string lock(lockFileName);
  if (inspection.ownerOf(lock) && !inspection.accountMay(lock, account, true)) {
    findings.problem(lock, who + " may not write it, so " + runs +
                               " cannot take the lock and end with \"" +
                               std::string(historyPair.line1) +
                               "\"; a run creates it anew; fix: rm -f " + findings.pasted(lock));
  }
}

// The account that owns the board directory, and the account running this
// check (found as the owner of this process's entry in /proc, where the
// system has one), which is the account a run started the same way has.
void checkAccounts(platform::BoardInspection& inspection, Findings& findings) {
  std::optional<std::int64_t> owner = inspection.ownerOf(".");
  if (!owner) return;
  std::string name = inspection.accountName(*owner);
  std::optional<std::int64_t> historyOwner = inspection.ownerOf(historyName);
  bool historyElsewhere = historyOwner && *historyOwner != *owner;
  if (historyElsewhere && !inspection.accountMay(historyName, *owner, true)) {
    findings.problem(historyName,
                     "belongs to " + inspection.accountName(*historyOwner) + ", and " + name +
                         ", who owns the board directory, may not write it, so runs as " + name +
                         " end with \"" + std::string(historyPair.line1) + "\"; fix: chown " +
                         chownName(inspection, *owner) + " " + findings.pasted(historyName));
  } else if (historyElsewhere) {
    findings.note(historyName, "belongs to " + inspection.accountName(*historyOwner) +
                                   ", but the board directory to " + name +
                                   "; runs replace it and keep " +
                                   inspection.accountName(*historyOwner) +
                                   " as its owner where the system allows it (if " + name +
                                   " should own it); fix: chown " + chownName(inspection, *owner) +
                                   " " + findings.pasted(historyName));
  }
  checkAccount(inspection, *owner, name, name + ", who owns the board directory,", "chmod u+w",
               historyElsewhere, findings);
  std::int64_t running = inspection.runningAccount();
  if (running != *owner) {
    std::string runner = inspection.accountName(running);
    // A node account of a board its group shares: the group's bits.
    std::string grant = sharesTheBoard(inspection)
                            ? "chmod g+rw"
                            : "run mossbell as the directory's owner, or share a group with " +
                                  runner + " and chmod g+w";
    checkAccount(inspection, running, runner, runner + ", the account running this check,", grant,
                 false, findings);
  }
}

// On Windows every file has one permission of its own, the read-only
// attribute: a run cannot replace a read-only history nor write a
// read-only bulletin or lock file; a read-only configuration or exclusion
// list only keeps the installer from replacing it.
void checkReadOnlyFiles(platform::BoardInspection& inspection,
                        const std::optional<BulletinSettings>& settings, Findings& findings) {
  if (platform::systemConventions().posixShell) return;  // the permission bits are judged
  std::vector<std::pair<std::string, bool>> written = {{configurationName, false},
                                                       {exclusionName, false},
                                                       {historyName, true},
                                                       {std::string(lockFileName), true}};
  if (settings && !settings->bulletinBase.empty() &&
      settings->bulletinBase.size() <= maxBaseLength) {
    written.emplace_back(bulletinPath(settings->bulletinBase), true);
    written.emplace_back(sourcePath(settings->bulletinBase), true);
  }
  std::int64_t account = inspection.runningAccount();
  for (const auto& [path, runWrites] : written) {
    // Looked at without opening it (--check opens each board file once):
    // missing, a directory, or a name the system cannot look up, is named
    // elsewhere.
    if (!inspection.accountMay(path, account, false) || inspection.isDirectory(path)) continue;
    if (inspection.accountMay(path, account, true)) continue;
    std::string fix = "; fix: attrib -r " + findings.pasted(path);
    if (runWrites) {
      findings.problem(path, "has the read-only attribute, so every run for a caller with a name " +
                                 historyEnd + fix);
    } else {
      findings.note(path,
                    "has the read-only attribute; runs read it, but mossbell-install "
                    "--force cannot replace it" +
                        fix);
    }
  }
}

// What lets an account outside the board keep every run waiting: a lock
// file it may open (an account that opens a file can lock it) and reach
// through every directory from "/" on, the board directory's included. A
// run takes that permission away from a lock file of the account it acts
// as (the one this process runs as) itself, so only another account's lock
// file is a problem. Nothing is locked on the directory, so who may open it
// does not matter.
void checkLockBlockers(platform::Accounts& accounts, platform::BoardInspection& inspection,
                       Findings& findings) {
  constexpr std::uint32_t othersReadWrite = 0006;
  platform::FileFacts board;
  if (!accounts.factsOf(".", board).ok()) return;
  std::string lock(lockFileName);
  std::string waits = "and one that holds a lock on it keeps every run waiting until it " +
                      historyEnd + "; fix: chmod ";
  platform::FileFacts facts;
  if (accounts.factsOf(lock, facts).ok() && facts.regular && (facts.mode & othersReadWrite) != 0 &&
      facts.owner != inspection.runningAccount()) {
    Passers passers = outsidersPassing(accounts, inspection, findings.boardDirectory(), true);
    if (!passers.none()) {
      findings.problem(lock, passers.subject(inspection) + " may open it (mode " +
                                 octal(facts.mode) + "), " + waits + "o-rw " +
                                 findings.pasted(lock));
    }
  }
}

// MOSSBELL.NEW is the name a run writes the new history under; a directory
// there cannot be replaced, so every run with a caller fails.
void checkNewHistoryName(platform::Accounts& accounts, Findings& findings) {
  std::string name(historyTempName);
  platform::FileFacts facts;
  if (!accounts.factsOf(name, facts).ok() || !facts.directory) return;
  findings.problem(name,
                   "a directory, where a run writes the new history; every run for a caller "
                   "with a name " +
                       historyEnd + "; fix: rm -r " + findings.pasted(name));
}

// The converter and compiler are looked up on this process's PATH, which
// need not be the after-call event's. A missing one does not end the run
// with a failure: the shell reports it and the run ends with "Done." and
// status 0. So it is a note: --check cannot know the event's PATH, and the
// run's own status does not change.
void checkPrograms(platform::ProcessRunner& processes, Findings& findings) {
  const std::string what[2] = {"the shell reports it and the bulletin is not converted",
                               "the shell reports it and the bulletin is not compiled"};
  int i = 0;
  for (std::string_view program : {converterProgram, compilerProgram}) {
    if (!processes.findOnPath(program)) {
      findings.note("", std::string(program) + " was not found on PATH; a run still ends with " +
                            "\"Done.\" and status 0, but " + what[i] +
                            "; fix: put it on the after-call " +
                            "event's PATH, and run --check with that same PATH");
    }
    ++i;
  }
}

}  // namespace mossbell::install::check
