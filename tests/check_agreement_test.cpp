// `mossbell-install --check` against the run itself. Over the boards of the
// whole-program and hostile tables, and the boards --check is there to
// catch, --check reports a problem (status 1) exactly when the board fails
// its callers, and is silent on a board that does not; what the run takes
// in its stride is a note at most. Every board is tried for real: --check,
// then a run for the board's caller, one for the next ordinary caller and
// one for a caller the exclusion list names, with a stand-in compiler that
// takes its argument as a file name pattern, as the board's compiler does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <vector>

#include "support/board_changes.h"
#include "support/board_dir.h"
#include "support/expectations.h"
#include "support/program.h"
#include "support/shared_programs.h"

namespace mossbell {
namespace {

using support::callerRecord;
using support::configuration;
using support::fileExists;
using support::oldHistory;
using support::readFile;
using support::writeFile;

// One board: the usual board (title "My Board", caller JOHN DOE, record
// USER.BBS, base LAST, SYSOP excluded, five earlier callers) changed by
// `setup`, and what a caller should see on it.
struct AgreementCase {
  std::string name = "";
  std::function<void(const std::string& bin)> setup = [](const std::string&) {};
  // A name the exclusion list lists, as the board's caller records hold it
  // (code page 437); empty when no such caller is tried.
  std::string listed = "SYSOP";
  // Bytes the bulletin holds when it shows what the sysop meant; empty when
  // nothing is looked for.
  std::string meant = "";
  bool notes = false;             // --check has notes (and no problem) for a board that works
  bool asAnotherAccount = false;  // --check and the runs as account 65534 (when run as root)
  bool needsRoot = false;         // the board is made by giving files away: skipped when not root
  // Node accounts (and their group) that run the board too, after the
  // others, each for the board's own caller (when run as root).
  std::vector<std::pair<uid_t, gid_t>> nodes = {};
  // The PATH of --check and the runs, given the stand-ins' directory; empty:
  // the stand-ins, then /usr/bin and /bin.
  std::function<std::string(const std::string& bin)> path = nullptr;
  support::Stream out = support::Stream::capture();
  friend void PrintTo(const AgreementCase& c, std::ostream* out) { *out << c.name; }
};

std::function<void(const std::string&)> written(const std::string& name, const std::string& bytes) {
  return [name, bytes](const std::string&) { writeFile(name, bytes); };
}

std::function<void(const std::string&)> removed(const std::vector<std::string>& names) {
  return [names](const std::string&) {
    for (const std::string& name : names) ::unlink(name.c_str());
  };
}

std::function<void(const std::string&)> configured(const std::string& base,
                                                   const std::string& title = "My Board",
                                                   const std::string& colours = "9,15,14,11,10,12",
                                                   const std::string& record = "USER.BBS") {
  return written("MossBell.Cfg", configuration(title, record, base, colours));
}

using support::linkTo;
using support::makeDirectory;
using support::makeFifo;

std::function<void(const std::string&)> replacedBy(const std::string& name,
                                                   const support::Maker& make) {
  return [name, make](const std::string&) { support::replaceWith(name, make); };
}

// The caller is `name`, and DONOT.INC lists it after SYSOP.
std::function<void(const std::string&)> listedCaller(const std::string& name) {
  return [name](const std::string&) {
    writeFile("USER.BBS", callerRecord(name));
    writeFile("DONOT.INC", "SYSOP\r\n" + name + "\r\n");
  };
}

void pathsOutsideTheBoard(const std::string&) {
  ::mkdir("elsewhere", 0755);
  writeFile("elsewhere/USER.BBS", callerRecord("JOHN DOE"));
  std::string here = support::currentDirectory();
  writeFile("MossBell.Cfg", configuration("Out", here + "/elsewhere/USER.BBS",
                                          "../" + support::baseName(here) + "/elsewhere/NEWS"));
}

void readOnlyBoardDirectory(const std::string&) {
  for (const char* name : {"MossBell.Cfg", "USER.BBS", "DONOT.INC", "MOSSBELL.DAT"}) {
    ::chmod(name, 0644);
  }
  ASSERT_EQ(::chmod(".", 0555), 0);
}

const std::string longLine(40000, 'L');
// The frame's colour 9 (light blue), as the bulletin switches to it.
const std::string lightBlue = "\x1b[0m\x1b[1m\x1b[34m";
// "Café Ñandú BBS" typed in UTF-8, and in code page 437.
const std::string utf8Title =
    "Caf\xC3\xA9 \xC3\x91"
    "and\xC3\xBA BBS";
const std::string cp437Title =
    "Caf\x82 \xA5"
    "and\xA3 BBS";

constexpr uid_t outsider = 65534;

// Runs `command` with /bin/sh in the current directory as `account`, with
// no group of root's: what another account can do on the board.
int asAccount(uid_t account, const std::string& command) {
  std::string id = std::to_string(account);
  std::string line = "/usr/bin/setpriv --reuid=" + id + " --regid=" + id +
                     " --clear-groups /bin/sh -c '" + command + "'";
  return std::system(line.c_str());
}

int asOutsider(const std::string& command) {
  return asAccount(outsider, command);
}

// An account that no board of the table belongs to.
constexpr uid_t stranger = 65533;

// Gives the board directory and everything in it to account 65534.
void givenAway(const std::string&) {
  ASSERT_EQ(std::system("chown -R 65534:65534 ."), 0);
}

// A program that leaves the mark STRANGER-RAN in the directory it runs in:
// the run started a program that is not the board's.
const std::string strangerProgram = "#!/bin/sh\n: > STRANGER-RAN\n";

// A PATH for the board's runs: `first`, then the stand-ins, then the system's.
std::function<std::string(const std::string&)> pathStarting(const std::string& first) {
  return [first](const std::string& bin) { return first + bin + ":/usr/bin:/bin"; };
}

// The owner of a board of several accounts, the node accounts of its
// group, and an account of another machine (numbers without entries here).
constexpr uid_t boardOwner = 61000;
constexpr uid_t nodeAccount = 61001;
constexpr gid_t nodesGroup = 62000;
constexpr uid_t farAccount = 65000;

// The board given to account 61000 and group 62000, in a directory the
// group may write (setgid), its files of mode `mode`; with stand-ins that
// leave the converter's output to the run (the board's converter writes it
// with each account's own umask).
std::function<void(const std::string&)> nodesBoard(mode_t mode) {
  return [mode](const std::string& bin) {
    support::writeScript(bin, "ansi2mec", "echo \"ansi2mec stand-in\"\n");
    for (const char* name : {"MossBell.Cfg", "USER.BBS", "DONOT.INC", "MOSSBELL.DAT"}) {
      ASSERT_EQ(::chown(name, boardOwner, nodesGroup), 0) << name;
      ASSERT_EQ(::chmod(name, mode), 0) << name;
    }
    ASSERT_EQ(::chown(".", boardOwner, nodesGroup), 0);
    ASSERT_EQ(::chmod(".", 02770), 0);
  };
}

const std::vector<AgreementCase> boards = {
    // The hostile table's boards.
    {.name = "NoBoardFilesAtAll",
     .setup = removed({"MossBell.Cfg", "USER.BBS", "DONOT.INC", "MOSSBELL.DAT"})},
    {.name = "ShortConfiguration", .setup = written("MossBell.Cfg", "1,2,3,4,5,6\r\nTitle\r\n")},
    {.name = "EmptyCallerNameNeedsNoListNorHistory",
     .setup =
         [](const std::string& bin) {
           writeFile("USER.BBS", callerRecord("     "));
           removed({"DONOT.INC", "MOSSBELL.DAT"})(bin);
         }},
    {.name = "MissingCallerRecordIsCreatedEmpty", .setup = removed({"USER.BBS"})},
    {.name = "CallerRecordInAMissingDirectory",
     .setup = configured("LAST", "My Board", "9,15,14,11,10,12", "nodir/USER.BBS")},
    {.name = "MissingExclusionList", .setup = removed({"DONOT.INC"})},
    {.name = "EmptyExclusionList", .setup = written("DONOT.INC", "")},
    {.name = "MissingHistory", .setup = removed({"MOSSBELL.DAT"})},
    {.name = "ListedCallerOf3Bytes", .setup = listedCaller("BOB")},
    {.name = "ListedCallerOf49Bytes", .setup = listedCaller(std::string(49, 'N'))},
    {.name = "ListedCallerOf50Bytes", .setup = listedCaller(std::string(50, 'M'))},
    {.name = "BaseOf112Characters", .setup = configured(std::string(112, 'c'))},
    {.name = "ConfigurationIsADirectory", .setup = replacedBy("MossBell.Cfg", makeDirectory)},
    {.name = "CallerRecordIsADirectory", .setup = replacedBy("USER.BBS", makeDirectory)},
    {.name = "ExclusionListIsADirectory", .setup = replacedBy("DONOT.INC", makeDirectory)},
    {.name = "HistoryIsADirectory", .setup = replacedBy("MOSSBELL.DAT", makeDirectory)},
    {.name = "BulletinIsADirectory",
     .setup = [](const std::string&) { ::mkdir("LAST.ans", 0755); }},
    {.name = "ExclusionListIsAFifo", .setup = replacedBy("DONOT.INC", makeFifo)},
    {.name = "CallerRecordIsAFifo", .setup = replacedBy("USER.BBS", makeFifo)},
    {.name = "ExclusionListIsADevice", .setup = replacedBy("DONOT.INC", linkTo("/dev/zero"))},
    {.name = "CallerRecordIsADevice", .setup = replacedBy("USER.BBS", linkTo("/dev/urandom"))},
    {.name = "HistoryIsAFifo", .setup = replacedBy("MOSSBELL.DAT", makeFifo)},
    {.name = "ConfigurationLinkLoop", .setup = replacedBy("MossBell.Cfg", linkTo("MossBell.Cfg"))},
    {.name = "HistoryLinkLoop", .setup = replacedBy("MOSSBELL.DAT", linkTo("MOSSBELL.DAT"))},
    {.name = "BulletinOnAFullDisk",
     .setup = [](const std::string&) { ::symlink("/dev/full", "LAST.ans"); }},
    {.name = "LongLineInConfiguration",
     .setup = written("MossBell.Cfg", "1,2,3,4,5,6\r\n" + longLine + "\r\nU\r\nL\r\n")},
    {.name = "LongLineInExclusionList",
     .setup = written("DONOT.INC", "JOHN DOE\r\n" + longLine + "\r\n")},
    {.name = "LongLineInHistory",
     .setup = written("MOSSBELL.DAT", longLine + "\r\n" + support::emptyHistory())},
    {.name = "PathsOutsideTheBoard", .setup = pathsOutsideTheBoard},
    {.name = "ReadOnlyBoardDirectory", .setup = readOnlyBoardDirectory, .asAnotherAccount = true},
    // The whole-program tables' boards.
    {.name = "PlainRun"},
    {.name = "BaseWithASpace", .setup = configured("my news")},
    {.name = "BaseWithASemicolon", .setup = configured(";touch x")},
    {.name = "BaseWithCommandSubstitution", .setup = configured("$(touch x)")},
    {.name = "BaseWithBackquotes", .setup = configured("`touch x`")},
    {.name = "BaseWithQuotes", .setup = configured("a'b\"c")},
    {.name = "BaseWithALeadingDash", .setup = configured("-n"), .notes = true},
    {.name = "LongestBaseThatFits", .setup = configured(std::string(111, 'b'))},
    {.name = "OutputToAPipeNobodyReads", .out = support::Stream::unreadPipe()},
    {.name = "OutputClosed", .out = support::Stream::closed()},
    {.name = "NoConverterOnPath",
     .setup = [](const std::string& bin) { ::unlink((bin + "/ansi2mec").c_str()); },
     .notes = true},
    {.name = "ConverterThatLeavesNoSourceFile",
     .setup =
         [](const std::string& bin) {
           support::writeScript(bin, "ansi2mec", "#!/bin/sh\necho converter wrote nothing\n");
         }},
    // The boards --check is there to catch.
    {.name = "BulletinInAMissingDirectory", .setup = configured("nodir/LAST")},
    {.name = "ColourAsAWord",
     .setup = configured("LAST", "My Board", "nine,15,14,11,10,12"),
     .meant = lightBlue},
    {.name = "ByteOrderMarkBeforeTheFirstColour",
     .setup =
         written("MossBell.Cfg", "\xEF\xBB\xBF" + configuration("My Board", "USER.BBS", "LAST")),
     .meant = lightBlue},
    {.name = "Colour99",
     .setup = configured("LAST", "My Board", "99,15,14,11,10,12"),
     .notes = true},
    {.name = "Colour16",
     .setup = configured("LAST", "My Board", "16,15,14,11,10,12"),
     .notes = true},
    {.name = "Utf8Title", .setup = configured("LAST", utf8Title), .meant = cp437Title},
    {.name = "CodePage437Title", .setup = configured("LAST", cp437Title), .meant = cp437Title},
    {.name = "TitleOf55Bytes", .setup = configured("LAST", std::string(55, 'T'))},
    {.name = "TitleOver55Bytes", .setup = configured("LAST", std::string(60, 'T')), .notes = true},
    {.name = "BaseWithABracket", .setup = configured("NEWS[1]")},
    {.name = "BaseWithAClosingBracket", .setup = configured("NEWS]")},
    {.name = "BaseWithAStar", .setup = configured("NEWS*")},
    {.name = "BaseWithAQuestionMark", .setup = configured("NEWS?")},
    {.name = "BaseWithABackslash", .setup = configured("misc\\NEWS")},
    {.name = "DotInTheLastPartOfTheBase", .setup = configured("CALLERS.V2")},
    {.name = "EmptyBase", .setup = configured(""), .notes = true},
    {.name = "DotInADirectoryOfTheBase",
     .setup =
         [](const std::string& bin) {
           ::mkdir("misc.d", 0755);
           configured("misc.d/CALLERS")(bin);
         }},
    {.name = "LineFeedConfiguration",
     .setup = written("MossBell.Cfg", "9\n15\n14\n11\n10\n12\nMy Board\nUSER.BBS\nLAST\n")},
    {.name = "LineFeedExclusionList", .setup = written("DONOT.INC", "SYSOP\nGUEST\n")},
    {.name = "LineFeedHistory",
     .setup = written("MOSSBELL.DAT", "Earlier 0\nTown\n1:00\nEarlier 1\nTown\n1:00\n")},
    {.name = "HistoryWithZeroBytes",
     .setup = written("MOSSBELL.DAT", std::string("Earl\0ier 0\r\n", 12) + oldHistory().substr(11)),
     .notes = true},
    {.name = "Utf8ExcludedName",
     .setup = written("DONOT.INC", "SYSOP\r\nJos\xC3\xA9\r\n"),
     .listed = "Jos\x82"},
    {.name = "ExcludedNameWithTrailingSpaces",
     .setup = written("DONOT.INC", "SYSOP \r\n"),
     .listed = "SYSOP ",
     .notes = true},
    {.name = "TitleWithAnEscapeSequence", .setup = configured("LAST", "My \x1b[5mBoard")},
    {.name = "TitleWithABell", .setup = configured("LAST", "My Board\x07")},
    {.name = "NewHistoryNameIsADirectory",
     .setup = [](const std::string&) { ::mkdir("MOSSBELL.NEW", 0755); }},
    {.name = "NewHistoryNameIsAFifo", .setup = replacedBy("MOSSBELL.NEW", makeFifo)},
    // Who may hold the lock.
    {.name = "LockFileOthersMayOpen",
     .setup =
         [](const std::string&) {
           writeFile("MOSSBELL.LCK", "");
           ASSERT_EQ(::chmod("MOSSBELL.LCK", 0644), 0);
           ASSERT_EQ(::chmod(".", 0711), 0);
         },
     .needsRoot = true},
    {.name = "LockFileOthersCannotReach",
     .setup =
         [](const std::string&) {
           writeFile("MOSSBELL.LCK", "");
           ASSERT_EQ(::chmod("MOSSBELL.LCK", 0644), 0);
         }},
    // PATH: whoever may put a program where the shell looks chooses it.
    {.name = "EmptyPathEntry",
     .setup =
         [](const std::string&) {
           writeFile("ansi2mec", strangerProgram);
           ::chmod("ansi2mec", 0755);
         },
     .path = pathStarting(":")},
    {.name = "RelativePathEntry",
     .setup =
         [](const std::string& bin) {
           ::mkdir("node", 0755);
           support::writeScript(support::currentDirectory() + "/node", "mecca", strangerProgram);
           (void)bin;
         },
     .path = pathStarting("node:")},
    {.name = "PathDirectoryOthersMayWrite",
     .setup =
         [](const std::string& bin) {
           ASSERT_EQ(::chmod(".", 0711), 0);
           ASSERT_EQ(::chmod(bin.c_str(), 0777), 0);
           ASSERT_EQ(asOutsider("printf \"#!/bin/sh\\n: > STRANGER-RAN\\n\" > " + bin +
                                "/new && chmod 755 " + bin + "/new && mv " + bin + "/new " + bin +
                                "/ansi2mec"),
                     0);
         },
     .needsRoot = true},
    {.name = "ConverterOthersMayWrite",
     .setup =
         [](const std::string& bin) {
           ASSERT_EQ(::chmod(".", 0711), 0);
           ASSERT_EQ(::chmod((bin + "/ansi2mec").c_str(), 0777), 0);
           ASSERT_EQ(asOutsider("echo \": > STRANGER-RAN\" >> " + bin + "/ansi2mec"), 0);
         },
     .needsRoot = true},
    // A run started as root acts for the board.
    {.name = "BoardOfAnotherAccount", .setup = givenAway, .notes = true, .needsRoot = true},
    {.name = "RootOnlyCallerRecordOnABoardOfAnotherAccount",
     .setup =
         [](const std::string& bin) {
           givenAway(bin);
           ASSERT_EQ(::chown("USER.BBS", 0, 0), 0);
           ASSERT_EQ(::chmod("USER.BBS", 0600), 0);
         },
     .needsRoot = true},
    {.name = "CallerRecordInARootOnlyDirectory",
     .setup =
         [](const std::string& bin) {
           givenAway(bin);
           ASSERT_EQ(::mkdir("node", 0700), 0);
           writeFile("node/USER.BBS", callerRecord("JOHN DOE"));
           configured("LAST", "My Board", "9,15,14,11,10,12", "node/USER.BBS")(bin);
           ASSERT_EQ(::chown("MossBell.Cfg", outsider, outsider), 0);
         },
     .needsRoot = true},
    {.name = "BulletinInARootOnlyDirectory",
     .setup =
         [](const std::string& bin) {
           givenAway(bin);
           ASSERT_EQ(::mkdir("misc", 0755), 0);
           configured("misc/NEWS")(bin);
           ASSERT_EQ(::chown("MossBell.Cfg", outsider, outsider), 0);
         },
     .needsRoot = true},
    // What runs as root left on a board before runs acted for its account.
    {.name = "BulletinARootRunLeftOnABoardOfAnotherAccount",
     .setup =
         [](const std::string& bin) {
           givenAway(bin);
           writeFile("LAST.ans", "");
           writeFile("LAST.mec", "");
         },
     .needsRoot = true},
    {.name = "LockARootRunLeftOnABoardOfAnotherAccount",
     .setup =
         [](const std::string& bin) {
           givenAway(bin);
           writeFile("MOSSBELL.LCK", "");
           ASSERT_EQ(::chmod("MOSSBELL.LCK", 0600), 0);
         },
     .needsRoot = true},
    {.name = "ReadOnlyBulletinOfTheBoardsAccount",
     .setup =
         [](const std::string& bin) {
           givenAway(bin);
           writeFile("LAST.ans", "");
           ASSERT_EQ(::chown("LAST.ans", outsider, outsider), 0);
           ASSERT_EQ(::chmod("LAST.ans", 0444), 0);
         },
     .needsRoot = true},
    {.name = "ReadOnlyLockOnABoardOfAnotherAccount",
     .setup =
         [](const std::string& bin) {
           givenAway(bin);
           writeFile("MOSSBELL.LCK", "");
           ASSERT_EQ(::chown("MOSSBELL.LCK", outsider, outsider), 0);
           ASSERT_EQ(::chmod("MOSSBELL.LCK", 0444), 0);
         },
     .needsRoot = true},
    {.name = "RootBoardItsGroupMayWrite",
     .setup =
         [](const std::string&) {
           ASSERT_EQ(::chown(".", 0, outsider), 0);
           ASSERT_EQ(::chmod(".", 0770), 0);
         },
     .needsRoot = true},
    {.name = "RootBoardWithAFileOfAnotherAccount",
     .setup = [](const std::string&) { ASSERT_EQ(::chown("DONOT.INC", outsider, outsider), 0); },
     .needsRoot = true},
    // Links a run refuses: a second name of another account's file, and
    // another account's link among the directories on the record's path.
    {.name = "CallerRecordIsAHardLinkOfAnotherAccountsFile",
     .setup =
         [](const std::string&) {
           ASSERT_EQ(::rename("USER.BBS", "theirs"), 0);
           ASSERT_EQ(::chown("theirs", outsider, outsider), 0);
           ASSERT_EQ(::link("theirs", "USER.BBS"), 0);
         },
     .needsRoot = true},
    {.name = "CallerRecordBehindAnotherAccountsDirectoryLink",
     .setup =
         [](const std::string& bin) {
           ASSERT_EQ(::mkdir("real", 0755), 0);
           writeFile("real/USER.BBS", callerRecord("JOHN DOE"));
           ASSERT_EQ(::symlink("real", "node"), 0);
           ASSERT_EQ(::lchown("node", outsider, outsider), 0);
           configured("LAST", "My Board", "9,15,14,11,10,12", "node/USER.BBS")(bin);
         },
     .needsRoot = true},
    // Files another account put in a directory every account may write:
    // a run refuses them for whose they are.
    {.name = "CallerRecordOfAnotherAccountInADirectoryEveryAccountMayWrite",
     .setup =
         [](const std::string& bin) {
           ASSERT_EQ(::mkdir("drop", 0755), 0);
           ASSERT_EQ(::chmod("drop", 01777), 0);
           writeFile("drop/USER.BBS", callerRecord("JOHN DOE"));
           ASSERT_EQ(::chown("drop/USER.BBS", outsider, outsider), 0);
           configured("LAST", "My Board", "9,15,14,11,10,12", "drop/USER.BBS")(bin);
         },
     .needsRoot = true},
    {.name = "BulletinOfAnotherAccountInADirectoryEveryAccountMayWrite",
     .setup =
         [](const std::string& bin) {
           ASSERT_EQ(::mkdir("pub", 0755), 0);
           ASSERT_EQ(::chmod("pub", 01777), 0);
           writeFile("pub/LAST.ans", "");
           ASSERT_EQ(::chown("pub/LAST.ans", outsider, outsider), 0);
           ASSERT_EQ(::chmod("pub/LAST.ans", 0666), 0);
           configured("pub/LAST")(bin);
         },
     .needsRoot = true},
    {.name = "RootBoardEveryAccountMayWriteWithTheStickyBit",
     .setup = [](const std::string&) { ASSERT_EQ(::chmod(".", 01773), 0); },
     .needsRoot = true},
    // Byte-order marks, | codes and the converter's output.
    {.name = "ByteOrderMarkInTheExclusionList",
     .setup = written("DONOT.INC", "\xEF\xBB\xBFSYSOP\r\n")},
    {.name = "ByteOrderMarkInTheHistory",
     .setup = written("MOSSBELL.DAT", "\xEF\xBB\xBF" + oldHistory()),
     .notes = true},
    {.name = "BarCodesInTheTitle", .setup = configured("LAST", "My |12Board|ab"), .notes = true},
    {.name = "BarCodesInAStoredCaller",
     .setup = written(
         "MOSSBELL.DAT",
         "Al|ce\r\n|12-22-26\r\n" +
             oldHistory().substr(oldHistory().find("\r\n", oldHistory().find("\r\n") + 2) + 2)),
     .notes = true},
    {.name = "ConverterOutputOnAFullDisk",
     .setup = [](const std::string&) { ASSERT_EQ(::symlink("/dev/full", "LAST.mec"), 0); }},
    {.name = "ConverterOutputIsADirectory",
     .setup = [](const std::string&) { ASSERT_EQ(::mkdir("LAST.mec", 0755), 0); }},
    {.name = "ConverterOutputIsAFifo", .setup = replacedBy("LAST.mec", makeFifo)},
    {.name = "BulletinInAMissingDirectoryWithASpace", .setup = configured("no dir/LAST")},
    // Boards of several accounts: the directory's owner and the node
    // accounts of its group.
    {.name = "BoardOfTheNodesGroup",
     .setup = nodesBoard(0664),
     .notes = true,
     .needsRoot = true,
     .nodes = {{nodeAccount, nodesGroup}, {nodeAccount + 1, nodesGroup}}},
    {.name = "PrivateConfigurationOnABoardOfTheNodesGroup",
     .setup =
         [](const std::string& bin) {
           nodesBoard(0664)(bin);
           ASSERT_EQ(::chmod("MossBell.Cfg", 0600), 0);
         },
     .needsRoot = true,
     .nodes = {{nodeAccount, nodesGroup}}},
    {.name = "PrivateFilesOnABoardOfTheNodesGroup",
     .setup = nodesBoard(0600),
     .needsRoot = true,
     .nodes = {{nodeAccount, nodesGroup}}},
    {.name = "BulletinOfAnotherAccountOnABoardOfTheNodesGroup",
     .setup =
         [](const std::string& bin) {
           nodesBoard(0664)(bin);
           writeFile("LAST.ans", "");
           ASSERT_EQ(::chown("LAST.ans", farAccount, farAccount), 0);
           ASSERT_EQ(::chmod("LAST.ans", 0644), 0);
         },
     .needsRoot = true,
     .nodes = {{nodeAccount, nodesGroup}}},
    {.name = "OutputOfRootOnABoardOfTheNodesGroup",
     .setup =
         [](const std::string& bin) {
           nodesBoard(0664)(bin);
           writeFile("LAST.mec", "");
           ASSERT_EQ(::chmod("LAST.mec", 0644), 0);
         },
     .needsRoot = true,
     .nodes = {{nodeAccount, nodesGroup}}},
};

// The stand-in compiler: like the board's compiler, it takes its argument as
// a file name pattern, so a pattern character, or a dot in the last part
// before ".mec", leaves it without a file: it says "File not found" and
// writes nothing. Otherwise it writes BASE.bbs.
const std::string patternCompiler =
    "#!/bin/sh\n"
    "src=\"$1\"; base=\"${src%.mec}\"; last=\"${base##*/}\"\n"
    "case \"$src\" in *[][*?]*|*\\\\*) echo 'File not found'; exit 1;; esac\n"
    "case \"$last\" in *.*) echo 'File not found'; exit 1;; esac\n"
    "[ -f \"$src\" ] || { echo 'File not found'; exit 1; }\n"
    "cat -- \"$src\" > \"$base.bbs\"\n"
    "echo 'mecca stand-in'\n";

// Line `n` (from 1) of the board's configuration, when it has CR LF lines
// that far; `fallback` otherwise.
std::string configurationLine(int n, const std::string& fallback) {
  std::error_code error;
  if (!std::filesystem::is_regular_file("MossBell.Cfg", error)) return fallback;
  std::string bytes = readFile("MossBell.Cfg");
  std::size_t start = 0;
  for (int i = 1; i < n; ++i) {
    start = bytes.find("\r\n", start);
    if (start == std::string::npos) return fallback;
    start += 2;
  }
  std::size_t end = bytes.find("\r\n", start);
  return end == std::string::npos ? fallback : bytes.substr(start, end - start);
}

// Makes `name` the caller in the record at `path`, where a board could
// write it: a regular file, or none yet in an existing directory.
void callerIs(const std::string& path, const std::string& name) {
  std::error_code error;
  auto type = std::filesystem::symlink_status(path, error).type();
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  bool directoryThere = parent.empty() || std::filesystem::is_directory(parent, error);
  if (type == std::filesystem::file_type::regular ||
      (type == std::filesystem::file_type::not_found && directoryThere)) {
    writeFile(path, callerRecord(name));
  }
}

struct Tally {
  int boards = 0;
  int problems = 0;
  int notes = 0;
  int disagreements = 0;
};

// One board in a fresh directory (the current directory for the object's
// life), with the stand-ins and the pattern-taking compiler first on PATH.
class AgreementBoard : public support::StandInBoard {
 public:
  AgreementBoard() {
    support::writeScript(bin_, "mecca", patternCompiler);
    support::writeBoard({.history = oldHistory()});
  }

