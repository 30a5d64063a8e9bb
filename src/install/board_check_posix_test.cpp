// --check on a POSIX system: the real search of PATH, symbolic links, and
// files of other accounts (the cases that give files away run as root).
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "install/board_check.h"
#include "install/board_files.h"
#include "platform/forwarding.h"
#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/expectations.h"

namespace mossbell::install {

void PrintTo(const Finding& finding, std::ostream* out) {
  *out << finding.line();
}

namespace {

using support::writeFile;

// A clean board, with stand-in programs in its directory "bin" first on
// PATH, found by the real process runner.
class BoardCheckOnPosix : public support::BoardTest {
 protected:
  void SetUp() override {
    writeFile("MossBell.Cfg", configurationBytes(BoardChoices{}));
    writeFile("DONOT.INC", exclusionBytes({"SYSOP"}));
    writeFile("MOSSBELL.DAT", freshHistoryBytes());
    ::mkdir("bin", 0755);
    for (const char* program : {"bin/ansi2mec", "bin/mecca"}) {
      writeFile(program, "#!/bin/sh\n");
      ::chmod(program, 0755);
    }
    const char* old = std::getenv("PATH");
    savedPath_ = old ? old : "";
    ::setenv("PATH", (dir_.path() + "/bin:" + savedPath_).c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", savedPath_.c_str(), 1); }

  // The text of each finding, with "note: " before a note, as --check prints it.
  std::vector<std::string> findings() {
    auto processes = platform::makeProcessRunner();
    std::vector<std::string> found;
    for (const Finding& f : checkBoard(files_, *inspection_, *processes, *accounts_, {"/board"})) {
      found.push_back(f.line());
    }
    EXPECT_EQ(files_.openFiles(), 0u);
    return found;
  }

  std::string savedPath_;
  std::unique_ptr<platform::Accounts> accounts_ = platform::makeAccounts();
};

TEST_F(BoardCheckOnPosix, MissingProgramsOnPath) {
  ::unlink("bin/ansi2mec");
  ::unlink("bin/mecca");
  ::setenv("PATH", (dir_.path() + "/bin").c_str(), 1);
  EXPECT_EQ(findings(), support::missingProgramNotes);
}

constexpr uid_t otherAccount = 65534;

// The account's name as the account database gives it.
std::string nameOf(uid_t account) {
  passwd* entry = ::getpwuid(account);
  return entry != nullptr ? entry->pw_name : "account " + std::to_string(account);
}

struct LinkCase {
  std::string name;
  std::string file;
  std::string line1;  // the first line of the pair the run ends with
  friend void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }
};

class BoardCheckLink : public BoardCheckOnPosix, public ::testing::WithParamInterface<LinkCase> {};

// Another account's link to a file not its own: --check names what the run
// will refuse.
TEST_P(BoardCheckLink, NamesALinkTheRunRefuses) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant another account's link";
  const LinkCase& c = GetParam();
  writeFile("target", support::readFile(c.file));
  ::unlink(c.file.c_str());
  ASSERT_EQ(::symlink("target", c.file.c_str()), 0);
  ASSERT_EQ(::lchown(c.file.c_str(), otherAccount, otherAccount), 0);
  EXPECT_EQ(findings(), std::vector<std::string>{
                            c.file +
                            ": problem: a symbolic link that belongs neither to this account nor "
                            "to the owner of the file it leads to; a run refuses it and "
                            "ends with \"" +
                            c.line1 + "\"; fix: put the file itself in its place"});
}

INSTANTIATE_TEST_SUITE_P(
    Files, BoardCheckLink,
    ::testing::Values(LinkCase{"History", "MOSSBELL.DAT", "No Data File Found."},
                      LinkCase{"ExclusionList", "DONOT.INC", "No Do Not Include File found."}),
    support::CaseName());

// The longest base a run takes (111 characters) is looked at like any other.
TEST_F(BoardCheckOnPosix, NamesALinkAtTheBulletinOfTheLongestBase) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant another account's link";
  BoardChoices choices;
  choices.bulletinBase = std::string(111, 'b');
  writeFile("MossBell.Cfg", configurationBytes(choices));
  std::string bulletin = choices.bulletinBase + ".ans";
  writeFile("target", "");
  ASSERT_EQ(::symlink("target", bulletin.c_str()), 0);
  ASSERT_EQ(::lchown(bulletin.c_str(), otherAccount, otherAccount), 0);
  std::vector<std::string> found = findings();
  ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
  EXPECT_NE(found[0].find(bulletin), std::string::npos) << found[0];
  EXPECT_NE(found[0].find("a symbolic link"), std::string::npos) << found[0];
}

// A second name of another account's file, and another account's link
// among the directories on the record's path: each named as what it is.
TEST_F(BoardCheckOnPosix, NamesHardLinksAndLinksInDirectoryParts) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant another account's names";
  writeFile("theirs", "");
  ASSERT_EQ(::chown("theirs", otherAccount, otherAccount), 0);
  ASSERT_EQ(::link("theirs", "LASTCALL.BBS"), 0);
  EXPECT_EQ(findings(),
            std::vector<std::string>{
                "LASTCALL.BBS: problem: a second name (a hard link) of a file that belongs "
                "neither to this account nor to the board directory's owner; a run refuses it "
                "and ends with \"User File Not Found - Aborting Program\"; fix: give it a file "
                "of its own: cp '/board/LASTCALL.BBS' '/board/LASTCALL.BBS.copy' && mv "
                "'/board/LASTCALL.BBS.copy' '/board/LASTCALL.BBS'"});
  ASSERT_EQ(::unlink("LASTCALL.BBS"), 0);
  ASSERT_EQ(::mkdir("real", 0755), 0);
  ASSERT_EQ(::symlink("real", "node"), 0);
  ASSERT_EQ(::lchown("node", otherAccount, otherAccount), 0);
  BoardChoices choices;
  choices.callerRecord = "node/LASTCALL.BBS";
  writeFile("MossBell.Cfg", configurationBytes(choices));
  EXPECT_EQ(findings(),
            std::vector<std::string>{
                "node/LASTCALL.BBS: problem: a symbolic link among the directories on its path "
                "belongs neither to this account nor to the owner of what it leads to; a run "
                "refuses it and ends with \"User File Not Found - Aborting Program\"; fix: put "
                "the directory itself in its place, or correct the path"});
}

