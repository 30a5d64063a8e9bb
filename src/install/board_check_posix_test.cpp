// --check on a POSIX system: the real search of PATH, symbolic links, and
// files of other accounts (the cases that give files away run as root).
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "install/board_check.h"
#include "install/board_files.h"
#include "platform/forwarding.h"
#include "support/board_dir.h"
#include "support/board_test.h"

namespace mossbell::install {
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
    for (const Finding& f : checkBoard(files_, *processes)) {
      found.push_back((f.level == Finding::Level::note ? "note: " : "") + f.text);
    }
    EXPECT_EQ(files_.openFiles(), 0u);
    return found;
  }

  std::string savedPath_;
};

TEST_F(BoardCheckOnPosix, MissingProgramsOnPath) {
  ::unlink("bin/ansi2mec");
  ::unlink("bin/mecca");
  ::setenv("PATH", (dir_.path() + "/bin").c_str(), 1);
  const std::string fix =
      "; fix: put it on the after-call event's PATH, and run --check with that same PATH";
  EXPECT_EQ(findings(),
            (std::vector<std::string>{
                "note: ansi2mec was not found on PATH; a run still ends with \"Done.\" and status "
                "0, but the shell reports it and the bulletin is not converted" +
                    fix,
                "note: mecca was not found on PATH; a run still ends with \"Done.\" and status 0, "
                "but the shell reports it and the bulletin is not compiled" +
                    fix}));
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
  EXPECT_EQ(findings(),
            std::vector<std::string>{c.file +
                                     ": a symbolic link that belongs neither to this account nor "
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

TEST_F(BoardCheckOnPosix, NamesALockFileThatIsALink) {
  ASSERT_EQ(::symlink("nowhere", "MOSSBELL.LCK"), 0);
  EXPECT_EQ(findings(), std::vector<std::string>{
                            "MOSSBELL.LCK: a symbolic link; a run never takes its lock through a "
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
  EXPECT_EQ(findings(),
            (std::vector<std::string>{
                "MOSSBELL.DAT: belongs to " + root + ", and " + board +
                    ", who owns the board directory, may not write it, so runs as " + board +
                    " end with \"No Data File Found.\"; fix: chown " + board + " MOSSBELL.DAT",
                "MOSSBELL.LCK: " + board + ", who owns the board directory, may not read it, so " +
                    "runs as " + board +
                    " cannot take the lock and end with \"No Data File Found.\"; fix: chmod a+r "
                    "MOSSBELL.LCK"}));
}

// A history of another account's that the directory's owner may still
// write: runs work, so it is a note.
TEST_F(BoardCheckOnPosix, NotesAHistoryOfAnotherAccountThatTheOwnerMayWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to other accounts";
  ASSERT_EQ(::chown("MOSSBELL.DAT", otherAccount, otherAccount), 0);
  std::string board = nameOf(0);
  std::string other = nameOf(otherAccount);
  EXPECT_EQ(findings(),
            std::vector<std::string>{"note: MOSSBELL.DAT: belongs to " + other +
                                     ", but the board directory to " + board +
                                     "; runs replace it and keep " + other +
                                     " as its owner where the system allows it; fix: chown " +
                                     board + " MOSSBELL.DAT if " + board + " should own it"});
}

// The real file system, with this process taken for account 65534's.
class AnotherAccountsFiles final : public platform::FileSystemWrapper {
 public:
  explicit AnotherAccountsFiles(platform::FileSystem& real) : FileSystemWrapper(real) {}
  std::int64_t runningAccount() override { return otherAccount; }
};

// The account running --check may not write the board directory nor the
// history, which belong to the directory's owner: a run as that account
// fails, so both are problems; the directory's owner is not named.
TEST_F(BoardCheckOnPosix, NamesWhatKeepsTheRunningAccountFromRunning) {
  ASSERT_EQ(::chmod(".", 0755), 0);
  ASSERT_EQ(::chmod("MOSSBELL.DAT", 0644), 0);
  AnotherAccountsFiles files(files_);
  auto processes = platform::makeProcessRunner();
  std::string account = nameOf(otherAccount);
  std::string fix = "; fix: run mossbell as the directory's owner, or share a group with " +
                    account + " and chmod g+w ";
  EXPECT_EQ(checkBoard(files, *processes),
            (std::vector<Finding>{
                {Finding::Level::problem, "the board directory: " + account +
                                              ", the account running this check, may not "
                                              "write it, so runs as " +
                                              account +
                                              " cannot replace the history and end "
                                              "with \"No Data File Found.\"" +
                                              fix + "."},
                {Finding::Level::problem, "MOSSBELL.DAT: " + account +
                                              ", the account running this check, may not write "
                                              "it, so runs as " +
                                              account + " end with \"No Data File Found.\"" + fix +
                                              "MOSSBELL.DAT"}}));
}

}  // namespace
}  // namespace mossbell::install
