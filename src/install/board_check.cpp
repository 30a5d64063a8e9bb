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
// `name`: on a POSIX system, giving it to that account.
std::string grantFor(platform::BoardInspection& inspection, const Findings& findings,
                     const std::string& name) {
  if (!platform::systemConventions().posixShell) return "let the board's accounts read it";
  return "chown " + runningName(inspection) + " " + findings.pasted(name);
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
      findings.problem(
          std::string(name),
          unopenable(std::string(name), status, endingWithout(name),
                     grantFor(inspection, findings, std::string(name)), findings.installer()));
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
  checkLockBlockers(accounts, findings);
  checkNewHistoryName(accounts, findings);
  checkPrograms(processes, findings);
  checkSearchPath(processes, inspection, accounts, findings);
  return findings.take();
}

}  // namespace mossbell::install
