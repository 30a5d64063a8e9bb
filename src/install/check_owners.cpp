// The files a run refuses for whose they are (the owner rule of the run's
// opens), each named with the stage the run then ends at and the chown that
// gives it to the directory's owner.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/board_facts.h"
#include "install/board_files.h"
#include "install/check_common.h"
#include "install/check_parts.h"
#include "platform/owner_rule.h"
#include "run/message_pairs.h"

namespace mossbell::install::check {
namespace {

constexpr std::uint32_t othersWrite = 0002;
constexpr std::uint32_t ownerRead = 0400;
constexpr std::uint32_t ownerWrite = 0200;

// A file a run opens, what it needs of it, and how a run ends when it
// refuses it.
struct Used {
  std::string path;
  std::uint32_t ownerBits;  // what a run needs of its owner's bits
  std::string ending;
  bool remade = false;  // a run creates it when it is missing
};

// The files a run opens, each once, in the order a run opens them.
std::vector<Used> usedFiles(const std::optional<BulletinSettings>& settings) {
  std::string each = "every run for a caller with a name ";
  std::vector<Used> used = {{configurationName, ownerRead, "every run " + configurationEnd}};
  if (settings && !settings->callerRecordPath.empty()) {
    used.push_back({settings->callerRecordPath, ownerRead, "every run " + callerEnd});
  }
  used.push_back({exclusionName, ownerRead, exclusionEnd});
  used.push_back({historyName, ownerRead | ownerWrite, each + historyEnd});
  used.push_back({std::string(lockFileName), ownerRead | ownerWrite, each + historyEnd, true});
  if (settings && !settings->bulletinBase.empty() &&
      settings->bulletinBase.size() <= maxBaseLength) {
    used.push_back({bulletinPath(settings->bulletinBase), ownerWrite, afterHistory, true});
    used.push_back(
        {sourcePath(settings->bulletinBase), ownerRead | ownerWrite, afterHistory, true});
  }
  std::vector<Used> once;
  for (Used& file : used) {
    auto same = [&](const Used& earlier) { return earlier.path == file.path; };
    if (std::none_of(once.begin(), once.end(), same)) once.push_back(std::move(file));
  }
  return once;
}

std::string letters(std::uint32_t ownerBits) {
  return std::string((ownerBits & ownerRead) != 0 ? "r" : "") +
         ((ownerBits & ownerWrite) != 0 ? "w" : "");
}

// What the file is, why a run refuses it, how the run ends, and the one
// command (as root) that gives it to the directory's owner, and for a node
// board to the directory's group, with the owner's bits a run needs.
std::string refusalWords(platform::BoardInspection& inspection, const ForeignFile& foreign,
                         const Used& used, const Findings& findings) {
  const platform::FileFacts& directory = foreign.directoryFacts;
  std::int64_t running = inspection.runningAccount();
  std::string runner = inspection.accountName(running);
  std::string group = chgrpName(inspection, directory.group);
  std::string writers =
      (directory.mode & othersWrite) != 0 ? "every account" : "its group " + group;
  std::string whose = running == directory.owner ? "files of its own"
                                                 : "files of its own or of the directory's owner";
  if (foreign.nodeBoard) whose += ", of group " + group + " or of an account of that group";
  std::string pasted = findings.pasted(used.path);
  std::string fix = "chown " + chownName(inspection, directory.owner) +
                    (foreign.nodeBoard ? ":" + group : "") + " " + pasted;
  std::uint32_t lacking = used.ownerBits & ~foreign.file.mode;
  if (lacking != 0) fix += " && chmod u+" + letters(lacking) + " " + pasted;
  return "belongs to " + inspection.accountName(foreign.file.owner) + ", in a directory " +
         writers + " may write (mode " + octal(directory.mode) + ", owner " +
         inspection.accountName(directory.owner) + "), where a run as " + runner + " uses only " +
         whose + ", so " + used.ending + "; as root, give it to the directory's owner" +
         (used.remade ? ", or move it away (a run creates its own)" : "") + "; fix: " + fix;
}

}  // namespace

std::optional<ForeignFile> foreignFile(platform::Accounts& accounts,
                                       platform::BoardInspection& inspection,
                                       const std::string& path) {
  ForeignFile foreign;
  if (!accounts.factsOf(path, foreign.file).ok() || !foreign.file.regular ||
      foreign.file.links != 1) {
    return std::nullopt;
  }
  foreign.directory = directoryOf(path).value_or(".");
  platform::FileFacts& directory = foreign.directoryFacts;
  bool found = accounts.factsOf(foreign.directory, directory).ok() && directory.directory;
  // A directory reached through a link: the directory it leads to.
  if (!found && !accounts.factsOf(foreign.directory + "/.", directory).ok()) return std::nullopt;
  platform::OwnerRuleFacts facts{foreign.file.owner, foreign.file.group, directory.owner,
                                 directory.group, directory.mode};
  auto isMember = [&](std::int64_t account, std::int64_t group) {
    std::optional<std::vector<std::int64_t>> groups = inspection.groupsOf(account);
    return groups && std::find(groups->begin(), groups->end(), group) != groups->end();
  };
  if (!platform::ownerRuleRefuses(facts, inspection.runningAccount(), isMember)) {
    return std::nullopt;
  }
  foreign.nodeBoard = platform::isNodeBoard(directory.mode);
  return foreign;
}

void checkFileOwners(platform::Accounts& accounts, platform::BoardInspection& inspection,
                     const std::optional<BulletinSettings>& settings, Findings& findings) {
  for (const Used& used : usedFiles(settings)) {
    std::optional<ForeignFile> foreign = foreignFile(accounts, inspection, used.path);
    if (!foreign) continue;
    findings.problem(used.path, refusalWords(inspection, *foreign, used, findings));
  }
}

}  // namespace mossbell::install::check
