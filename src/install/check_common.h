// What the checks of a board share: the findings collected, the board's
// file names, and how a run ends at each stage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/board_facts.h"
#include "install/board_check.h"
#include "platform/platform.h"
#include "run/message_pairs.h"

namespace mossbell::install::check {

using Level = Finding::Level;
using platform::ErrorKind;

inline const std::string configurationName(configurationFileName);
inline const std::string exclusionName(exclusionFileName);
inline const std::string historyName(historyFileName);

class Findings {
 public:
  // `boardDirectory` is the board's full path; `system` words the fixes
  // (a POSIX shell's or cmd's).
  explicit Findings(std::string boardDirectory,
                    platform::SystemConventions system = platform::systemConventions())
      : boardDirectory_(std::move(boardDirectory)), system_(system) {}

  // A finding at `where` ("FILE:LINE", "FILE", or empty where no file applies).
  void problem(std::string where, std::string text) {
    all_.push_back({Level::problem, std::move(where), std::move(text)});
  }
  void note(std::string where, std::string text) {
    all_.push_back({Level::note, std::move(where), std::move(text)});
  }
  std::vector<Finding> take() { return std::move(all_); }
  // The board directory's full path, as the fixes give it.
  const std::string& boardDirectory() const { return boardDirectory_; }
  // The conventions the fixes are worded for.
  const platform::SystemConventions& system() const { return system_; }
  // `path` (a board file's name, or a path as configured) as a fix names
  // it: the full path, quoted for the system's shell, so that the fix works
  // when pasted in any directory.
  std::string pasted(const std::string& path) const;
  // The full path of `path`, unquoted: relative to the board directory.
  std::string fullPath(const std::string& path) const;
  // The installer as a fix runs it: for this board directory, from any
  // directory ("mossbell-install --dir '/srv/bbs'", or with cmd's quotes
  // "mossbell-install --dir "D:\My BBS"").
  std::string installer() const;
  // The fix that gives every line of the board file `name` the CR LF end.
  std::string lineEndFix(const std::string& name) const;
  // The fix that removes the byte-order mark from the start of the board
  // file `name`.
  std::string byteOrderMarkFix(const std::string& name) const;