// A caller record path that names the history by another spelling, a
// symbolic link or a second name: the same file, so the same finding.
TEST_F(BoardCheckOnPosix, NamesTheHistoryByAnyNameOfIt) {
  ASSERT_EQ(::symlink("MOSSBELL.DAT", "LINKED.BBS"), 0);
  ASSERT_EQ(::link("MOSSBELL.DAT", "SECOND.BBS"), 0);
  for (const std::string& path : {std::string("./MOSSBELL.DAT"), std::string("LINKED.BBS"),
                                  std::string("SECOND.BBS"), dir_.path() + "/MOSSBELL.DAT"}) {
    SCOPED_TRACE(path);
    BoardChoices choices;
    choices.callerRecord = path;
    writeFile("MossBell.Cfg", configurationBytes(choices));
    std::vector<std::string> found = findings();
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(),
              "MossBell.Cfg:8: problem: the caller record path names mossbell's own file "
              "MOSSBELL.DAT; every run takes that file for the caller's record; fix: write the "
              "path of the record the board writes after each call");
  }
}

TEST_F(BoardCheckOnPosix, NamesALockFileThatIsALink) {
  ASSERT_EQ(::symlink("nowhere", "MOSSBELL.LCK"), 0);
  EXPECT_EQ(findings(),
            std::vector<std::string>{
                "MOSSBELL.LCK: problem: a symbolic link; a run never takes its lock through a "
                "link and ends with \"No Data File Found.\"; fix: remove it (a run "
                "creates the file)"});
}

