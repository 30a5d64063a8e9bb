// Whose rights a run uses. A run started by the superuser acts for the
// board: as the account that owns the board directory, or, on a board that
// is the superuser's own, as the superuser, but only when no other account
// may replace the board's files. The run, the installer's check and the
// tests all decide by this one rule.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/board_facts.h"
#include "platform/platform.h"

namespace mossbell {

// The board's own files that the rule looks at, besides the directory.
inline constexpr std::string_view ownedBoardFiles[] = {configurationFileName, exclusionFileName,
                                                       historyFileName};

// One board file (or "." for the directory) as the rule sees it.
struct BoardEntry {
  std::string name;
  platform::FileFacts facts;
};

// What makes a superuser's board unsafe to run for.
enum class UnsafeCause {
  none,
  groupMayWrite,   // the group may write (directory without the sticky bit, or file)
  othersMayWrite,  // every account may write (directory without the sticky bit, or file)
  otherOwner,      // a board file belongs to another account
  ownerUnlisted,   // the directory's owner has no entry in the account database
};

struct RunAccount {
  enum class Action {
    keep,    // act as the account the run started as
    become,  // take `account` (and the groups the account database gives it) first
    refuse,  // fail with the configuration's message pair
  };
  Action action = Action::keep;
  std::int64_t account = 0;  // become, or refuse as ownerUnlisted: the board directory's owner
  UnsafeCause cause = UnsafeCause::none;  // refuse: why
  std::string file;                       // refuse: which entry ("." for the directory)
};

// The rule over facts already gathered. `entries` holds the directory as
// ".", first, then the board files that exist; `ownerListed` tells whether
// the account database has an entry for the directory's owner. A board of
// another account is run as that account only when it is listed: an
// account without an entry has no groups a run could take, and a run never
// takes a group the account does not have (such as the directory's).
RunAccount chooseRunAccount(bool superuser, const std::vector<BoardEntry>& entries,
                            bool ownerListed);

// Gathers the facts of the current directory and its board files, then
// applies the rule. A directory that cannot be looked at is refused (cause
// none, file "."); a missing board file is left out.
RunAccount chooseRunAccount(platform::Accounts& accounts);

}  // namespace mossbell
