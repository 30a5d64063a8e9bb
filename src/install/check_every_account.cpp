#include <algorithm>
#include <charconv>
#include <optional>
#include <set>

#include "core/board_facts.h"
#include "install/check_common.h"
#include "install/check_parts.h"
#include "run/message_pairs.h"

namespace mossbell::install::check {
namespace {

constexpr std::uint32_t readBit = 4;
constexpr std::uint32_t writeBit = 2;
constexpr std::uint32_t searchBit = 1;

// One account that runs the board, or (without `account`) any account of
// the group `groups.front()`.
struct Runner {
  std::optional<std::int64_t> account;
  std::vector<std::int64_t> groups;  // none for an account the database has no entry for
  std::string who;                   // as a finding names it
  bool owner = false;                // the board directory's owner
  std::string as;                    // "as nobody", "as any of them"
  bool listed = true;                // the account database has an entry for the account
};

// A file or directory a run needs, and how a run ends without it.
struct Need {
  std::string path;
  std::uint32_t bits = 0;
  std::string ending;
};

// The permission bits of `facts` that apply to `runner` (rwx as 4 2 1).
std::uint32_t bitsFor(const platform::FileFacts& facts, const Runner& runner) {
  if (runner.account && *runner.account == 0) return 7;
  if (runner.account && facts.owner == *runner.account) return (facts.mode >> 6) & 7;
  if (std::find(runner.groups.begin(), runner.groups.end(), facts.group) != runner.groups.end()) {
    return (facts.mode >> 3) & 7;
  }
  return facts.mode & 7;
}

std::string letters(std::uint32_t bits) {
  std::string text;
  if ((bits & readBit) != 0) text += "r";
  if ((bits & writeBit) != 0) text += "w";
  if ((bits & searchBit) != 0) text += "x";
  return text;
}

std::string verbs(std::uint32_t bits) {
  std::vector<std::string> all;
  if ((bits & readBit) != 0) all.emplace_back("read");
  if ((bits & writeBit) != 0) all.emplace_back("write");
  if ((bits & searchBit) != 0) all.emplace_back("search");
  std::string text;
  for (std::size_t i = 0; i < all.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == all.size() ? " or " : ", ") + all[i];
  }
  return text;
}

// The one command that lets `runner` use the file: the owner's bits of a
// file that is its own, the file given to the directory's owner and group,
// the group's bits of a file of the runner's group, or the runner added to
// the board directory's group (an account without an entry given one, in
// that group).
std::string fixFor(const Runner& runner, const platform::FileFacts& facts, std::uint32_t bits,
                   const platform::FileFacts& board, platform::BoardInspection& database,
                   const std::string& pasted) {
  std::string chmod = "chmod ";
  if (runner.account && facts.owner == *runner.account) {
    return chmod + "u+" + letters(bits) + " " + pasted;
  }
  if (runner.owner) {
    std::string chown = "chown " + chownName(database, board.owner) + ":" +
                        chgrpName(database, board.group) + " " + pasted;
    if ((((facts.mode >> 6) & 7) & bits) == bits) return chown;
    return chown + " && " + chmod + "u+" + letters(bits) + " " + pasted;
  }
  bool inFileGroup =
      std::find(runner.groups.begin(), runner.groups.end(), facts.group) != runner.groups.end();
  if (inFileGroup) return chmod + "g+" + letters(bits) + " " + pasted;
  bool inBoardGroup =
      std::find(runner.groups.begin(), runner.groups.end(), board.group) != runner.groups.end();
  if (inBoardGroup) {
    std::string chgrp = "chgrp " + chgrpName(database, board.group) + " " + pasted;
    if ((((facts.mode >> 3) & 7) & bits) == bits) return chgrp;
    return chgrp + " && " + chmod + "g+" + letters(bits) + " " + pasted;
  }
  std::string group = chgrpName(database, board.group);
  std::string account = chownName(database, runner.account.value_or(0));
  if (runner.listed) return "usermod -a -G " + group + " " + account;
  // usermod changes entries only: an account without one gets its first.
  return "useradd -M -u " + account + " -G " + group + " -s /usr/sbin/nologin board" + account;
}

// The directory part of `path`, "." for a name in the board directory.
std::string directoryPart(const std::string& path) {
  return directoryOf(path).value_or(".");
}

// What a run needs of the board's files and directories, by what exists.
std::vector<Need> needsOf(platform::Accounts& accounts,
                          const std::optional<BulletinSettings>& settings) {
  platform::FileFacts facts;
  auto exists = [&](const std::string& path) { return accounts.factsOf(path, facts).ok(); };
  std::string each = "every run for a caller with a name ";
  std::vector<Need> needs = {{".", readBit | writeBit | searchBit, each + historyEnd},
                             {configurationName, readBit, "every run " + configurationEnd},
                             {exclusionName, readBit, exclusionEnd},
                             {historyName, readBit | writeBit, each + historyEnd}};
  std::string lock(lockFileName);
  if (exists(lock)) needs.push_back({lock, readBit | writeBit, each + historyEnd});
  if (!settings) return needs;
  const std::string& record = settings->callerRecordPath;
  if (!record.empty()) {
    std::string ending = "every run " + callerEnd;
    if (directoryOf(record)) needs.push_back({directoryPart(record), searchBit, ending});
    needs.push_back({record, readBit, ending});
  }
  const std::string& base = settings->bulletinBase;
  if (base.empty() || base.size() > maxBaseLength) return needs;
  if (directoryOf(base)) {
    needs.push_back({directoryPart(base), searchBit, afterHistory});
  }
  bool created = false;  // a file the run creates in the bulletin's directory
  for (const std::string& path : {bulletinPath(base), sourcePath(base)}) {
    if (exists(path)) {
      // The run reads the end of the converter's output before it appends.
      needs.push_back(
          {path, path == bulletinPath(base) ? writeBit : readBit | writeBit, afterHistory});
    } else {
      created = true;
    }
  }
  if (created && directoryOf(base)) {
    needs.push_back({directoryPart(base), writeBit | searchBit, afterHistory});
  }
  return needs;
}

// An account given by its number: digits only, within range.
std::optional<std::int64_t> numberIn(const std::string& name) {
  std::int64_t number = 0;
  const char* end = name.data() + name.size();
  auto [stop, error] = std::from_chars(name.data(), end, number);
  if (name.empty() || name.front() == '-' || error != std::errc() || stop != end) {
    return std::nullopt;
  }
  return number;
}

// The board directory's owner (`owner`) or a named account, judged with the
// groups the account database lists for it; one without an entry is judged
// with no group at all (a run never gives an account a group the database
// does not list), and its findings say so.
Runner runnerFor(platform::BoardInspection& database, std::int64_t account, bool owner) {
  std::optional<std::vector<std::int64_t>> groups = database.groupsOf(account);
  std::string name = chownName(database, account);
  std::string who = name;
  if (owner)
    who += groups ? ", who owns the board directory," : ", who owns the board directory and";
  if (!groups) {
    who += std::string(owner ? "" : ", which") +
           " has no entry in the account database (so no group counts for it),";
  }
  return {account,           groups.value_or(std::vector<std::int64_t>{}), who, owner, "as " + name,
          groups.has_value()};
}

// The accounts to judge, each once: the owner (unless it runs this check),
// the group (when it may write the board directory), and those named that
// are neither (a name given twice, or an account given by name and number,
// is judged once; an unknown name is named once).
std::vector<Runner> runnersOf(const platform::FileFacts& board, platform::BoardInspection& database,
                              std::int64_t running, const std::vector<std::string>& named,
                              Findings& findings) {
  std::vector<Runner> runners;
  if (board.owner != running) {
    runners.push_back(runnerFor(database, board.owner, true));
  }
  if ((board.mode & 0020) != 0 && board.group != 0) {
    runners.push_back(
        {std::nullopt,
         {board.group},
         "the accounts of the board directory's group " + chgrpName(database, board.group),
         false,
         "as any of them"});
  }
  std::set<std::int64_t> judged = {running, board.owner};
  std::set<std::string> unknown;
  for (const std::string& name : named) {
    std::optional<std::int64_t> account = database.accountNumber(name);
    if (!account) account = numberIn(name);
    if (!account) {
      if (!unknown.insert(name).second) continue;
      findings.problem("", "--account " + name +
                               ": the system has no account of that name, so the board was not "
                               "judged for it; fix: give an account's name or number");
      continue;
    }
    if (!judged.insert(*account).second) continue;
    runners.push_back(runnerFor(database, *account, false));
  }
  return runners;
}

}  // namespace