// The board directory's owner cannot run there: a history of another
// account's that it may not write, and a lock it may not read.
TEST_F(BoardCheckOnPosix, NamesWhatKeepsTheDirectorysOwnerFromRunning) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to other accounts";
  writeFile("MOSSBELL.LCK", "");
  ASSERT_EQ(::chmod("MOSSBELL.LCK", 0600), 0);
  ASSERT_EQ(::chmod("MOSSBELL.DAT", 0644), 0);
  ASSERT_EQ(::chown(".", otherAccount, otherAccount), 0);
  std::string board = nameOf(otherAccount);
  std::string root = nameOf(0);
  EXPECT_EQ(
      findings(),
      (std::vector<std::string>{
          "MOSSBELL.DAT: problem: belongs to " + root + ", and " + board +
              ", who owns the board directory, may not write it, so runs as " + board +
              " end with \"No Data File Found.\"; fix: chown " + board + " '/board/MOSSBELL.DAT'",
          "MOSSBELL.LCK: problem: " + board + ", who owns the board directory, may not write it, " +
              "so runs as " + board +
              " cannot take the lock and end with \"No Data File Found.\"; a run creates it "
              "anew; fix: rm -f '/board/MOSSBELL.LCK'"}));
}

// A lock file the directory's owner may read but not write: a run opens it
// for writing, so the owner's runs cannot take the lock.
TEST_F(BoardCheckOnPosix, NamesALockTheOwnerMayOnlyRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to other accounts";
  writeFile("MOSSBELL.LCK", "");
  ASSERT_EQ(::chmod("MOSSBELL.LCK", 0444), 0);
  for (const char* name : {"MOSSBELL.LCK", "MOSSBELL.DAT", "."}) {
    ASSERT_EQ(::chown(name, otherAccount, otherAccount), 0) << name;
  }
  std::string board = nameOf(otherAccount);
  EXPECT_EQ(findings(),
            std::vector<std::string>{
                "MOSSBELL.LCK: problem: " + board +
                ", who owns the board directory, may not write it, so runs as " + board +
                " cannot take the lock and end with \"No Data File Found.\"; a run "
                "creates it anew; fix: rm -f '/board/MOSSBELL.LCK'"});
}

// A history of another account's that the directory's owner may still
// write: runs work, so it is a note.
TEST_F(BoardCheckOnPosix, NotesAHistoryOfAnotherAccountThatTheOwnerMayWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to other accounts";
  ASSERT_EQ(::chown("MOSSBELL.DAT", otherAccount, otherAccount), 0);
  std::string board = nameOf(0);
  std::string other = nameOf(otherAccount);
  EXPECT_EQ(
      findings(),
      std::vector<std::string>{
          "MOSSBELL.DAT: note: belongs to " + other + ", but the board directory to " + board +
          "; runs replace it and keep " + other + " as its owner where the system allows it (if " +
          board + " should own it); fix: chown " + board + " '/board/MOSSBELL.DAT'"});
}

// A directory where a run writes its new history makes every run fail.
TEST_F(BoardCheckOnPosix, NamesADirectoryAtTheNewHistorysName) {
  ASSERT_EQ(::mkdir("MOSSBELL.NEW", 0755), 0);
  EXPECT_EQ(findings(),
            std::vector<std::string>{
                "MOSSBELL.NEW: problem: a directory, where a run writes the new history; every "
                "run for a caller with a name ends with \"No Data File Found.\"; fix: rm -r "
                "'/board/MOSSBELL.NEW'"});
}

// Which lock files an account outside the board could hold a lock on: it
// must reach the lock file and open it, and the lock file must be another
// account's (a run takes the permission for others away from its own).
struct LockCase {
  std::string name;
  mode_t directory;
  mode_t lock;
  bool anotherAccounts;  // the lock file belongs to another account
  std::vector<std::string> findings;
  friend void PrintTo(const LockCase& c, std::ostream* out) { *out << c.name; }
};

class BoardCheckLock : public BoardCheckOnPosix, public ::testing::WithParamInterface<LockCase> {};

