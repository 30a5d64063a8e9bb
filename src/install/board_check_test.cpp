#include "install/board_check.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "install/board_files.h"
#include "support/board_dir.h"
#include "support/board_test.h"

namespace mossbell::install {
namespace {

using support::writeFile;

// A clean board, with stand-in programs on PATH.
class BoardCheck : public support::BoardTest {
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

TEST_F(BoardCheck, SilentOnACleanBoard) {
  EXPECT_EQ(findings(), std::vector<std::string>{});
}

struct FaultCase {
  std::string name;
  std::string file;
  std::optional<std::string> bytes;  // nothing: removed
  std::vector<std::string> findings;
  friend void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }
};

class BoardCheckFault : public BoardCheck, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(BoardCheckFault, FindsEachFault) {
  ::unlink(GetParam().file.c_str());
  if (GetParam().bytes) writeFile(GetParam().file, *GetParam().bytes);
  EXPECT_EQ(findings(), GetParam().findings);
}

const std::string lfNote =
    ": lines end in LF alone, but mossbell reads CR LF line ends; convert it with: sed -i "
    "'s/\\r*$/\\r/' ";
const std::string historyBytesNote =
    "MOSSBELL.DAT: holds bytes that will not read back as they stand (zero bytes, a line feed or "
    "carriage return inside a field, or byte 26 before the end)";
// Five callers: fifteen lines, the last "1:00".
const std::string fifteenLines = support::oldHistory();

INSTANTIATE_TEST_SUITE_P(
    Faults, BoardCheckFault,
    ::testing::Values(
        FaultCase{"MissingConfiguration",
                  "MossBell.Cfg",
                  std::nullopt,
                  {"MossBell.Cfg is missing or cannot be read"}},
        FaultCase{"MissingExclusionList",
                  "DONOT.INC",
                  std::nullopt,
                  {"DONOT.INC is missing or cannot be read"}},
        FaultCase{"MissingHistory",
                  "MOSSBELL.DAT",
                  std::nullopt,
                  {"MOSSBELL.DAT is missing or cannot be read"}},
        FaultCase{"LineFeedConfiguration",
                  "MossBell.Cfg",
                  std::string("9\n15\n14\n11\n10\n12\nT\nrec\nbase\n"),
                  {"MossBell.Cfg" + lfNote + "MossBell.Cfg",
                   "MossBell.Cfg: the frame colour is not a number mossbell can read"}},
        FaultCase{"ShortConfiguration",
                  "MossBell.Cfg",
                  std::string("1,2,3,4,5,6\r\nTitle\r\n"),
                  {"MossBell.Cfg: too few lines: it ends before the caller record path"}},
        FaultCase{"FewColours",
                  "MossBell.Cfg",
                  std::string("1,2,3\r\n"),
                  {"MossBell.Cfg: too few lines: it ends before the name colour"}},
        FaultCase{"ColourOutOfRange",
                  "MossBell.Cfg",
                  std::string("1,2,3,4,5,20\r\nT\r\nr\r\nb\r\n"),
                  {"MossBell.Cfg: the right colour 20 is not a colour number from 0 to 15"}},
        FaultCase{"BaseTooLong",
                  "MossBell.Cfg",
                  "1,2,3,4,5,6\r\nT\r\nr\r\n" + std::string(112, 'b') + "\r\n",
                  {"MossBell.Cfg: the bulletin base is 112 characters; at most 111 fit the "
                   "converter's command line"}},
        FaultCase{"RecordDirectoryMissing",
                  "MossBell.Cfg",
                  std::string("1,2,3,4,5,6\r\nT\r\nnowhere/USER.BBS\r\nb\r\n"),
                  {"MossBell.Cfg: the caller record's directory nowhere does not exist"}},
        FaultCase{
            "EmptyExclusionList",
            "DONOT.INC",
            std::string(),
            {"DONOT.INC: holds no line; mossbell needs at least one (an empty line will do)"}},
        FaultCase{"LineFeedExclusionList",
                  "DONOT.INC",
                  std::string("SYSOP\nGUEST\n"),
                  {"DONOT.INC" + lfNote + "DONOT.INC"}},
        FaultCase{"ShortHistory",
                  "MOSSBELL.DAT",
                  std::string("A\r\nB\r\n"),
                  {"MOSSBELL.DAT: mossbell reads only 2 lines of it; it needs fifteen "
                   "(mossbell-install --force --reset-history makes a fresh one)"}},
        FaultCase{"FourteenLineHistory",
                  "MOSSBELL.DAT",
                  fifteenLines.substr(0, fifteenLines.rfind("1:00\r\n")),
                  {"MOSSBELL.DAT: mossbell reads only 14 lines of it; it needs fifteen "
                   "(mossbell-install --force --reset-history makes a fresh one)"}},
        FaultCase{"FifteenLineHistory", "MOSSBELL.DAT", fifteenLines, {}},
        FaultCase{"HistoryWithZeroBytes",
                  "MOSSBELL.DAT",
                  std::string("A\0\0\r\n", 5) + freshHistoryBytes().substr(2),
                  {historyBytesNote}},
        FaultCase{"HistoryWithEarlyEndOfText",
                  "MOSSBELL.DAT",
                  freshHistoryBytes() + "\x1a"
                                        "junk",
                  {historyBytesNote}},
        FaultCase{"HistoryWithFieldLineFeed",
                  "MOSSBELL.DAT",
                  "A\n\r\n" + freshHistoryBytes(),
                  {"MOSSBELL.DAT" + lfNote + "MOSSBELL.DAT",
                   "MOSSBELL.DAT: mossbell reads only 1 line of it; it needs fifteen "
                   "(mossbell-install --force --reset-history makes a fresh one)",
                   historyBytesNote}}),
    support::CaseName());

// A caller record path that names one of the run's own files.
struct OwnFileCase {
  std::string name;
  std::string recordPath;
  std::string finding;
  friend void PrintTo(const OwnFileCase& c, std::ostream* out) { *out << c.name; }
};

class BoardCheckOwnFile : public BoardCheck, public ::testing::WithParamInterface<OwnFileCase> {};

TEST_P(BoardCheckOwnFile, NamesTheFile) {
  BoardChoices choices;
  choices.callerRecord = GetParam().recordPath;
  writeFile("MossBell.Cfg", configurationBytes(choices));
  EXPECT_EQ(findings(), std::vector<std::string>{GetParam().finding});
}

INSTANTIATE_TEST_SUITE_P(
    Files, BoardCheckOwnFile,
    ::testing::Values(
        OwnFileCase{"Configuration", "MossBell.Cfg",
                    "MossBell.Cfg: the caller record path names mossbell's own file MossBell.Cfg"},
        OwnFileCase{"ExclusionList", "DONOT.INC",
                    "MossBell.Cfg: the caller record path names mossbell's own file DONOT.INC"},
        OwnFileCase{"History", "MOSSBELL.DAT",
                    "MossBell.Cfg: the caller record path names mossbell's own file MOSSBELL.DAT"},
        OwnFileCase{"NewHistory", "MOSSBELL.NEW",
                    "MossBell.Cfg: the caller record path names mossbell's own file MOSSBELL.NEW"},
        OwnFileCase{"Lock", "MOSSBELL.LCK",
                    "MossBell.Cfg: the caller record path names mossbell's own file MOSSBELL.LCK"}),
    support::CaseName());

TEST_F(BoardCheck, MissingProgramsOnPath) {
  ::unlink("bin/ansi2mec");
  ::unlink("bin/mecca");
  ::setenv("PATH", (dir_.path() + "/bin").c_str(), 1);
  EXPECT_EQ(findings(), (std::vector<std::string>{"ansi2mec was not found on PATH",
                                                  "mecca was not found on PATH"}));
}

TEST_F(BoardCheck, HistoryEndingInEndOfTextIsFine) {
  writeFile("MOSSBELL.DAT", freshHistoryBytes() + "\x1a");
  EXPECT_EQ(findings(), std::vector<std::string>{});
}

}  // namespace
}  // namespace mossbell::install

