// --check and --preview look at the board as a run started the same way
// would: as root, with the account the run takes.
#pragma once

#include <vector>

#include "core/run_account.h"
#include "install/board_check.h"
#include "platform/platform.h"

namespace mossbell::install {

// Why a run started as root refuses the board in the current directory
// (`choice`, the rule's answer there, is a refusal), in the words of
// --check's problem, with the ways out; `boardDirectory` is the board's
// full path, for the fixes.
std::string refusalOf(const RunAccount& choice, platform::Accounts& accounts,
                      platform::BoardInspection& inspection, const std::string& boardDirectory);

// Applies the run's account rule to the board in the current directory.
// Started as root on a board of another account's, it takes that account
// (for good, as the run does) and notes so; on a root board that another
// account may change, it adds the problem that makes every run as root
// refuse the board, with the two ways out. False, with a problem, when
// taking the account failed: nothing more may be looked at then.
bool actAsTheRun(platform::Accounts& accounts, platform::BoardInspection& inspection,
                 const CheckContext& context, std::vector<Finding>& findings);

}  // namespace mossbell::install
