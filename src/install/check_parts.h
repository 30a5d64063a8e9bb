// The checks of a board, one per file or concern, each adding what it finds.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// The command that makes the directory at the full path `directory`, with
// the directories above it, quoted for the shell the fixes are worded for.
std::string makeDirectoryCommand(std::string directory, const Findings& findings);
// The problem with a base whose directory is missing, with its fix; empty
// when the directory is there (or the base has none).
std::string missingBulletinDirectory(platform::BoardInspection& inspection, const Text& base,
                                     const Findings& findings);
// BASE.mec when it is not a regular file (a device, say, or a link to one).
void checkConverterOutput(platform::FileSystem& files, platform::BoardInspection& inspection,
                          const BulletinSettings& settings, Findings& findings);
// A path (as the run opens it: a base as BASE.ans) that the system opens
// as another path; false, with a problem at `where`, when it does.
bool checkDroppedEnds(const std::string& where, std::string_view what, const Text& opened,
                      Findings& findings);
// "|" codes that the board's display file takes as commands, in the part
// of the title the box shows (the title's item at `where`) and in the
// stored callers' fields as the bulletin shows them (`history`: the lines
// a run reads): a note for each.
void checkTitleCodes(const std::string& where, const Text& title, Findings& findings);
void checkStoredCodes(const std::vector<Text>& history, Findings& findings);
// DONOT.INC, read once, line by line from the open `list` as a run reads
// it while its bytes are scanned into `file`, in bounded memory whatever its
// size: whether it can exclude anyone, and how its names will compare (the
// first ten names of each kind one by one, the rest of a kind in one
// finding). The open (`file.status`, when there is no `list`), read or close
// the system refused, with nothing added, or success.
platform::Status checkExclusionList(std::unique_ptr<ScannedFile> list, BoardFileReading& file,
                                    Findings& findings);
// MOSSBELL.DAT: whether its fifteen lines read back.
void checkHistory(const LinesReading& lines, const ByteFacts& bytes, Findings& findings);
// Symbolic and hard links among the board's files (and on their paths) that a run would refuse.
void checkLinks(platform::FileSystem& files, platform::BoardInspection& inspection,
                platform::Accounts& accounts, const BoardReading& board,
                const std::optional<BulletinSettings>& settings, Findings& findings);
// The files a run opens (the board's, the caller record, the bulletin and
// the converter's output) that exist and that a run as this process's
// account refuses for whose they are (foreignFile): a problem for each,
// with the stage the run ends at and the fix.
void checkFileOwners(platform::Accounts& accounts, platform::BoardInspection& inspection,
                     const std::optional<BulletinSettings>& settings, Findings& findings);
// What keeps the board directory's owner, or the account running the
// check, from running there.
void checkAccounts(platform::BoardInspection& inspection, Findings& findings);
// What the board directory's owner (when it is not the account running
// the check), the accounts of its group (when the group may write the
// directory) and each account of `named` could not read or write by the
// permission bits, among the files and directories a run needs; each a
// problem with the one command that fixes it.
void checkEveryAccount(platform::Accounts& accounts, platform::BoardInspection& database,
                       std::int64_t running, const std::optional<BulletinSettings>& settings,
                       const std::vector<std::string>& named, Findings& findings);
// A lock file of another account than the one this process runs as (a run
// narrows its own) that an account outside the board could reach and use to
// keep every run waiting.
void checkLockBlockers(platform::Accounts& accounts, platform::BoardInspection& inspection,
                       Findings& findings);
// A directory at MOSSBELL.NEW, where a run writes the new history.
void checkNewHistoryName(platform::Accounts& accounts, Findings& findings);
// The converter and compiler on this process's PATH.
void checkPrograms(platform::ProcessRunner& processes, Findings& findings);
// The command interpreter that starts the converter and compiler.
void checkInterpreter(platform::ProcessRunner& processes, platform::FileSystem& files,
                      Findings& findings);
// On Windows, board files with the read-only attribute.
void checkReadOnlyFiles(platform::BoardInspection& inspection,
                        const std::optional<BulletinSettings>& settings, Findings& findings);
// The entries of PATH through which another account could choose the
// programs a run starts.
void checkSearchPath(platform::ProcessRunner& processes, platform::BoardInspection& inspection,
                     platform::Accounts& accounts, Findings& findings);

}  // namespace mossbell::install::check