namespace mossbell::install {
namespace {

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

class BoardCheckLink : public BoardCheck, public ::testing::WithParamInterface<LinkCase> {};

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
                                     c.line1 + "\"; put the file itself in its place"});
}

INSTANTIATE_TEST_SUITE_P(
    Files, BoardCheckLink,
    ::testing::Values(LinkCase{"History", "MOSSBELL.DAT", "No Data File Found."},
                      LinkCase{"ExclusionList", "DONOT.INC", "No Do Not Include File found."}),
    support::CaseName());

TEST_F(BoardCheck, NamesALockFileThatIsALink) {
  ASSERT_EQ(::symlink("nowhere", "MOSSBELL.LCK"), 0);
  EXPECT_EQ(findings(), std::vector<std::string>{
                            "MOSSBELL.LCK: a symbolic link; a run never takes its lock through a "
                            "link and ends with \"No Data File Found.\"; remove it (a run creates "
                            "the file)"});
}

// The board directory's owner cannot run there: a history of another
// account's that it may not write, and a lock it may not read.
TEST_F(BoardCheck, NamesWhatKeepsTheDirectorysOwnerFromRunning) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to other accounts";
  writeFile("MOSSBELL.LCK", "");
  ASSERT_EQ(::chmod("MOSSBELL.LCK", 0600), 0);
  ASSERT_EQ(::chmod("MOSSBELL.DAT", 0644), 0);
  ASSERT_EQ(::chown(".", otherAccount, otherAccount), 0);
  std::string board = nameOf(otherAccount);
  std::string root = nameOf(0);
  EXPECT_EQ(findings(),
            (std::vector<std::string>{
                "MOSSBELL.DAT: belongs to " + root + ", but the board directory to " + board +
                    "; give it back with: chown " + board + " MOSSBELL.DAT",
                "MOSSBELL.DAT: " + board + ", who owns the board directory, may not write it; " +
                    "runs as " + board + " end with \"No Data File Found.\"",
                "MOSSBELL.LCK: " + board + ", who owns the board directory, may not read it, so " +
                    "runs as " + board + " cannot take the lock; fix: chmod a+r MOSSBELL.LCK"}));
}

}  // namespace
}  // namespace mossbell::install