 private:
  std::string boardDirectory_;
  platform::SystemConventions system_;
  std::vector<Finding> all_;
};

// `text` in single quotes for a POSIX shell, each ' written as '\''.
std::string shellQuoted(std::string_view text);

// `text` as one argument of `system`'s shell: shellQuoted for a POSIX
// shell; in double quotes for cmd, which keep spaces and & | ^ ( ) literal
// (a Windows path holds no double quote).
std::string quotedFor(std::string_view text, const platform::SystemConventions& system);

// `path` joined to the full path `directory` unless it is a full path
// itself ("/srv", "C:\BBS", "\\server\share"); "." is the directory.
std::string fullPathIn(const std::string& directory, const std::string& path,
                       const platform::SystemConventions& system);

// The three bytes of a UTF-8 byte-order mark.
inline constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// A command that removes the first three bytes (a byte-order mark) of the
// file at the full path `path`, changing no other byte, for `system`'s shell.
std::string byteOrderMarkRemoval(const std::string& path,
                                 const platform::SystemConventions& system);

// "0775": permission bits as chmod writes them.
std::string octal(std::uint32_t mode);

// "NAME:N".
std::string at(const std::string& name, std::int64_t line);

// How a run ends when it reaches the stage of `pair` and fails there.
std::string endsWith(const MessagePair& pair);

// A command that gives every line of the file at the full path `path` the
// CR LF end, changing no other byte, for `system`'s shell.
std::string sedFix(const std::string& path, const platform::SystemConventions& system);

// The bytes as a code page 437 screen shows them, written in UTF-8 so that
// no byte reaches the terminal as a control code.
std::string onScreen(std::string_view bytes);

// Text typed in UTF-8 as a UTF-8 terminal shows it; control bytes as their
// code page 437 glyphs.
std::string asTyped(std::string_view bytes);

// A board file the run cannot open: what it is, and the fix.
// `grant` is the command that lets the run's account read it.
// `installer` is the installer's command line for this board.
std::string unopenable(const std::string& name, const platform::Status& status,
                       std::string_view ending, std::string_view grant, std::string_view installer);

// Whether the file at `path` is a link that a run would refuse (named by
// checkLinks, so nothing else reports it).
bool isRefusedLink(platform::FileSystem& files, const std::string& path);

// How opening `path` for reading goes (the file is closed again).
platform::Status openStatus(platform::FileSystem& files, const std::string& path);

// The first directory on the way to `path` (for a relative path the
// current directory first, then each directory part) that this process
// exists in but may not search; nothing when it may search every part, or a
// part is missing (named by other findings).
std::optional<std::string> unsearchablePart(platform::BoardInspection& inspection,
                                            const std::string& path);

// The name of the account this process runs as (after --check took the
// account a run takes, that account).
std::string runningName(platform::BoardInspection& inspection);

// Whether the account of this process is not the board directory's owner
// but may write the directory: a node account of a board its group shares,
// whose fixes are the group's bits rather than the files given to it.
bool sharesTheBoard(platform::BoardInspection& inspection);

// An account as chown takes it: its name, or its number when the system
// has no entry for it.
std::string chownName(platform::BoardInspection& inspection, std::int64_t account);

// Whether `account` is outside the board whose directory `board` describes:
// neither root, nor the directory's owner, nor of its group by the account
// database (an account without an entry is of no group).
bool isOutsider(platform::BoardInspection& inspection, std::int64_t account,
                const platform::FileFacts& board);

// The accounts outside the board that may reach it.
struct Passers {
  bool every = true;                   // every account may, by the bits for others
  std::vector<std::int64_t> accounts;  // when not every: those that may, in order
  bool none() const { return !every && accounts.empty(); }
  // As a finding's subject: "every account", or "guest and 1005, accounts
  // outside the board that may pass every directory on the way,".
  std::string subject(platform::BoardInspection& inspection) const;
};

// The outsiders that may search every directory from "/" down to the board
// directory at the full path `boardDirectory` (the current directory), and
// with `intoTheBoard` the board directory itself: every account when the bits
// for others let it pass each; otherwise those that pass each by being its
// owner or of its group (by the account database). A directory that cannot
// be looked at, or whose group's members cannot be listed, keeps nobody out.
Passers outsidersPassing(platform::Accounts& accounts, platform::BoardInspection& inspection,
                         const std::string& boardDirectory, bool intoTheBoard);

// A group as chgrp takes it: its name, or its number when the system has
// no entry for it.
std::string chgrpName(platform::BoardInspection& inspection, std::int64_t group);

// A regular file a run refuses for whose it is: in a directory that
// accounts besides its owner may write (its group or every account, sticky
// bit or not), a run uses a file only when it belongs to the running
// account or to the directory's owner, and in a node board (its group may
// write it, others may not, no sticky bit) also when it carries the
// directory's group or belongs to an account of that group (by the account
// database), since any writer could have put it there.
struct ForeignFile {
  platform::FileFacts file;
  std::string directory;  // the file's directory as the path names it ("." in the board)
  platform::FileFacts directoryFacts;
  bool nodeBoard = false;
};

// The file at `path` when it exists, is a regular file of one name (a link,
// or a second name, is named as such), and a run as the account of this
// process refuses it for whose it is; nothing otherwise.
std::optional<ForeignFile> foreignFile(platform::Accounts& accounts,
                                       platform::BoardInspection& inspection,
                                       const std::string& path);

// The directory part of `path` by this system's path rules; nothing when it has none.
std::optional<std::string> directoryOf(const std::string& path);

inline const std::string callerEnd = endsWith(callerRecordPair);

inline const std::string recordFix =
    "fix: write the path of the record the board writes after each call";

inline const std::string afterHistory =
    "every run adds the caller to the history, then " + endsWith(historyPair);

// What the board's compiler does with a base it cannot find.
inline const std::string compilerMisses =
    "it reports \"File not found\" and writes nothing, while the run still ends with \"Done.\" "
    "and status 0";

inline const std::string configurationEnd = endsWith(configurationPair);

// Why a run's reader refuses a line: the line limit, or the bound on the
// bytes a line takes up as stored.
inline const std::string lineTooLong = "longer than 32,766 bytes, or over " +
                                       std::to_string(maxRawLineBytes >> 20) +
                                       " MiB counted with its zero bytes";

inline const std::string exclusionEnd =
    "every run for a caller with a name " + endsWith(exclusionListPair);

inline const std::string historyEnd = endsWith(historyPair);

}  // namespace mossbell::install::check
