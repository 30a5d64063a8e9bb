// Who outside the board may reach it: the directories from "/" down to the
// board directory, judged by their bits for the accounts that are neither
// root, the board directory's owner nor of its group.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "install/check_common.h"

namespace mossbell::install::check {
namespace {

constexpr std::uint32_t othersSearch = 0001;
constexpr std::uint32_t groupSearch = 0010;
constexpr std::uint32_t ownerSearch = 0100;

// The directories on the way to the board directory at the full path
// `board`: "/" and each directory below it, the board directory's own
// parent last (the board directory itself is "."); none for a path that is
// not a full POSIX path.
std::vector<std::string> directoriesAbove(const std::string& board) {
  if (!platform::systemConventions().posixShell || !board.starts_with('/')) return {};
  std::vector<std::string> above = {"/"};
  std::size_t end = board.size();
  while (end > 1 && board[end - 1] == '/') --end;  // "/srv/bbs/" is "/srv/bbs"
  for (std::size_t slash = board.find('/', 1); slash < end; slash = board.find('/', slash + 1)) {
    if (board[slash - 1] != '/') above.push_back(board.substr(0, slash));
  }
  return above;
}

// The outsiders among `candidates`.
std::vector<std::int64_t> outsidersAmong(std::vector<std::int64_t> candidates,
                                         platform::BoardInspection& inspection,
                                         const platform::FileFacts& board) {
  std::erase_if(candidates,
                [&](std::int64_t account) { return !isOutsider(inspection, account, board); });
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  return candidates;
}

// The outsiders that may pass the directory `facts` describes; nothing when
// every account may (its bits for others let it, or its group's members
// cannot be listed).
std::optional<std::vector<std::int64_t>> passersOf(const platform::FileFacts& facts,
                                                   platform::BoardInspection& inspection,
                                                   const platform::FileFacts& board) {
  if ((facts.mode & othersSearch) != 0) return std::nullopt;
  std::vector<std::int64_t> candidates;
  // Group 0 is root's: its members are taken to be as root is.
  if ((facts.mode & groupSearch) != 0 && facts.group != board.group && facts.group != 0) {
    std::optional<std::vector<std::int64_t>> members = inspection.groupMembers(facts.group);
    if (!members) return std::nullopt;
    candidates = *members;
  }
  if ((facts.mode & ownerSearch) != 0) candidates.push_back(facts.owner);
  return outsidersAmong(std::move(candidates), inspection, board);
}

}  // namespace

bool isOutsider(platform::BoardInspection& inspection, std::int64_t account,
                const platform::FileFacts& board) {
  if (account == 0 || account == board.owner) return false;
  std::optional<std::vector<std::int64_t>> groups = inspection.groupsOf(account);
  return !groups || std::find(groups->begin(), groups->end(), board.group) == groups->end();
}

Passers outsidersPassing(platform::Accounts& accounts, platform::BoardInspection& inspection,
                         const std::string& boardDirectory, bool intoTheBoard) {
  Passers passers;
  platform::FileFacts board;
  if (!accounts.factsOf(".", board).ok()) return passers;
  std::vector<std::string> directories = directoriesAbove(boardDirectory);
  if (intoTheBoard) directories.emplace_back(".");
  for (const std::string& directory : directories) {
    platform::FileFacts facts;
    // One that cannot be looked at keeps nobody out as far as is known.
    if (!accounts.factsOf(directory, facts).ok() || !facts.directory) continue;
    std::optional<std::vector<std::int64_t>> some = passersOf(facts, inspection, board);
    if (!some) continue;
    if (passers.every) {
      passers = {false, std::move(*some)};
      continue;
    }
    std::vector<std::int64_t> both;
    std::set_intersection(passers.accounts.begin(), passers.accounts.end(), some->begin(),
                          some->end(), std::back_inserter(both));
    passers.accounts = std::move(both);
  }
  return passers;
}

std::string Passers::subject(platform::BoardInspection& inspection) const {
  if (every) return "every account";
  constexpr std::size_t named = 3;
  std::string names;
  for (std::size_t i = 0; i < accounts.size() && i < named; ++i) {
    bool last = i + 1 == accounts.size();
    names += (i == 0 ? "" : last ? " and " : ", ") + chownName(inspection, accounts[i]);
  }
  if (accounts.size() > named) names += " and " + std::to_string(accounts.size() - named) + " more";
  return names + (accounts.size() == 1 ? ", an account" : ", accounts") +
         " outside the board that may pass every directory on the way,";
}

}  // namespace mossbell::install::check
