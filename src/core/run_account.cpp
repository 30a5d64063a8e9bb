#include "core/run_account.h"

#include "platform/owner_rule.h"

namespace mossbell {
namespace {

constexpr std::uint32_t groupWrite = platform::groupWriteBit;
constexpr std::uint32_t othersWrite = platform::othersWriteBit;
constexpr std::uint32_t sticky = platform::stickyBit;
constexpr std::int64_t superuserGroup = 0;

// Who besides the superuser may write `entry`, by its bits; a directory
// with the sticky bit lets nobody replace the files of others. Only a
// directory's and a regular file's bits say who may change them (a link's
// are always all set; devices and FIFOs are refused when opened).
UnsafeCause writersOf(const BoardEntry& entry) {
  const platform::FileFacts& facts = entry.facts;
  if (!facts.directory && !facts.regular) return UnsafeCause::none;
  if (facts.directory && (facts.mode & sticky) != 0) return UnsafeCause::none;
  if ((facts.mode & othersWrite) != 0) return UnsafeCause::othersMayWrite;
  if ((facts.mode & groupWrite) != 0 && facts.group != superuserGroup) {
    return UnsafeCause::groupMayWrite;
  }
  return UnsafeCause::none;
}

}  // namespace

RunAccount chooseRunAccount(bool superuser, const std::vector<BoardEntry>& entries,
                            bool ownerListed) {
  if (!superuser || entries.empty()) return {};
  const platform::FileFacts& directory = entries.front().facts;
  if (directory.owner != 0 && !ownerListed) {
    return {RunAccount::Action::refuse, directory.owner, UnsafeCause::ownerUnlisted, "."};
  }
  if (directory.owner != 0) {
    return {RunAccount::Action::become, directory.owner, UnsafeCause::none, ""};
  }
  for (const BoardEntry& entry : entries) {
    UnsafeCause cause = entry.facts.owner != 0 ? UnsafeCause::otherOwner : writersOf(entry);
    if (cause != UnsafeCause::none) {
      return {RunAccount::Action::refuse, 0, cause, entry.name};
    }
  }
  return {};
}

RunAccount chooseRunAccount(platform::Accounts& accounts) {
  if (!accounts.runsAsSuperuser()) return {};
  std::vector<BoardEntry> entries{{".", {}}};
  if (!accounts.factsOf(".", entries.front().facts).ok()) {
    return {RunAccount::Action::refuse, 0, UnsafeCause::none, "."};
  }
  for (std::string_view name : ownedBoardFiles) {
    BoardEntry entry{std::string(name), {}};
    if (accounts.factsOf(name, entry.facts).ok()) entries.push_back(std::move(entry));
  }
  std::int64_t owner = entries.front().facts.owner;
  return chooseRunAccount(true, entries, owner == 0 || accounts.isListed(owner));
}

}  // namespace mossbell
