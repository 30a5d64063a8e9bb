#include "install/board_check.h"

#include <functional>
#include <optional>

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
// group read (and write, for the history a run replaces); otherwise giving
// it to that account; for a link there (which a run could not open: a
// loop), removing it and creating the file afresh.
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

std::vector<Finding> checkBoard(platform::FileSystem& files, platform::BoardInspection& inspection,
                                platform::ProcessRunner& processes, platform::Accounts& accounts,
                                const CheckContext& context, BoardReading& board) {
  Findings findings(context.boardDirectory);
  std::optional<BulletinSettings> settings;
  // Judges a board file that opened, read and closed (a file read as a whole
  // was read as a run reads it); the open, read or close the system refused
  // instead, with nothing judged.
  auto judged = [](const BoardFileReading& file, auto judge) {
    return [&file, judge] { return file.bytes ? judge(*file.bytes) : file.status; };
  };
  struct BoardFile {
    std::string_view name;
    std::function<platform::Status()> check;
  };
  const BoardFile boardFiles[] = {
      {configurationFileName, judged(board.configurationFile,
                                     [&](const ByteFacts& bytes) {
                                       settings = checkConfiguration(
                                           files, inspection, board.configuration, bytes, findings);
                                       return platform::Status::success();
                                     })},
      // The list is read here, once, as it is judged.
      {exclusionFileName,
       [&] {
         return checkExclusionList(std::move(board.exclusionList), board.exclusionFile, findings);
       }},
      {historyFileName, judged(board.historyFile,
                               [&](const ByteFacts& bytes) {
                                 checkHistory(board.history, bytes, findings);
                                 return platform::Status::success();
                               })},
  };
  for (const BoardFile& boardFile : boardFiles) {
    // A file the system does not let a run read is one finding, however far it read.
    platform::Status refused = boardFile.check();
    if (refused.ok()) continue;
    if (refused.kind == ErrorKind::linkRefused) continue;  // named with the links below
    std::string name(boardFile.name);
    std::string grant = grantFor(inspection, accounts, findings, name);
    findings.problem(name,
                     unopenable(name, refused, endingWithout(name), grant, findings.installer()));
  }
  if (board.historyFile.bytes) checkStoredCodes(board.history.lines, findings);
  if (settings) checkConverterOutput(files, inspection, *settings, findings);
  checkLinks(files, inspection, accounts, board, settings, findings);
  checkFileOwners(accounts, inspection, settings, findings);
  checkAccounts(inspection, findings);
  checkEveryAccount(accounts, inspection, inspection.runningAccount(), settings, context.accounts,
                    findings);
  checkLockBlockers(accounts, inspection, findings);
  checkNewHistoryName(accounts, findings);
  checkReadOnlyFiles(inspection, settings, findings);
  checkPrograms(processes, findings);
  checkInterpreter(processes, files, findings);
  checkSearchPath(processes, inspection, accounts, findings);
  return findings.take();
}

std::vector<Finding> checkBoard(platform::FileSystem& files, platform::BoardInspection& inspection,
                                platform::ProcessRunner& processes, platform::Accounts& accounts,
                                const CheckContext& context) {
  BoardReading board = readBoard(files, inspection, BoardUse::check);
  return checkBoard(files, inspection, processes, accounts, context, board);
}

}  // namespace mossbell::install