  const std::string& binDirectory() const { return bin_; }

  // What --check prints, with the board directory's path written BOARD, so
  // that the findings of boards in different directories compare.
  std::string findings(const AgreementCase& board) {
    std::string out = launch(MOSSBELL_INSTALL_BINARY, {"--check"}, board).out;
    for (std::size_t at; (at = out.find(dir_.path())) != std::string::npos;) {
      out.replace(at, dir_.path().size(), "BOARD");
    }
    return out;
  }

  // `text` with BOARD written as this board directory's path.
  std::string inThisBoard(std::string text) const {
    for (std::size_t at; (at = text.find("BOARD")) != std::string::npos;) {
      text.replace(at, 5, dir_.path());
    }
    return text;
  }

  // Runs `program` in the board as `board` says (another account, another
  // standard output).
  support::ProgramResult launch(const std::string& program, const std::vector<std::string>& args,
                                const AgreementCase& board) {
    support::Launch launch = mossbell();
    launch.program = program;
    launch.args = args;
    launch.out = board.out;
    // A PATH of the test's own, so that what --check finds on it does not
    // depend on the PATH the tests were started with.
    launch.pathPrefix.clear();
    launch.environment.emplace_back("PATH",
                                    board.path ? board.path(bin_) : bin_ + ":/usr/bin:/bin");
    if (board.asAnotherAccount && ::geteuid() == 0) {
      launch.program = support::forEveryAccount(program);
      support::asAccount(launch, 65534, 65534);
    }
    support::ProgramResult result = support::run(launch, std::chrono::seconds(20));
    EXPECT_FALSE(result.timedOut) << board.name << ": " << program;
    return result;
  }