void checkEveryAccount(platform::Accounts& accounts, platform::BoardInspection& database,
                       std::int64_t running, const std::optional<BulletinSettings>& settings,
                       const std::vector<std::string>& named, Findings& findings) {
  platform::FileFacts board;
  if (!accounts.factsOf(".", board).ok()) return;
  std::vector<Runner> runners = runnersOf(board, database, running, named, findings);
  std::vector<Need> needs = needsOf(accounts, settings);
  for (const Runner& runner : runners) {
    for (const Need& need : needs) {
      // The owner's use of the directory, the history and the lock is
      // judged with the accounts of this process.
      if (runner.owner && (need.path == "." || need.path == historyName ||
                           need.path == std::string(lockFileName))) {
        continue;
      }
      platform::FileFacts facts;
      if (!accounts.factsOf(need.path, facts).ok()) continue;  // missing: named elsewhere
      if (!facts.directory && !facts.regular) continue;        // links, devices: elsewhere
      std::uint32_t lacking = need.bits & ~bitsFor(facts, runner);
      if (lacking == 0) continue;
      std::string pasted = findings.pasted(need.path);
      findings.problem(
          need.path, runner.who + " may not " + verbs(lacking) + " it (mode " + octal(facts.mode) +
                         ", owner " + chownName(database, facts.owner) + ", group " +
                         chgrpName(database, facts.group) + "), so " + runner.as + ", " +
                         need.ending +
                         "; fix: " + fixFor(runner, facts, need.bits, board, database, pasted));
    }
  }
}

}  // namespace mossbell::install::check