TEST_P(BoardCheckLock, NamesWhatAnOutsiderCouldLock) {
  if (GetParam().anotherAccounts && ::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give the lock file to another account";
  }
  writeFile("MOSSBELL.LCK", "");
  ASSERT_EQ(::chmod("MOSSBELL.LCK", GetParam().lock), 0);
  if (GetParam().anotherAccounts) {
    ASSERT_EQ(::chown("MOSSBELL.LCK", otherAccount, otherAccount), 0);
  }
  ASSERT_EQ(::chmod(".", GetParam().directory), 0);
  EXPECT_EQ(findings(), GetParam().findings);
}

const std::string lockFileOpen =
    "MOSSBELL.LCK: problem: every account may open it (mode 0644), and one that holds a lock on "
    "it keeps every run waiting until it ends with \"No Data File Found.\"; fix: chmod o-rw "
    "'/board/MOSSBELL.LCK'";

INSTANTIATE_TEST_SUITE_P(
    Modes, BoardCheckLock,
    ::testing::Values(
        LockCase{"AnotherAccountsLockOthersMayRead", 0711, 0644, true, {lockFileOpen}},
        LockCase{"OwnLockOthersMayReadIsNarrowedByTheRun", 0711, 0644, false, {}},
        LockCase{"LockOthersMayReadInADirectoryTheyCannotReach", 0700, 0644, true, {}},
        LockCase{"LockForTheBoardOnly", 0711, 0660, true, {}},
        LockCase{"DirectoryOthersMayOpenHoldsNoLock", 0755, 0660, false, {}}),
    support::CaseName());

// PATH entries through which another account could choose the converter or
// the compiler: empty, relative, a directory or a program others may write.
struct PathCase {
  std::string name;
  std::string path;  // "BIN" stands for the stand-ins' directory
  std::function<void()> change = [] {};
  std::vector<std::string> findings;
  friend void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }
};

class BoardCheckPath : public BoardCheckOnPosix, public ::testing::WithParamInterface<PathCase> {};

TEST_P(BoardCheckPath, NamesEntriesAnotherAccountControls) {
  std::string path = GetParam().path;
  std::string bin = dir_.path() + "/bin";
  for (std::size_t at; (at = path.find("BIN")) != std::string::npos;) path.replace(at, 3, bin);
  ::setenv("PATH", path.c_str(), 1);
  GetParam().change();
  std::vector<std::string> expected;
  for (std::string finding : GetParam().findings) {
    for (std::size_t at; (at = finding.find("BIN")) != std::string::npos;) {
      finding.replace(at, 3, bin);
    }
    expected.push_back(finding);
  }
  EXPECT_EQ(findings(), expected);
}

const std::string runs = "a run as " + nameOf(::geteuid());
const std::string fullPaths =
    "fix: give the after-call event full paths only: PATH='BIN:/usr/bin:/bin'";

INSTANTIATE_TEST_SUITE_P(
    Entries, BoardCheckPath,
    ::testing::Values(
        PathCase{"FullPathsOnly", "BIN:/usr/bin:/bin", [] {}, {}},
        PathCase{"EmptyFirst",
                 ":BIN:/usr/bin:/bin",
                 [] {},
                 {"mossbell-install: problem: PATH's entry 1 is empty, which the shell takes for "
                  "the current directory, so " +
                  runs + " starts any ansi2mec or mecca put in the board directory; " + fullPaths}},
        PathCase{"EmptyInTheMiddle",
                 "BIN::/usr/bin:/bin",
                 [] {},
                 {"mossbell-install: problem: PATH's entry 2 is empty, which the shell takes for "
                  "the current directory, so " +
                  runs + " starts any ansi2mec or mecca put in the board directory; " + fullPaths}},
        PathCase{"Relative",
                 "BIN:bin:/usr/bin:/bin",
                 [] {},
                 {"mossbell-install: problem: PATH's entry 2, bin, is relative to the directory "
                  "a run is in, so " +
                  runs + " starts any ansi2mec or mecca put there; " + fullPaths}},
        PathCase{"DirectoryEveryAccountMayWrite",
                 "BIN:/usr/bin:/bin",
                 [] { ASSERT_EQ(::chmod("bin", 01777), 0); },
                 {"mossbell-install: problem: PATH's entry 1, the directory BIN: every account "
                  "may write it, so " +
                  runs +
                  " may start an ansi2mec or mecca of theirs; fix: chown root 'BIN' && chmod "
                  "go-w 'BIN'"}},
        PathCase{
            "ConverterEveryAccountMayWrite",
            "BIN:/usr/bin:/bin",
            [] { ASSERT_EQ(::chmod("bin/ansi2mec", 0757), 0); },
            {"BIN/ansi2mec: problem: every account may write it, so " + runs +
             " starts whatever they make of ansi2mec; fix: chown root 'BIN/ansi2mec' && chmod go-w "
             "'BIN/ansi2mec'"}}),
    support::CaseName());