  // Runs `program` in the board as `account` with `group` alone, under
  // umask 022.
  support::ProgramResult runAs(const std::string& program, const std::vector<std::string>& args,
                               const AgreementCase& board, uid_t account, gid_t group) {
    AgreementCase as = board;
    as.asAnotherAccount = false;
    support::Launch launch = mossbell();
    launch.program = support::forEveryAccount(program);
    launch.args = args;
    support::underUmask(launch, "022");
    support::asAccount(launch, account, group);
    launch.pathPrefix.clear();
    launch.environment.emplace_back("PATH",
                                    board.path ? board.path(bin_) : bin_ + ":/usr/bin:/bin");
    support::ProgramResult result = support::run(launch, std::chrono::seconds(20));
    EXPECT_FALSE(result.timedOut) << board.name << ": " << program << " as " << account;
    return result;
  }

  // What the runs showed: a failure pair, a listed caller added all the
  // same, a compiler that wrote nothing, a bulletin without what was meant.
  struct Outcome {
    int own = 0;
    int ordinary = 0;
    bool excludesNobody = false;
    bool compilerMissed = false;
    bool shownWrong = false;
    bool sendsCommands = false;  // the bulletin sends callers a control byte of its own
    bool strangerRan = false;    // a run started a program that is not the board's
    bool outsiderLocks = false;  // an account outside the board may open the lock file
    bool nodeFailed = false;     // a run as one of the board's node accounts failed
    bool failsCallers() const {
      return own != 0 || ordinary != 0 || excludesNobody || compilerMissed || shownWrong ||
             sendsCommands || strangerRan || outsiderLocks || nodeFailed;
    }
  };

