#include "install/board_check.h"

#include <optional>

#include "install/byte_scan.h"
#include "install/check_common.h"
#include "install/check_parts.h"

namespace mossbell::install {
namespace {

using namespace check;

// How every run ends while the board file `name` cannot be opened.
std::string endingWithout(std::string_view name) {
  if (name == configurationFileName) return "every run " + configurationEnd;
  if (name == exclusionFileName) return exclusionEnd;
  return "every run for a caller with a name " + historyEnd;
}

// The command that lets the account of this process read the board file
// `name`: on a POSIX system, for a file of the group of a board directory
// that group may write and this account does not own (a node account's),
// group read (and write, for the history a run replaces); otherwise giving it to that account; for
// a link there (which a run could not open: a loop), removing it and creating the file afresh.
std::string grantFor(platform::BoardInspection& inspection, platform::Accounts& accounts,
                     const Findings& findings, const std::string& name) {
  if (!platform::systemConventions().posixShell) return "let the board's accounts read it";
  if (inspection.isLink(name)) {
    return "rm -f " + findings.pasted(name) + " && " + findings.installer();
  }
  platform::FileFacts board;
  platform::FileFacts file;
  constexpr std::uint32_t groupWrite = 0020;
  if (accounts.factsOf(".", board).ok() && accounts.factsOf(name, file).ok() &&
      board.owner != inspection.runningAccount() && (board.mode & groupWrite) != 0 &&
      file.group == board.group) {
    return std::string(name == historyName ? "chmod g+rw " : "chmod g+r ") + findings.pasted(name);
  }
  return "chown " + chownName(inspection, inspection.runningAccount()) + " " +
         findings.pasted(name);
}

}  // namespace

std::string Finding::line() const {
  return (where.empty() ? std::string("mossbell-install") : where) +
         (level == Level::problem ? ": problem: " : ": note: ") + text;
}

std::vector<Finding> checkBoard(platform::FileSystem& files, platform::BoardInspection& inspection,
                                platform::ProcessRunner& processes, platform::Accounts& accounts,
                                const CheckContext& context) {
  Findings findings(context.boardDirectory);
  std::optional<BulletinSettings> settings;
  for (std::string_view name : {configurationFileName, exclusionFileName, historyFileName}) {
    platform::Status status;
    std::optional<ByteFacts> bytes = scanFile(files, name, &status);
    if (!bytes) {
      if (status.kind == ErrorKind::linkRefused) continue;  // named with the links below
      findings.problem(std::string(name),
                       unopenable(std::string(name), status, endingWithout(name),
                                  grantFor(inspection, accounts, findings, std::string(name)),
                                  findings.installer()));
      continue;
    }
    if (name == configurationFileName) {
      settings = checkConfiguration(files, inspection, *bytes, findings);
    } else if (name == exclusionFileName) {
      checkExclusionList(files, *bytes, findings);
    } else {
      checkHistory(files, *bytes, findings);
    }
  }
  checkLinks(files, inspection, accounts, settings, findings);
  checkAccounts(inspection, findings);
  checkEveryAccount(accounts, inspection, inspection.runningAccount(), settings, context.accounts,
                    findings);
  checkLockBlockers(accounts, findings);
  checkNewHistoryName(accounts, findings);
  checkReadOnlyFiles(files, inspection, settings, findings);
  checkPrograms(processes, findings);
  checkInterpreter(processes, files, findings);
  checkSearchPath(processes, inspection, accounts, findings);
  return findings.take();
}

}  // namespace mossbell::install