// The system's answers, with this process taken for account 65534's.
class AnotherAccountsView final : public platform::BoardInspectionWrapper {
 public:
  explicit AnotherAccountsView(platform::BoardInspection& real) : BoardInspectionWrapper(real) {}
  std::int64_t runningAccount() override { return otherAccount; }
};

// The account running --check may not write the board directory nor the
// history, which belong to the directory's owner: a run as that account
// fails, so both are problems; the directory's owner is not named.
TEST_F(BoardCheckOnPosix, NamesWhatKeepsTheRunningAccountFromRunning) {
  ASSERT_EQ(::chmod(".", 0755), 0);
  ASSERT_EQ(::chmod("MOSSBELL.DAT", 0644), 0);
  AnotherAccountsView inspection(*inspection_);
  auto processes = platform::makeProcessRunner();
  std::string account = nameOf(otherAccount);
  std::string fix = "; fix: run mossbell as the directory's owner, or share a group with " +
                    account + " and chmod g+w ";
  EXPECT_EQ(
      checkBoard(files_, inspection, *processes, *accounts_, {"/board"}),
      (std::vector<Finding>{
          {Finding::Level::problem, ".",
           account + ", the account running this check, may not write it, so runs as " + account +
               " cannot replace the history and end with \"No Data File Found.\"" + fix +
               "'/board'"},
          {Finding::Level::problem, "MOSSBELL.DAT",
           account + ", the account running this check, may not write it, so runs as " + account +
               " end with \"No Data File Found.\"" + fix + "'/board/MOSSBELL.DAT'"}}));
}

// The account's own bulletin without its write bit, and its own converter's
// output without its read bit (a run reads its end before it appends): a
// chown alone would change nothing, so the fix gives the bits too.
TEST_F(BoardCheckOnPosix, NamesTheBulletinsFilesTheAccountOwnsWithoutItsBits) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to other accounts";
  writeFile("CALLERS.ans", "");
  writeFile("CALLERS.mec", "");
  ASSERT_EQ(::chmod("CALLERS.ans", 0444), 0);
  ASSERT_EQ(::chmod("CALLERS.mec", 0200), 0);
  for (const char* name :
       {".", "MossBell.Cfg", "DONOT.INC", "MOSSBELL.DAT", "CALLERS.ans", "CALLERS.mec"}) {
    ASSERT_EQ(::chown(name, otherAccount, otherAccount), 0) << name;
  }
  AnotherAccountsView inspection(*inspection_);
  auto processes = platform::makeProcessRunner();
  std::string account = nameOf(otherAccount);
  EXPECT_EQ(
      checkBoard(files_, inspection, *processes, *accounts_, {"/board"}),
      (std::vector<Finding>{
          {Finding::Level::problem, "MossBell.Cfg:9",
           account +
               " may not write CALLERS.ans and read and write CALLERS.mec; every run adds "
               "the caller to the history, then ends with \"No Data File Found.\" and "
               "does not finish the bulletin; fix: chown " +
               account +
               " '/board/CALLERS.ans' '/board/CALLERS.mec' && chmod u+w '/board/CALLERS.ans' && "
               "chmod u+rw '/board/CALLERS.mec'"}}));
}

}  // namespace
}  // namespace mossbell::install