  // Whether the bulletin holds a control byte (other than its line ends)
  // that is not part of the colour table's own sequences.
  static bool holdsForeignControl(std::string bulletin) {
    std::vector<std::string> own = {"\x1b[2J", "\x1b[0m", "\x1b[1m"};
    for (char digit = '0'; digit <= '7'; ++digit)
      own.push_back(std::string("\x1b[3") + digit + "m");
    for (const std::string& sequence : own) {
      for (std::size_t at; (at = bulletin.find(sequence)) != std::string::npos;) {
        bulletin.erase(at, sequence.size());
      }
    }
    for (char c : bulletin) {
      auto byte = static_cast<unsigned char>(c);
      if ((byte < 32 && byte != 13 && byte != 10) || byte == 127) return true;
    }
    return false;
  }

  // Runs the board for its own caller, the next ordinary caller and a
  // listed caller.
  Outcome runBoard(const AgreementCase& board) {
    std::string record = configurationLine(8, "USER.BBS");
    std::string base = configurationLine(9, "LAST");
    Outcome outcome;
    outcome.own = launch(MOSSBELL_BINARY, {}, board).status;
    callerIs(record, "ORDINARY CALLER");
    ::unlink((base + ".bbs").c_str());
    support::ProgramResult ordinary = launch(MOSSBELL_BINARY, {}, board);
    outcome.ordinary = ordinary.status;
    bool completed = ordinary.status == 0 && (board.out.kind != support::Stream::Kind::capture ||
                                              ordinary.out.ends_with(support::doneLine));
    outcome.compilerMissed = completed && !fileExists(base + ".bbs");
    std::error_code error;
    std::string bulletin =
        std::filesystem::is_regular_file(base + ".ans", error) ? readFile(base + ".ans") : "";
    outcome.shownWrong =
        completed && !board.meant.empty() && bulletin.find(board.meant) == std::string::npos;
    outcome.sendsCommands = holdsForeignControl(bulletin);
    outcome.strangerRan = fileExists("STRANGER-RAN");
    // From "/", as an outsider reaches it: every directory on the way counts.
    outcome.outsiderLocks =
        ::geteuid() == 0 && asAccount(stranger, "cd / && { exec 3< " + dir_.path() +
                                                    "/MOSSBELL.LCK; } 2>/dev/null") == 0;
    if (!board.listed.empty()) {
      callerIs(record, board.listed);
      support::ProgramResult listed = launch(MOSSBELL_BINARY, {}, board);
      outcome.excludesNobody =
          listed.status == 0 && listed.out.find(support::doneLine) != std::string::npos;
    }
    for (auto [account, group] : board.nodes) {
      if (::geteuid() != 0) break;
      callerIs(record, "NODE CALLER");
      support::ProgramResult node = runAs(MOSSBELL_BINARY, {}, board, account, group);
      outcome.nodeFailed =
          outcome.nodeFailed || node.status != 0 || !node.out.ends_with(support::doneLine);
    }
    return outcome;
  }

