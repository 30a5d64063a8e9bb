// The owner rule, in one place for the POSIX opener (which applies it to
// what each open returned) and for --check (which predicts it): in a
// directory that accounts besides its owner may write (its group or every
// account, sticky bit or not), a file is used only when it belongs to the
// running account or to the directory's owner, since any writer could have
// put it there; in a node board (its group may write it, others may not,
// no sticky bit) also when it carries the directory's group (which only its
// members and root can give a file there) or belongs to an account of that
// group. Bits are the POSIX ones (07777).
#pragma once

#include <cstdint>

namespace mossbell::platform {

constexpr std::uint32_t groupWriteBit = 0020;
constexpr std::uint32_t othersWriteBit = 0002;
constexpr std::uint32_t stickyBit = 01000;

// Whether accounts besides its owner may write a directory of `mode`.
constexpr bool othersMayWriteDirectory(std::uint32_t mode) {
  return (mode & (groupWriteBit | othersWriteBit)) != 0;
}

// Whether a directory of `mode` is a node board (as far as the rule goes:
// one that others may write at all).
constexpr bool isNodeBoard(std::uint32_t mode) {
  return (mode & (othersWriteBit | stickyBit)) == 0;
}

// What the rule looks at: a file's owner and group, and its directory's
// owner, group and bits.
struct OwnerRuleFacts {
  std::int64_t fileOwner = 0;
  std::int64_t fileGroup = 0;
  std::int64_t directoryOwner = 0;
  std::int64_t directoryGroup = 0;
  std::uint32_t directoryMode = 0;
};

// Whether the rule refuses the file to a run as `running`. `isMember(account,
// group)` answers from the account database (false for an account without an
// entry); it is asked only for a file of another account in a node board.
template <class IsMember>
bool ownerRuleRefuses(const OwnerRuleFacts& facts, std::int64_t running, IsMember isMember) {
  if (!othersMayWriteDirectory(facts.directoryMode)) return false;
  if (facts.fileOwner == running || facts.fileOwner == facts.directoryOwner) return false;
  if (!isNodeBoard(facts.directoryMode)) return true;
  return facts.fileGroup != facts.directoryGroup &&
         !isMember(facts.fileOwner, facts.directoryGroup);
}

}  // namespace mossbell::platform
