// Finding what would go wrong in an existing board directory.
#pragma once

#include <string>
#include <vector>

#include "install/current_board.h"
#include "install/problem.h"
#include "platform/platform.h"

namespace mossbell::install {

// One thing --check found: the file (and line), what the run will do
// because of it, and the fix; the installer's Problem.
using Finding = Problem;

// What --check needs to know besides the board's files.
struct CheckContext {
  // The board directory's full path, for the paths in the fixes it prints
  // (so that each fix works when pasted in any directory).
  std::string boardDirectory;
  // Accounts to judge the board for besides the directory's owner and its
  // group, by name or number.
  std::vector<std::string> accounts = {};
};

// Judges the three board files of the current directory as `board` read
// them with the same readers mossbell uses, and the files and directories they name, and returns
// one finding per cause, in file order: the configuration, the caller record, the bulletin, the
// exclusion list, the history, the links a run refuses, the files it refuses for whose they
// are, the accounts that run it, what lets an outsider reach and hold the lock, a directory at
// MOSSBELL.NEW, the converter and compiler, and the PATH they are found on. Files are judged as
// this process's account may use them (after actAsTheRun, the account a run takes). A cause that
// keeps a file from being read hides what would follow from it (an LF-only file gives one finding,
// not one per item it misreads). Empty when the board is fine. `processes` tells where the
// converter and compiler would be found and the PATH searched; `accounts` gives the permission bits
// of the board directory and its files. Never fails: a file it cannot read is itself a finding.
// `board` is a reading for BoardUse::check: the check takes its open exclusion list and reads it.
std::vector<Finding> checkBoard(platform::FileSystem& files, platform::BoardInspection& inspection,
                                platform::ProcessRunner& processes, platform::Accounts& accounts,
                                const CheckContext& context, BoardReading& board);
// The same, reading the board first.
std::vector<Finding> checkBoard(platform::FileSystem& files, platform::BoardInspection& inspection,
                                platform::ProcessRunner& processes, platform::Accounts& accounts,
                                const CheckContext& context);

}  // namespace mossbell::install