  // Tries one board: --check first, then the runs; counts it in `tally`.
  void tryBoard(const AgreementCase& board, Tally& tally) {
    board.setup(bin_);
    support::ProgramResult check = launch(MOSSBELL_INSTALL_BINARY, {"--check"}, board);
    Outcome outcome = runBoard(board);
    bool problem = check.status == 1;
    EXPECT_TRUE(check.status == 0 || check.status == 1) << board.name << ": " << check.status;
    EXPECT_EQ(problem, outcome.failsCallers())
        << board.name << ": --check printed\n"
        << check.out << "the runs ended with " << outcome.own << " and " << outcome.ordinary
        << (outcome.excludesNobody ? ", the listed caller was not excluded" : "")
        << (outcome.compilerMissed ? ", the compiler wrote nothing" : "")
        << (outcome.shownWrong ? ", the bulletin does not show what was meant" : "")
        << (outcome.sendsCommands ? ", the bulletin sends callers control bytes" : "")
        << (outcome.strangerRan ? ", a run started a program that is not the board's" : "")
        << (outcome.outsiderLocks ? ", an account outside the board may open the lock" : "");
    // One finding per cause: no line twice.
    std::istringstream printed(check.out);
    std::set<std::string> seen;
    for (std::string line; std::getline(printed, line);) {
      EXPECT_TRUE(seen.insert(line).second) << board.name << ": printed twice: " << line;
    }
    bool hasNotes = check.out.find(": note: ") != std::string::npos;
    if (!outcome.failsCallers()) {
      EXPECT_EQ(hasNotes, board.notes) << board.name << ": --check printed\n" << check.out;
      if (!board.notes) {
        EXPECT_EQ(check.out, "") << board.name;
      }
    }
    EXPECT_EQ(check.err, "") << board.name;
    tally.boards += 1;
    tally.problems += problem ? 1 : 0;
    tally.notes += !problem && hasNotes ? 1 : 0;
    tally.disagreements += problem != outcome.failsCallers() ? 1 : 0;
  }
};

// Each board in a fresh directory of its own; the tally is printed at the end.
TEST(CheckAgreementTable, CheckReportsAProblemExactlyWhenTheBoardFailsItsCallers) {
  Tally tally;
  int skipped = 0;
  for (const AgreementCase& board : boards) {
    if (board.needsRoot && ::geteuid() != 0) {
      ++skipped;
      continue;
    }
    AgreementBoard fresh;
    fresh.tryBoard(board, tally);
  }
  if (skipped > 0) std::cout << skipped << " boards need root and were not tried\n";
  std::cout << "boards tried: " << tally.boards << ", problems found: " << tally.problems
            << ", boards with notes only: " << tally.notes
            << ", disagreements: " << tally.disagreements << "\n";
  ::testing::Test::RecordProperty("boards", tally.boards);
  ::testing::Test::RecordProperty("problems", tally.problems);
  EXPECT_EQ(tally.boards + skipped, static_cast<int>(boards.size()));
  EXPECT_EQ(tally.disagreements, 0);
}

// The fix of a finding line, when it is a command to paste: the text after
// "; fix: " when it starts with one of the commands the fixes use; nothing
// for advice in words ("put it on the after-call event's PATH").
std::optional<std::string> pastedFix(const std::string& line) {
  std::size_t at = line.rfind("; fix: ");
  if (at == std::string::npos) return std::nullopt;
  std::string fix = line.substr(at + 7);
  for (const char* command : {"chmod ", "chown ", "chgrp ", "rm ", "mv ", "cp ", "sed ", "touch ",
                              "mkdir ", "usermod ", "mossbell-install "}) {
    if (fix.starts_with(command)) return fix;
  }
  return std::nullopt;
}

// Every finding of the table whose fix is a command: pasted alone into a
// shell started in another directory, as root, it succeeds, and --check
// then no longer prints that finding, nor another of the same file and kind.
TEST(CheckAgreementTable, EveryFixLinePastedTakesItsFindingAway) {
  int pasted = 0;
  int inWords = 0;
  for (const AgreementCase& board : boards) {
    if (board.needsRoot && ::geteuid() != 0) continue;
    std::vector<std::string> lines;
    {
      AgreementBoard fresh;
      board.setup(fresh.binDirectory());
      std::istringstream printed(fresh.findings(board));
      for (std::string line; std::getline(printed, line);) lines.push_back(line);
    }
    for (const std::string& line : lines) {
      std::optional<std::string> fix = pastedFix(line);
      if (!fix) {
        inWords += line.find("; fix: ") != std::string::npos ? 1 : 0;
        continue;
      }
      AgreementBoard fresh;
      board.setup(fresh.binDirectory());
      ASSERT_NE(fresh.findings(board).find(line), std::string::npos) << board.name << ": " << line;
      support::Launch shell = fresh.mossbell();
      shell.program = "/bin/sh";
      shell.args = {"-c", fresh.inThisBoard(*fix)};
      shell.directory = "/";
      // The installer on PATH, as the package puts it there.
      shell.pathPrefix = std::filesystem::path(MOSSBELL_INSTALL_BINARY).parent_path().string();
      support::ProgramResult ran = support::run(shell, std::chrono::seconds(20));
      EXPECT_EQ(ran.status, 0) << board.name << ": " << *fix << "\n" << ran.err;
      // Gone, not only changed: no finding of the same file and kind is
      // left (the facts in parentheses may differ).
      std::string same = line.substr(0, line.find(" (mode "));
      std::istringstream left(fresh.findings(board));
      for (std::string after; std::getline(left, after);) {
        EXPECT_FALSE(after.starts_with(same)) << board.name << ": " << *fix << "\nleft " << after;
      }
      ++pasted;
    }
  }
  std::cout << "fixes pasted: " << pasted << ", fixes in words: " << inWords << "\n";
  EXPECT_GT(pasted, 0);
}

}  // namespace
}  // namespace mossbell
