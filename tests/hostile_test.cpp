// Boards as they are found: short, odd or hostile files (a missing file, on
// every system: cases/run_end_cases.cpp). Whatever the board holds, a run
// ends with the right console lines and exit status, ends at all, and never
// loses the history.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <random>

#include "core/board_facts.h"
#include "platform/platform.h"
#include "run/run_control.h"
#include "support/board_changes.h"
#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/expectations.h"
#include "support/fake_platform.h"
#include "support/program.h"
#include "support/shared_programs.h"
#include "support/sparse_file.h"

namespace mossbell {
namespace {

using support::callerRecord;
using support::configuration;
using support::fileExists;
using support::oldHistory;
using support::readFile;
using support::writeFile;

using support::bannerLine;
using support::callerLines;
using support::configurationLines;
using support::exclusionLines;
using support::historyLines;

const std::string completed = support::converterSays + support::compilerSays + support::doneLine;

// The history after JOHN DOE's run on the usual board: JOHN DOE first, then
// the four newest of the earlier callers.
const std::string updatedHistory =
    "JOHN DOE\r\nHometown  \r\n12:00\r\n" + oldHistory().substr(0, oldHistory().find("Earlier 4"));

// What a case expects of MOSSBELL.DAT after the run.
enum class HistoryAfter {
  unchanged,        // the same bytes as after the setup
  updated,          // exactly `updatedHistory`
  notARegularFile,  // it was something else, and still is; there are no bytes to compare
};

// One change to the usual board (title "My Board", caller JOHN DOE, record
// USER.BBS, base LAST, SYSOP excluded, the five earlier callers) and its outcome.
struct BoardCase {
  std::string name;
  std::function<void()> setup;  // changes the board in the current directory
  std::string console;          // after the banner
  int status;
  HistoryAfter history;
  std::function<void()> check = [] {};  // anything else the case leaves behind
  friend void PrintTo(const BoardCase& c, std::ostream* out) { *out << c.name; }
};

// The usual board, with the stand-ins, in a fresh directory.
class UsualBoard : public support::StandInBoard {
 protected:
  UsualBoard() { support::writeBoard({.history = oldHistory()}); }
};

class BoardChange : public UsualBoard, public ::testing::TestWithParam<BoardCase> {};

std::filesystem::file_type typeOf(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::symlink_status(path, ignored).type();
}

TEST_P(BoardChange, EndsWithItsStatusConsoleAndHistory) {
  const BoardCase& c = GetParam();
  c.setup();
  std::filesystem::file_type historyType = typeOf("MOSSBELL.DAT");
  std::string historyBefore;
  if (c.history == HistoryAfter::unchanged) historyBefore = readFile("MOSSBELL.DAT");

  support::ProgramResult result = support::run(mossbell(), std::chrono::seconds(20));
  ASSERT_FALSE(result.timedOut) << "the run did not end within 20 s";
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.out, bannerLine + c.console);
  switch (c.history) {
    case HistoryAfter::unchanged:
      EXPECT_EQ(readFile("MOSSBELL.DAT"), historyBefore);
      break;
    case HistoryAfter::updated:
      EXPECT_EQ(readFile("MOSSBELL.DAT"), updatedHistory);
      break;
    case HistoryAfter::notARegularFile:
      EXPECT_NE(historyType, std::filesystem::file_type::regular);
      EXPECT_EQ(typeOf("MOSSBELL.DAT"), historyType);
      break;
  }
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
  // The converter and compiler run only in a completed run, and nothing is
  // written to the bulletin before the history is replaced.
  bool ranToTheEnd = c.status == exitNormal && c.history == HistoryAfter::updated;
  EXPECT_EQ(fileExists("calls.log"), ranToTheEnd);
  if (c.history != HistoryAfter::updated) {
    EXPECT_FALSE(fileExists("LAST.ans"));
  }
  c.check();
}

using support::linkTo;
using support::makeDirectory;
using support::makeFifo;

// Replaces `name` with what `make` creates in its place.
std::function<void()> replaced(const std::string& name, const support::Maker& make) {
  return [name, make] { support::replaceWith(name, make); };
}

std::function<void()> written(const std::string& name, const std::string& bytes) {
  return [name, bytes] { writeFile(name, bytes); };
}

std::function<void()> configured(const std::string& recordPath, const std::string& base) {
  return written("MossBell.Cfg", configuration("My Board", recordPath, base));
}

const std::string longLine(40000, 'L');
const std::string base112(112, 'c');

// The caller record and the bulletin in a folder of the board, named by paths
// that leave the board directory and come back into it.
void pathsOutsideTheBoard() {
  ::mkdir("elsewhere", 0755);
  writeFile("elsewhere/USER.BBS", callerRecord("JOHN DOE"));
  std::string here = support::currentDirectory();
  writeFile("MossBell.Cfg", configuration("Out", here + "/elsewhere/USER.BBS",
                                          "../" + support::baseName(here) + "/elsewhere/NEWS"));
}

INSTANTIATE_TEST_SUITE_P(
    Boards, BoardChange,
    ::testing::Values(
        // Short and empty files (missing ones: cases/run_end_cases.cpp).
        BoardCase{"ShortConfiguration", written("MossBell.Cfg", "1,2,3,4,5,6\r\nTitle\r\n"),
                  configurationLines, 1, HistoryAfter::unchanged},
        BoardCase{"EmptyExclusionList", written("DONOT.INC", ""), exclusionLines, 1,
                  HistoryAfter::unchanged},
        // A base too long for the converter's command line.
        BoardCase{"BaseOf112Characters", configured("USER.BBS", base112), historyLines, 1,
                  HistoryAfter::updated,
                  [] {
                    EXPECT_TRUE(fileExists(base112 + ".ans"));
                    EXPECT_FALSE(fileExists(base112 + ".mec"));
                  }},
        // Directories, FIFOs, devices and link loops where files should be.
        BoardCase{"ConfigurationIsADirectory", replaced("MossBell.Cfg", makeDirectory),
                  configurationLines, 1, HistoryAfter::unchanged},
        BoardCase{"CallerRecordIsADirectory", replaced("USER.BBS", makeDirectory), callerLines, 1,
                  HistoryAfter::unchanged},
        BoardCase{"ExclusionListIsADirectory", replaced("DONOT.INC", makeDirectory), exclusionLines,
                  1, HistoryAfter::unchanged},
        BoardCase{"HistoryIsADirectory", replaced("MOSSBELL.DAT", makeDirectory), historyLines, 1,
                  HistoryAfter::notARegularFile},
        BoardCase{"BulletinIsADirectory", [] { ::mkdir("LAST.ans", 0755); }, historyLines, 1,
                  HistoryAfter::updated},
        BoardCase{"ExclusionListIsAFifo", replaced("DONOT.INC", makeFifo), exclusionLines, 1,
                  HistoryAfter::unchanged},
        BoardCase{"CallerRecordIsAFifo", replaced("USER.BBS", makeFifo), callerLines, 1,
                  HistoryAfter::unchanged},
        BoardCase{"ExclusionListIsADevice", replaced("DONOT.INC", linkTo("/dev/zero")),
                  exclusionLines, 1, HistoryAfter::unchanged},
        BoardCase{"CallerRecordIsADevice", replaced("USER.BBS", linkTo("/dev/urandom")),
                  callerLines, 1, HistoryAfter::unchanged},
        BoardCase{"HistoryIsAFifo", replaced("MOSSBELL.DAT", makeFifo), historyLines, 1,
                  HistoryAfter::notARegularFile},
        BoardCase{"ConfigurationLinkLoop", replaced("MossBell.Cfg", linkTo("MossBell.Cfg")),
                  configurationLines, 1, HistoryAfter::unchanged},
        BoardCase{"HistoryLinkLoop", replaced("MOSSBELL.DAT", linkTo("MOSSBELL.DAT")), historyLines,
                  1, HistoryAfter::notARegularFile},
        BoardCase{"BulletinOnAFullDisk", [] { ::symlink("/dev/full", "LAST.ans"); }, historyLines,
                  1, HistoryAfter::updated},
        // Lines longer than a line may be.
        BoardCase{"LongLineInConfiguration",
                  written("MossBell.Cfg", "1,2,3,4,5,6\r\n" + longLine + "\r\nU\r\nL\r\n"),
                  configurationLines, 1, HistoryAfter::unchanged},
        BoardCase{"LongLineInExclusionList",
                  written("DONOT.INC", "JOHN DOE\r\n" + longLine + "\r\n"), exclusionLines, 1,
                  HistoryAfter::unchanged},
        BoardCase{"LongLineInHistory",
                  written("MOSSBELL.DAT", longLine + "\r\n" + support::emptyHistory()),
                  historyLines, 1, HistoryAfter::unchanged},
        // Paths that leave the board directory and come back.
        BoardCase{"PathsOutsideTheBoard", pathsOutsideTheBoard, completed, 0, HistoryAfter::updated,
                  [] {
                    EXPECT_TRUE(fileExists("elsewhere/NEWS.ans"));
                    EXPECT_EQ(readFile("elsewhere/NEWS.mec"),
                              "MEC\r\n\r\n[repeat] [10][enter]\r\n");
                  }}),
    support::CaseName());

// One input made a sparse file of 64 GiB of zero bytes, and what each
// program makes of it: the run, --check (one of its findings) and --preview.
struct SparseCase {
  std::string name;
  std::string file;
  std::string runConsole;  // after the banner
  int runStatus;
  std::string checkFinding;    // a line --check prints
  std::string previewRefusal;  // what --preview says on standard error; "" when it draws
  friend void PrintTo(const SparseCase& c, std::ostream* out) { *out << c.name; }
};

class SparseInput : public UsualBoard, public ::testing::TestWithParam<SparseCase> {
 protected:
  // Runs `launch`, failing the test unless it ends within 10 s.
  support::ProgramResult timed(const support::Launch& launch) {
    auto start = std::chrono::steady_clock::now();
    support::ProgramResult result = support::run(launch, std::chrono::seconds(20));
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    EXPECT_FALSE(result.timedOut);
    EXPECT_LT(took, std::chrono::seconds(10)) << launch.args.size();
    longest_ = std::max(longest_, took);
    return result;
  }
  support::Launch installer(const std::string& option) const {
    support::Launch launch = mossbell();
    launch.program = MOSSBELL_INSTALL_BINARY;
    launch.args = {option};
    return launch;
  }
  std::chrono::milliseconds longest_{0};
};

TEST_P(SparseInput, EndsWithinTenSeconds) {
  const SparseCase& c = GetParam();
  int fd = ::open(c.file.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  int sized = ::ftruncate(fd, std::int64_t{64} << 30);
  ::close(fd);
  if (sized != 0) GTEST_SKIP() << "this file system takes no 64 GiB sparse file";

  support::ProgramResult run = timed(mossbell());
  EXPECT_EQ(run.status, c.runStatus);
  EXPECT_EQ(run.out, bannerLine + c.runConsole);
  support::ProgramResult check = timed(installer("--check"));
  EXPECT_EQ(check.status, c.checkFinding.empty() ? 0 : 1);
  EXPECT_NE(check.out.find(c.checkFinding), std::string::npos) << check.out;
  support::ProgramResult preview = timed(installer("--preview"));
  EXPECT_EQ(preview.status, c.previewRefusal.empty() ? 0 : 1);
  EXPECT_EQ(preview.err, c.previewRefusal);
  ::unlink(c.file.c_str());
  ::testing::Test::RecordProperty("longest_ms", static_cast<int>(longest_.count()));
}

const std::string overTheBound =
    "longer than 32,766 bytes, or over 1 MiB counted with its zero bytes";

std::string previewRefuses(const std::string& name) {
  return "mossbell-install: --preview: " + name +
         " cannot be read as mossbell reads it\n  (mossbell-install --check says why)\n";
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SparseInput,
    ::testing::Values(
        SparseCase{"History", "MOSSBELL.DAT", historyLines, 1,
                   "MOSSBELL.DAT:1: problem: the line is " + overTheBound,
                   previewRefuses("MOSSBELL.DAT")},
        SparseCase{"ExclusionList", "DONOT.INC", exclusionLines, 1,
                   "DONOT.INC:1: problem: the line is " + overTheBound, ""},
        SparseCase{"Configuration", "MossBell.Cfg", configurationLines, 1,
                   "MossBell.Cfg:1: problem: the frame colour is not a number the run can read (it "
                   "is outside -32768 to 32767, or the line is " +
                       overTheBound,
                   previewRefuses("MossBell.Cfg")},
        // A record of zero bytes holds no name: the run ends quietly.
        SparseCase{"CallerRecord", "USER.BBS", "", 0, "", ""}),
    support::CaseName());

// One board file of the usual board given a tail that makes it 64 GiB, a
// hole but for a CR LF ending every MiB, or a hole and nothing else.
struct SparseTailCase {
  std::string name;
  std::string file;
  bool lineEnds;
  friend void PrintTo(const SparseTailCase& c, std::ostream* out) { *out << c.name; }
};

// What a program gave: its status, its console and the board's files after
// it (the file given the tail left out while it is as it was made).
struct ProgramAnswer {
  int status = -1;
  std::string out;
  std::string err;
  std::map<std::string, std::string> files;
  bool operator==(const ProgramAnswer&) const = default;
  friend void PrintTo(const ProgramAnswer& a, std::ostream* out) {
    *out << "status " << a.status << "\n" << a.out << a.err;
    for (const auto& [name, bytes] : a.files) *out << name << ": " << bytes.size() << " bytes\n";
  }
};

class SparseTail : public UsualBoard, public ::testing::TestWithParam<SparseTailCase> {
 protected:
  // Runs --check, --preview and then the run (which may replace the file)
  // on the board, each given 20 s: reading the holes takes longer than that.
  // The file given the tail, `madeSize` bytes, is left out of the files.
  std::vector<ProgramAnswer> answers(std::int64_t madeSize) {
    std::vector<ProgramAnswer> answers;
    for (const std::string option : {"--check", "--preview", ""}) {
      support::Launch launch = mossbell();
      if (!option.empty()) {
        launch.program = MOSSBELL_INSTALL_BINARY;
        launch.args = {option};
      }
      support::ProgramResult result = support::run(launch, std::chrono::seconds(20));
      EXPECT_FALSE(result.timedOut) << option << " did not end within 20 s";
      ProgramAnswer answer{result.status, result.out, result.err, {}};
      for (const auto& entry : std::filesystem::directory_iterator(".")) {
        std::string name = entry.path().filename().string();
        bool made =
            name == GetParam().file && entry.file_size() == static_cast<std::uintmax_t>(madeSize);
        if (entry.is_regular_file() && !made) answer.files[name] = readFile(name);
      }
      answers.push_back(std::move(answer));
    }
    return answers;
  }
};

// Each program gives, byte for byte, what it gives when the tail is a small
// run of the same lines (one zero byte each), or the least run of zero
// bytes that passes the raw bound: the holes are zero bytes, skipped.
TEST_P(SparseTail, GivesWhatTheSameLinesWithoutHolesGive) {
  const SparseTailCase& c = GetParam();
  const std::string prefix = readFile(c.file);
  constexpr std::int64_t size = std::int64_t{64} << 30;
  std::string small = prefix;
  if (c.lineEnds) {
    for (std::int64_t i = 0; i < size / support::mebibyte; ++i) small += std::string("\0\r\n", 3);
  } else {
    small += std::string(maxRawLineBytes + 1, '\0');
  }
  writeFile(c.file, small);
  std::vector<ProgramAnswer> expected = answers(static_cast<std::int64_t>(small.size()));

  support::writeBoard({.history = oldHistory()});
  for (const char* made : {"LAST.ans", "LAST.mec", "calls.log", "MOSSBELL.LCK"}) ::unlink(made);
  std::vector<support::Piece> pieces;
  if (c.lineEnds) pieces = support::lineEndEveryMebibyte(size);
  std::string why = support::makeSparseFile(c.file, size, prefix, pieces);
  if (!why.empty()) GTEST_SKIP() << why;
  std::vector<ProgramAnswer> got = answers(size);
  ::unlink(c.file.c_str());
  EXPECT_EQ(got, expected);
}

// The history with line ends every MiB is read as the others are
// (src/install/current_board_posix_test.cpp); the run reads its fifteen
// lines alone, and it is left out here to keep the suite quick.
INSTANTIATE_TEST_SUITE_P(
    Files, SparseTail,
    ::testing::Values(SparseTailCase{"ExclusionListLineEnds", "DONOT.INC", true},
                      SparseTailCase{"ExclusionListHole", "DONOT.INC", false},
                      SparseTailCase{"ConfigurationLineEnds", "MossBell.Cfg", true},
                      SparseTailCase{"ConfigurationHole", "MossBell.Cfg", false},
                      SparseTailCase{"HistoryHole", "MOSSBELL.DAT", false}),
    support::CaseName());

class HostileBoard : public UsualBoard, public ::testing::Test {};

TEST_F(HostileBoard, HugeExclusionListIsReadWhole) {
  std::string block;
  for (int i = 0; i < 8192; ++i) block += "SOMEONE ELSE " + std::to_string(i % 10) + "\r\n";
  int fd = ::open("DONOT.INC", O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  std::size_t total = 0;
  while (total < std::size_t{200} * 1024 * 1024) {
    ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
    total += block.size();
  }
  ASSERT_EQ(::write(fd, "JOHN DOE\r\n", 10), 10);
  ::close(fd);
  // A generous bound: sanitizer builds read the 200 MB far slower.
  support::ProgramResult result = support::run(mossbell(), std::chrono::seconds(240));
  ::unlink("DONOT.INC");
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, bannerLine + support::excludedLead + "JOHN DOE\r\n");
  EXPECT_EQ(readFile("MOSSBELL.DAT"), oldHistory());
}

TEST_F(HostileBoard, RandomBytesInEveryFile) {
  int tried = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::mt19937 random(seed);
    auto bytes = [&](std::size_t most) {
      std::string s(random() % most, '\0');
      for (char& c : s) c = static_cast<char>(random() % 256);
      return s;
    };
    // Half of the runs keep a usable configuration so later stages are reached.
    if (seed % 2 == 0) {
      writeFile("MossBell.Cfg", bytes(400));
    } else {
      writeFile("MossBell.Cfg", configuration("R", "USER.BBS", "LAST"));
    }
    writeFile("USER.BBS", bytes(300));
    writeFile("DONOT.INC", seed % 3 == 0 ? bytes(300) : std::string("\r\n"));
    std::string history = seed % 5 == 0 ? bytes(600) : support::emptyHistory();
    writeFile("MOSSBELL.DAT", history);
    support::ProgramResult result = support::run(mossbell(), std::chrono::seconds(20));
    ++tried;
    ASSERT_FALSE(result.timedOut) << "seed " << seed;
    EXPECT_TRUE(result.status == 0 || result.status == 1) << "seed " << seed;
    std::string after = readFile("MOSSBELL.DAT");
    EXPECT_TRUE(after == history || support::wellFormedHistory(after)) << "seed " << seed;
    EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
  }
  ::testing::Test::RecordProperty("random_boards", tried);
}

TEST_F(HostileBoard, ReadOnlyBoardDirectoryKeepsTheHistory) {
  support::Launch launch = mossbell();
  if (::geteuid() == 0) {
    // Root ignores permissions: run as an unprivileged user, as a board would.
    launch.args = {"--reuid=65534", "--regid=65534", "--clear-groups", launch.program};
    launch.program = "/usr/bin/setpriv";
    if (::access(launch.program.c_str(), X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
    if (auto why = support::whyOthersCannotRun(launch.args.back())) GTEST_SKIP() << *why;
  }
  for (const char* name : {"MossBell.Cfg", "USER.BBS", "DONOT.INC", "MOSSBELL.DAT"}) {
    ::chmod(name, 0644);
  }
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0555), 0);
  support::ProgramResult result = support::run(launch, std::chrono::seconds(20));
  ::chmod(dir_.path().c_str(), 0755);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, bannerLine + historyLines);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), oldHistory());
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
  EXPECT_FALSE(fileExists("LAST.ans"));
}

