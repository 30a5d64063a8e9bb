// The checks of a board, one per file or concern, each adding what it finds.
#pragma once

#include <optional>

#include "core/records.h"
#include "inputs/configuration.h"
#include "install/byte_scan.h"
#include "install/check_common.h"
#include "install/current_board.h"
#include "platform/platform.h"

namespace mossbell::install::check {

// MossBell.Cfg: its items as the run reads them (`reading`), where each
// stands, and what each value will make the run do. The settings, when they
// read.
std::optional<BulletinSettings> checkConfiguration(platform::FileSystem& files,
                                                   platform::BoardInspection& inspection,
                                                   const ConfigurationReading& reading,
                                                   const ByteFacts& bytes, Findings& findings);
// DONOT.INC, its lines as a run reads them: whether it can exclude anyone,
// and how its names will compare.
void checkExclusionList(const LinesReading& lines, const ByteFacts& bytes, Findings& findings);
// MOSSBELL.DAT: whether its fifteen lines read back.
void checkHistory(const LinesReading& lines, const ByteFacts& bytes, Findings& findings);
// Symbolic and hard links among the board's files (and on their paths) that a run would refuse.
void checkLinks(platform::FileSystem& files, platform::BoardInspection& inspection,
                platform::Accounts& accounts, const BoardReading& board,
                const std::optional<BulletinSettings>& settings, Findings& findings);
// What keeps the board directory's owner, or the account running the
// check, from running there.
void checkAccounts(platform::BoardInspection& inspection, Findings& findings);
// A lock file or board directory that an account outside the board could
// use to keep every run waiting.
void checkLockBlockers(platform::Accounts& accounts, Findings& findings);
// A directory at MOSSBELL.NEW, where a run writes the new history.
void checkNewHistoryName(platform::Accounts& accounts, Findings& findings);
// The converter and compiler on this process's PATH.
void checkPrograms(platform::ProcessRunner& processes, Findings& findings);
// The entries of PATH through which another account could choose the
// programs a run starts.
void checkSearchPath(platform::ProcessRunner& processes, platform::BoardInspection& inspection,
                     platform::Accounts& accounts, Findings& findings);

}  // namespace mossbell::install::check