TEST_F(HostileBoard, RunWaitsForABriefLock) {
  support::Child holder = support::holdBoardLock(dir_.path(), 1);
  auto start = std::chrono::steady_clock::now();
  support::ProgramResult result = support::run(mossbell());
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, bannerLine + completed);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), updatedHistory);
  EXPECT_GT(waited, std::chrono::milliseconds(500));  // it did wait for the holder
}

// The run in this process, on the real file system, with a short lock wait:
// a lock held past the wait fails the history stage and changes nothing.
TEST_F(HostileBoard, LockHeldLongerThanTheWaitFails) {
  support::Child holder = support::holdBoardLock(dir_.path(), 30);
  std::unique_ptr<platform::FileSystem> files = platform::makeFileSystem();
  support::RecordingTerminal terminal(false);
  support::RecordingProcessRunner processes;
  const auto wait = std::chrono::milliseconds(300);
  auto start = std::chrono::steady_clock::now();
  int status = runMossbell(*files, terminal, processes, *platform::makeAccounts(),
                           static_cast<int>(wait.count()));
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(status, exitStageFailure);
  EXPECT_EQ(terminal.out, bannerLine + historyLines);
  EXPECT_GE(waited, wait);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), oldHistory());
  EXPECT_FALSE(fileExists("LAST.ans"));
  EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
  EXPECT_TRUE(processes.calls.empty());
  EXPECT_FALSE(holder.wait(std::chrono::milliseconds(0))) << "the holder let go too early";
}

}  // namespace
// A process that cannot allocate anything, from its first allocation on:
// the out-of-memory report and status 255, and the history left alone.
TEST_F(HostileBoard, NoMemoryFromTheFirstAllocationIsTheLastResort) {
  if (MOSSBELL_SANITIZED) GTEST_SKIP() << "a sanitizer's allocator cannot be replaced";
  support::Launch launch = mossbell();
  launch.environment = {{"LD_PRELOAD", MOSSBELL_NO_MEMORY}};
  support::ProgramResult result = support::run(launch);
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.out, "\r\nOut of string space with no memory left to report a failure\r\n");
  EXPECT_EQ(readFile("MOSSBELL.DAT"), oldHistory());
  EXPECT_FALSE(fileExists("LAST.ans"));
}

}  // namespace mossbell
