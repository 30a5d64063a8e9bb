// Whole-program tests that only the Windows build has: the command
// interpreter, handles, sharing modes, drive paths, COMSPEC and second names.
// The cases every system runs are in cases/ (*_cases.cpp), run here
// through the Windows launcher (support/windows_program.h): the built
// mossbell.exe in a fresh board directory, with the stand-in converter and
// compiler (ansi2mec.exe and mecca.exe) first on PATH, run through the
// command interpreter as a board's event runs it. Console bytes, exit status
// and files are compared exactly.
#include "support/windows_program.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cases/board_run.h"
#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/expectations.h"

namespace mossbell {
namespace cases {

// What the whole-program cases need of Windows.
const std::string BoardRun::separator = "\\";
const int BoardRun::reinstalls = 8;

support::Stream BoardRun::noStream() {
  return support::Stream::missing();
}

std::string BoardRun::standIn(const std::string& name) const {
  return bin_ + "\\" + name + ".exe";
}

void BoardRun::handDown(support::Launch& launch, const std::string& path) {
  launch.inheritedFile = path;
}

std::string BoardRun::cleanCheck() const {
  return "mossbell-install: note: who may write PATH's folders " + bin_ +
         " cannot be read here, so --check cannot tell whether another account may put an "
         "ansi2mec or mecca there that a run would start; fix: let only administrators and the "
         "board's account write them (icacls shows who may)\n";
}

}  // namespace cases

namespace {

using namespace std::chrono_literals;

using cases::appended;
using cases::BaseCase;
using cases::Board;
using cases::BoardRun;
using cases::completed;
using cases::Installer;
using cases::johnFirst;
using cases::lines;
using cases::listing;
using cases::plainCalls;
using support::callerRecord;
using support::configuration;
using support::emptyHistory;
using support::fileExists;
using support::oldHistory;
using support::readFile;
using support::writeBoard;
using support::writeFile;

using support::bannerLine;
using support::compilerSays;
using support::converterSays;
using support::doneLine;

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The test's own open handle on a board file, as another program of the
// board would hold it; closed at the end of its scope or by close().
class HeldFile {
 public:
  // Opens `path` for reading with `share`, creating it when `create`; an
  // inheritable handle when `inheritable`. Throws when it cannot be opened.
  HeldFile(const std::string& path, DWORD share, bool create = false, bool inheritable = false) {
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, inheritable};
    handle_ = ::CreateFileA(path.c_str(), GENERIC_READ, share, &attributes,
                            create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
      throw std::runtime_error("cannot open " + path + ": error " +
                               std::to_string(::GetLastError()));
    }
  }
  ~HeldFile() { close(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  void close() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

  // Every byte of the file this handle is open on, read from its start.
  std::string bytes() {
    std::string read;
    char buffer[4096];
    for (;;) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(read.size());
      DWORD got = 0;
      if (::ReadFile(handle_, buffer, sizeof buffer, &got, &at) == 0 || got == 0) return read;
      read.append(buffer, got);
    }
  }

  // Locks the whole file exclusively; false when another process holds a lock on it.
  bool lockWhole() {
    OVERLAPPED whole{};
    return ::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                        MAXDWORD, &whole) != 0;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Polls `condition` until it holds or `timeout` has passed; true when it held.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// The system's own command interpreter.
std::string systemInterpreter() {
  char folder[MAX_PATH];
  UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) throw std::runtime_error("no system directory");
  return std::string(folder, length) + "\\cmd.exe";
}

// The launcher ends a child that outlives its timeout: it is gone once run()
// returns, so what it would do next never happens.
TEST_F(Board, LauncherEndsAChildAfterItsTimeout) {
  support::Launch waiting;
  waiting.program = bin_ + "\\ansi2mec.exe";
  waiting.args = {"LAST.ans"};
  waiting.directory = dir_.path();
  waiting.environment = {{"MOSSBELL_STAND_IN_WAIT_FOR", "go"}};
  auto started = std::chrono::steady_clock::now();
  support::ProgramResult result = support::run(waiting, std::chrono::seconds(1));
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.status, -1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  writeFile("go", "");
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(fileExists("LAST.mec"));
}

// How another program may hold the history while a run replaces it: with
// read and write sharing, or with delete sharing too (as a viewer that lets
// files be replaced would).
struct HolderSharing {
  const char* name;
  DWORD share;
};
const HolderSharing holderSharings[] = {{"ReadAndWrite", FILE_SHARE_READ | FILE_SHARE_WRITE},
                                        {"ReadWriteAndDelete", shareAll}};

// Held until the run is about to replace it, and a moment longer, the
// history is replaced once it is freed: the run waits, then completes.
TEST_F(Board, HistoryHeldBrieflyIsReplacedOnceFreed) {
  for (const HolderSharing& sharing : holderSharings) {
    SCOPED_TRACE(sharing.name);
    writeBoard({.history = oldHistory()});
    auto holder = std::make_unique<HeldFile>("MOSSBELL.DAT", sharing.share);
    support::Child child = support::Child::start(launch());
    bool replacing =
        eventually([&] { return fileExists("MOSSBELL.NEW") || child.wait(0ms).has_value(); },
                   20s) &&
        fileExists("MOSSBELL.NEW");
    EXPECT_TRUE(replacing) << "the run never stood before the replace";
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(child.wait(0ms).has_value()) << "the run did not wait for the held history";
    EXPECT_EQ(holder->bytes(), oldHistory());
    holder.reset();
    EXPECT_EQ(child.wait(20s), 0);
    EXPECT_EQ(child.capturedOut(), bannerLine + completed);
    std::string replaced = lines({"JOHN DOE", "Hometown  ", "12:00"}) + oldHistory().substr(0, 92);
    EXPECT_EQ(readFile("MOSSBELL.DAT"), replaced);
    EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
  }
}

// Held for longer than the run keeps trying (even with delete sharing: an
// open file cannot be replaced by a rename), the history cannot be
// replaced: the run ends with the history pair and leaves the old history
// exactly as it was, with no new file beside it.
TEST_F(Board, HistoryHeldThroughTheRunIsLeftAsItWas) {
  for (const HolderSharing& sharing : holderSharings) {
    SCOPED_TRACE(sharing.name);
    writeBoard({.history = oldHistory()});
    std::filesystem::remove("calls.log");
    HeldFile holder("MOSSBELL.DAT", sharing.share);
    support::ProgramResult result = run();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, bannerLine + support::historyLines);
    EXPECT_EQ(readFile("MOSSBELL.DAT"), oldHistory());
    EXPECT_EQ(holder.bytes(), oldHistory());
    EXPECT_FALSE(fileExists("MOSSBELL.NEW"));
    EXPECT_EQ(calls(), "");
  }
}

// A run waits, in silence and before touching the history, while another
// process holds the board lock, and completes once it is released.
TEST_F(Board, RunWaitsForTheBoardLock) {
  writeBoard();
  HeldFile lock("MOSSBELL.LCK", shareAll, true);
  ASSERT_TRUE(lock.lockWhole());
  support::Child child = support::Child::start(launch());
  EXPECT_FALSE(child.wait(1000ms).has_value()) << "the run did not wait for the lock";
  EXPECT_EQ(readFile("MOSSBELL.DAT"), emptyHistory());
  EXPECT_FALSE(fileExists("LAST.ans"));
  EXPECT_EQ(calls(), "");
  lock.close();
  EXPECT_EQ(child.wait(20s), 0);
  EXPECT_EQ(child.capturedOut(), bannerLine + completed);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), johnFirst());
}

// A lock file that is a second name of a board file is refused before
// anything is changed: holding its lock would keep other programs from
// that file.
TEST_F(Board, AHardLinkedLockFileIsRefused) {
  writeBoard();
  ASSERT_NE(::CreateHardLinkA("MOSSBELL.LCK", "DONOT.INC", nullptr), 0);
  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, bannerLine + support::historyLines);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), emptyHistory());
  EXPECT_EQ(readFile("DONOT.INC"), "SYSOP\r\n");
  EXPECT_FALSE(fileExists("LAST.ans"));
  EXPECT_EQ(calls(), "");
}

// Two nodes' runs at once, each with its own caller: the second waits while
// the first holds the lock (its converter is still working), then takes its
// turn; neither caller is lost.
TEST_F(Board, TwoRunsTakeTheLockInTurn) {
  writeBoard({.callerName = "FIRST CALLER"});
  support::Launch firstNode = launch();
  firstNode.environment = {{"MOSSBELL_STAND_IN_WAIT_FOR", "go"}};
  support::Child first = support::Child::start(firstNode);
  ASSERT_TRUE(eventually([&] { return calls() == "ansi2mec 1 [LAST.ans]\n"; }, 20s)) << calls();

  writeFile("USER.BBS", callerRecord("SECOND CALLER"));
  support::Child second = support::Child::start(launch());
  EXPECT_FALSE(second.wait(1000ms).has_value()) << "the second run did not wait for the first";
  EXPECT_EQ(calls(), "ansi2mec 1 [LAST.ans]\n");
  std::string firstOnly = lines({"FIRST CALLER", "Hometown  ", "12:00"});
  EXPECT_EQ(readFile("MOSSBELL.DAT"), firstOnly + emptyHistory().substr(0, 24));

  writeFile("go", "");
  EXPECT_EQ(first.wait(20s), 0);
  EXPECT_EQ(second.wait(20s), 0);
  EXPECT_EQ(first.capturedOut(), bannerLine + completed);
  EXPECT_EQ(second.capturedOut(), bannerLine + completed);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), lines({"SECOND CALLER", "Hometown  ", "12:00"}) + firstOnly +
                                          emptyHistory().substr(0, 18));
  EXPECT_EQ(calls(), plainCalls + plainCalls);
  EXPECT_EQ(readFile("LAST.mec"), "MEC\r\n" + appended);
}

// A handle that the board's event runner hands to mossbell as inheritable
// does not reach the converters either: they inherit the standard handles
// only.
TEST_F(Board, ConvertersInheritNoHandleGivenToTheRun) {
  writeBoard();
  writeFile("secret.txt", "the event runner's own file");
  support::Launch probed = launch();
  probeInheritance(probed);
  handDown(probed, path("secret.txt"));
  support::ProgramResult result = runLaunch(probed);
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(result.out, bannerLine + completed);
  EXPECT_EQ(readFile("handles.log"), "ansi2mec:\nmecca:\n");
  EXPECT_EQ(readFile("secret.txt"), "the event runner's own file");
}

// Programs of the converters' names planted in the board directory, with
// every ending the command interpreter tries, never run: the converters are
// looked up on PATH alone. With none on PATH, the run says so on standard
// error and goes on as when the converters are not installed.
TEST_F(Board, ProgramsPlantedInTheBoardNeverRun) {
  for (bool onPath : {true, false}) {
    SCOPED_TRACE(onPath ? "the stand-ins on PATH" : "nothing on PATH");
    writeBoard();
    std::filesystem::remove("calls.log");
    std::filesystem::remove("LAST.mec");
    for (const char* planted : {"ansi2mec.bat", "ansi2mec.cmd", "mecca.bat", "mecca.cmd"}) {
      writeFile(planted, "@echo planted>pwned.txt\r\n");
    }
    support::copyStandIn(dir_.path(), "shell");
    std::filesystem::rename("shell.exe", "ansi2mec.exe");
    support::copyStandIn(dir_.path(), "shell");
    std::filesystem::rename("shell.exe", "mecca.com");
    support::Launch planted = launch();
    if (!onPath) planted.pathPrefix = path("nothing here");
    support::ProgramResult result = runLaunch(planted);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(fileExists("pwned.txt"));
    if (onPath) {
      EXPECT_EQ(result.out, bannerLine + completed);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(calls(), plainCalls);
      EXPECT_EQ(readFile("LAST.mec"), "MEC\r\n" + appended);
    } else {
      EXPECT_EQ(result.out, bannerLine + doneLine);
      EXPECT_EQ(result.err,
                "mossbell: ansi2mec was not found on PATH\r\n"
                "mossbell: mecca was not found on PATH\r\n");
      EXPECT_EQ(calls(), "");
      EXPECT_EQ(readFile("LAST.mec"), appended);
    }
  }
}

// A relative PATH entry the sysop chose, such as the board's own bin
// folder, is honoured.
TEST_F(Board, ARelativePathEntryIsHonoured) {
  writeBoard();
  support::Launch relative = launch();
  relative.pathPrefix = "bin";
  support::ProgramResult result = runLaunch(relative);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, bannerLine + completed);
  EXPECT_EQ(calls(), plainCalls);
}

// The control of the probe: started through the command interpreter with a
// board file handed down as an inheritable handle, the stand-in lists it;
// an inheritable handle of the test that was not handed down, it does not.
TEST_F(Board, ProbeSeesAHandleHandedDownThroughTheInterpreter) {
  writeBoard();
  HeldFile stray("DONOT.INC", shareAll, false, true);
  support::Launch direct;
  direct.program = systemInterpreter();
  direct.args = {"/C", "ansi2mec", "LAST.ans"};
  direct.directory = dir_.path();
  direct.pathPrefix = bin_;
  direct.environment = {{"MOSSBELL_STAND_IN_HANDLES", "handles.log"}};
  direct.inheritedFile = path("MOSSBELL.DAT");
  support::ProgramResult result = runLaunch(direct);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, converterSays);
  EXPECT_EQ(calls(), "ansi2mec 1 [LAST.ans]\n");
  EXPECT_EQ(readFile("handles.log"), "ansi2mec: MOSSBELL.DAT\n");
}

// A base that no Windows file name can hold: the bulletin cannot be written,
// so the run fails in the history stage and nothing is started.
TEST_F(Board, BaseNoFileCanHaveRunsNothing) {
  for (const char* base : {"a | md pwned", "a > pwned"}) {
    writeBoard({.base = base});
    support::ProgramResult result = run();
    EXPECT_EQ(result.status, 1) << base;
    EXPECT_EQ(result.out, bannerLine + support::historyLines) << base;
    EXPECT_EQ(calls(), "") << base;
    EXPECT_FALSE(fileExists("pwned")) << base;
  }
}

// A caller record and a bulletin base named by a path that leaves the board
// directory and comes back into it, or by a full, drive-relative or
// root-relative path into it, with either separator: the run reads the
// record and writes the bulletin where the path leads, and hands the path to
// the converter as it is.
struct PathCase {
  std::string name;
  std::string folder;  // where the record, the bulletin and BASE.mec are: "" the board itself
  std::function<std::string(const std::string& board)> record;
  std::function<std::string(const std::string& board)> base;
  friend void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }
};

// `path` with every backslash made a slash.
std::string slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The board's drive ("C:") and its path from the drive's root.
std::string driveOf(const std::string& board) {
  return board.substr(0, 2);
}
std::string fromRoot(const std::string& board) {
  return board.substr(2);
}

class PathIntoTheBoard : public BoardRun, public ::testing::TestWithParam<PathCase> {};

TEST_P(PathIntoTheBoard, LeadsTheRunThere) {
  const PathCase& c = GetParam();
  const std::string& board = dir_.path();
  ASSERT_EQ(board.substr(1, 2), ":\\") << board;
  writeBoard();
  std::filesystem::create_directory("sub");
  std::filesystem::create_directory("elsewhere");
  std::string folder = c.folder.empty() ? "" : c.folder + "\\";
  if (!c.folder.empty()) std::filesystem::rename("USER.BBS", folder + "USER.BBS");
  std::string base = c.base(board);
  ASSERT_LE(base.size(), 111u) << base;  // it fits the converter's command line
  writeFile("MossBell.Cfg", configuration("My Board", c.record(board), base));

  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, bannerLine + completed);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(calls(), "ansi2mec 1 [" + base + ".ans]\nmecca 1 [" + base + ".mec]\n");
  EXPECT_EQ(readFile("MOSSBELL.DAT"), johnFirst());
  EXPECT_EQ(readFile(folder + "USER.BBS"), callerRecord("JOHN DOE"));
  ASSERT_TRUE(fileExists(folder + "NEWS.ans"));
  EXPECT_NE(readFile(folder + "NEWS.ans").find("JOHN DOE" + std::string(18, ' ')),
            std::string::npos);
  EXPECT_EQ(readFile(folder + "NEWS.mec"), "MEC\r\n" + appended);
  std::set<std::string> inBoard{"bin",          "calls.log",    "DONOT.INC",    "elsewhere",
                                "MOSSBELL.DAT", "MOSSBELL.LCK", "MossBell.Cfg", "sub"};
  std::set<std::string> inFolder{"NEWS.ans", "NEWS.mec", "USER.BBS"};
  if (c.folder.empty()) {
    inBoard.merge(inFolder);
    inFolder.clear();
  }
  EXPECT_EQ(listing(board), inBoard);
  EXPECT_EQ(listing("elsewhere"), inFolder);
  EXPECT_EQ(listing("sub"), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathIntoTheBoard,
    ::testing::Values(
        PathCase{"UpAndBackWithBackslashes", "",
                 [](const std::string& board) {
                   return "..\\" + support::baseName(board) + "\\USER.BBS";
                 },
                 [](const std::string&) { return std::string("sub\\..\\NEWS"); }},
        PathCase{
            "UpAndBackWithSlashes", "",
            [](const std::string& board) { return "../" + support::baseName(board) + "/USER.BBS"; },
            [](const std::string&) { return std::string("sub/../NEWS"); }},
        PathCase{"UpAndBackIntoAFolderWithBoth", "elsewhere",
                 [](const std::string& board) {
                   return "..\\" + support::baseName(board) + "/elsewhere\\USER.BBS";
                 },
                 [](const std::string&) { return std::string(".\\sub/../elsewhere\\NEWS"); }},
        PathCase{"FullPath", "", [](const std::string& board) { return board + "\\USER.BBS"; },
                 [](const std::string& board) { return board + "\\NEWS"; }},
        PathCase{"FullPathWithSlashes", "elsewhere",
                 [](const std::string& board) { return slashed(board) + "/elsewhere/USER.BBS"; },
                 [](const std::string& board) { return slashed(board) + "/elsewhere/NEWS"; }},
        PathCase{"DriveRelative", "",
                 [](const std::string& board) { return driveOf(board) + "USER.BBS"; },
                 [](const std::string& board) { return driveOf(board) + "NEWS"; }},
        PathCase{
            "DriveRelativeUpAndBack", "elsewhere",
            [](const std::string& board) {
              return driveOf(board) + "..\\" + support::baseName(board) + "\\elsewhere\\USER.BBS";
            },
            [](const std::string& board) { return driveOf(board) + "sub\\..\\elsewhere\\NEWS"; }},
        PathCase{"FromTheDriveRoot", "elsewhere",
                 [](const std::string& board) { return fromRoot(board) + "\\elsewhere\\USER.BBS"; },
                 [](const std::string& board) { return fromRoot(board) + "\\elsewhere\\NEWS"; }}),
    support::CaseName());

// The command interpreter expands %NAME% even inside quotes, so a base
// holding % is refused before any command starts, after the history and the
// bulletin are written.
class PercentBase : public BoardRun, public ::testing::TestWithParam<BaseCase> {};

TEST_P(PercentBase, IsRefusedBeforeAnyCommand) {
  writeBoard({.base = GetParam().base});
  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, bannerLine + support::historyLines);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(calls(), "");
  EXPECT_FALSE(fileExists(GetParam().base + ".mec"));
  EXPECT_TRUE(fileExists(GetParam().base + ".ans"));
  EXPECT_EQ(readFile("MOSSBELL.DAT"), johnFirst());  // the history already holds the caller
}

INSTANTIATE_TEST_SUITE_P(Bases, PercentBase,
                         ::testing::Values(BaseCase{"Alone", "100%"}, BaseCase{"Variable", "%OS%"},
                                           BaseCase{"Pair", "a%b%c"}),
                         support::CaseName());

// Which command interpreter a run starts, by the environment's COMSPEC:
// none, the stand-in shell by its full path, a full path to no file, or a
// relative name ("cmd.exe", with the stand-in shell planted in the board
// as cmd.exe, or "cmd").
enum class Interpreter { none, standIn, missingFile, plantedCmdExe, cmd };

struct InterpreterCase {
  std::string name;
  std::string variable;  // the name COMSPEC is given in the run's environment
  Interpreter value;
  friend void PrintTo(const InterpreterCase& c, std::ostream* out) { *out << c.name; }
};

class CommandInterpreter : public BoardRun, public ::testing::TestWithParam<InterpreterCase> {
 protected:
  // The run with every COMSPEC entry removed, then `variable` set to the
  // interpreter of `value`.
  support::ProgramResult runWith(const InterpreterCase& c) {
    support::Launch launch = this->launch();
    launch.removed = {"COMSPEC", "PATHEXT"};
    if (c.value == Interpreter::standIn) {
      support::copyStandIn(path("my shell"), "shell");
      launch.environment = {{c.variable, path("my shell\\shell.exe")}};
    } else if (c.value == Interpreter::missingFile) {
      launch.environment = {{c.variable, path("nowhere\\cmd.exe")}};
    } else if (c.value == Interpreter::plantedCmdExe) {
      support::copyStandIn(dir_.path(), "shell");
      std::filesystem::rename("shell.exe", "cmd.exe");
      launch.environment = {{c.variable, "cmd.exe"}};
    } else if (c.value == Interpreter::cmd) {
      launch.environment = {{c.variable, "cmd"}};
    }
    return runLaunch(launch);
  }
};

TEST_P(CommandInterpreter, IsTheOneComspecNames) {
  const InterpreterCase& c = GetParam();
  writeBoard();
  support::ProgramResult result = runWith(c);
  EXPECT_EQ(result.err, "");
  switch (c.value) {
    // The system's own cmd.exe: COMSPEC unset, or naming no file, or not a
    // full path (a cmd.exe planted in the board never runs).
    case Interpreter::none:
    case Interpreter::missingFile:
    case Interpreter::plantedCmdExe:
    case Interpreter::cmd:
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.out, bannerLine + completed);
      EXPECT_EQ(calls(), plainCalls);
      EXPECT_EQ(readFile("LAST.mec"), "MEC\r\n" + appended);
      break;
    // It records its command lines and runs nothing: each starts the
    // program found on PATH (the default PATHEXT's ending) by its full path, with AutoRun (/D) and
    // delayed expansion (/V:OFF) kept out and the outer quotes taken off (/S).
    case Interpreter::standIn:
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.out, bannerLine + doneLine);
      EXPECT_EQ(calls(), "shell [/D /V:OFF /S /C \"\"" + bin_ +
                             "\\ansi2mec.EXE\" \"LAST.ans\"\"]\n" + "shell [/D /V:OFF /S /C \"\"" +
                             bin_ + "\\mecca.EXE\" \"LAST.mec\"\"]\n");
      EXPECT_EQ(readFile("LAST.mec"), appended);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Comspec, CommandInterpreter,
    ::testing::Values(InterpreterCase{"Missing", "", Interpreter::none},
                      InterpreterCase{"UpperCase", "COMSPEC", Interpreter::standIn},
                      InterpreterCase{"LowerCase", "comspec", Interpreter::standIn},
                      InterpreterCase{"MixedCase", "ComSpec", Interpreter::standIn},
                      InterpreterCase{"MissingFile", "COMSPEC", Interpreter::missingFile},
                      InterpreterCase{"LowerCaseMissingFile", "comspec", Interpreter::missingFile},
                      InterpreterCase{"RelativeWithACmdExeInTheBoard", "COMSPEC",
                                      Interpreter::plantedCmdExe},
                      InterpreterCase{"NameAlone", "COMSPEC", Interpreter::cmd}),
    support::CaseName());

// A path that scripts/windows prepares on the host for what a test under
// wine cannot make itself (wine makes neither symbolic links nor files of
// other accounts), named by the environment variable `name`; nothing when
// it is not set.
std::optional<std::string> preparedOnHost(const char* name) {
  char value[MAX_PATH];
  DWORD length = ::GetEnvironmentVariableA(name, value, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  return std::string(value, length);
}

// Whether `path` belongs to an account other than the one running the test.
bool belongsToAnotherAccount(const std::string& path) {
  HANDLE file = ::CreateFileA(path.c_str(), READ_CONTROL, shareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  bool other = false;
  HANDLE token = nullptr;
  if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) == ERROR_SUCCESS &&
      ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) != 0) {
    unsigned char buffer[256];
    DWORD size = 0;
    if (::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) != 0) {
      other = ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) == 0;
    }
    ::CloseHandle(token);
  }
  if (descriptor != nullptr) ::LocalFree(descriptor);
  ::CloseHandle(file);
  return other;
}

// A file of another account (nobody's, by the host's account number),
// outside the board, that scripts/windows prepares when it runs as root:
// what a planted second name leads to.
class OtherAccountsFile : public BoardRun, public ::testing::Test {
 protected:
  void SetUp() override {
    std::optional<std::string> prepared = preparedOnHost("MOSSBELL_TEST_OTHER_ACCOUNTS_FILE");
    if (!prepared) GTEST_SKIP() << "needs scripts/windows as root, for another account's file";
    secret_ = *prepared;
    ASSERT_TRUE(belongsToAnotherAccount(secret_)) << secret_;
  }
  std::string secret_;
};

// A board file that is a second name (a hard link) of another account's
// file is refused with its stage's pair, and that file is neither changed
// nor shown: the caller record and the lists are not read, the bulletin is
// not written, the converter's output not appended to (here no converter
// runs, so the run itself would write it).
TEST_F(OtherAccountsFile, ASecondNameOfItIsRefused) {
  struct NameCase {
    const char* name;
    std::string out;  // after the banner
  };
  const std::string secret = "a secret line\r\n\x1a more\r\n";
  const std::string noConverter = "mossbell: ansi2mec was not found on PATH\r\n";
  for (const NameCase& c :
       {NameCase{"MossBell.Cfg", support::configurationLines},
        NameCase{"USER.BBS", support::callerLines}, NameCase{"DONOT.INC", support::exclusionLines},
        NameCase{"MOSSBELL.DAT", support::historyLines},
        NameCase{"LAST.ans", support::historyLines}, NameCase{"LAST.mec", support::historyLines}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(readFile(secret_), secret);
    writeBoard({.history = oldHistory()});
    std::filesystem::remove("LAST.ans");
    std::filesystem::remove("LAST.mec");
    std::filesystem::remove(bin_ + "\\ansi2mec.exe");
    std::filesystem::remove(c.name);
    ASSERT_NE(::CreateHardLinkA(c.name, secret_.c_str(), nullptr), 0) << ::GetLastError();
    support::ProgramResult result = run();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, bannerLine + c.out);
    EXPECT_EQ(readFile(secret_), secret);
    if (std::string(c.name) != "LAST.ans" && fileExists("LAST.ans")) {
      EXPECT_EQ(readFile("LAST.ans").find("secret"), std::string::npos);
    }
    if (std::string(c.name) != "MOSSBELL.DAT") {
      std::string history = readFile("MOSSBELL.DAT");
      EXPECT_EQ(history.find("secret"), std::string::npos);
    }
    std::filesystem::remove(c.name);
  }
}

// A second name of a file of the running account, the board's own, is used
// as the file itself.
TEST_F(Board, ASecondNameOfTheBoardsOwnFileIsUsed) {
  writeBoard();
  std::filesystem::create_directory("records");
  std::filesystem::rename("USER.BBS", "records\\USER.BBS");
  ASSERT_NE(::CreateHardLinkA("USER.BBS", "records\\USER.BBS", nullptr), 0);
  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, bannerLine + completed);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), johnFirst());
}

// The sysop's own link at MOSSBELL.DAT, in a board scripts/windows
// prepares on the host (wine shows the link as the file it leads to, in
// data\REAL.DAT), stays a link: the file it leads to is replaced, in its
// own directory (so both names show the new history), and no new file is
// left in either.
TEST_F(Board, TheHistoryReachedThroughALinkIsReplacedWhereItIs) {
  std::optional<std::string> linked = preparedOnHost("MOSSBELL_TEST_LINKED_BOARD");
  if (!linked) GTEST_SKIP() << "needs scripts/windows, for a board whose history is a link";
  ASSERT_TRUE(::SetCurrentDirectoryA(linked->c_str()));
  std::filesystem::remove("calls.log");
  writeFile("data\\REAL.DAT", oldHistory());
  ASSERT_EQ(readFile("MOSSBELL.DAT"), oldHistory())
      << "MOSSBELL.DAT does not lead to data\\REAL.DAT";
  writeFile("MossBell.Cfg", configuration("My Board", "USER.BBS", "LAST"));
  writeFile("USER.BBS", callerRecord("JOHN DOE"));
  writeFile("DONOT.INC", "SYSOP\r\n");
  support::ProgramResult result = runLaunch(support::mossbellIn(*linked, bin_));
  std::string replaced = lines({"JOHN DOE", "Hometown  ", "12:00"}) + oldHistory().substr(0, 92);
  std::string real = readFile("data\\REAL.DAT");
  std::string named = readFile("MOSSBELL.DAT");
  bool newLeft = fileExists("MOSSBELL.NEW") || fileExists("data\\MOSSBELL.NEW");
  ASSERT_TRUE(::SetCurrentDirectoryA(dir_.path().c_str()));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, bannerLine + completed);
  EXPECT_EQ(real, replaced);
  EXPECT_EQ(named, replaced);
  EXPECT_FALSE(newLeft);
}

// A named pipe of another program's, named as the caller record or the
// bulletin base, is never connected to: the run refuses the path before it
// opens anything, with the stage's pair.
TEST_F(Board, APipePathIsRefusedWithoutConnecting) {
  struct PipeCase {
    const char* what;
    bool record;
    std::string out;  // after the banner
  };
  for (const PipeCase& c : {PipeCase{"record", true, support::callerLines},
                            PipeCase{"base", false, support::historyLines}}) {
    SCOPED_TRACE(c.what);
    std::string name =
        "\\\\.\\pipe\\mossbell-test-" + std::to_string(::GetCurrentProcessId()) + "-" + c.what;
    HANDLE server = ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                       PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    HANDLE connected = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED waiting{};
    waiting.hEvent = connected;
    ASSERT_EQ(::ConnectNamedPipe(server, &waiting), 0);
    ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    writeBoard();
    writeFile("MossBell.Cfg",
              configuration("My Board", c.record ? name : "USER.BBS", c.record ? "LAST" : name));
    support::ProgramResult result = run();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, bannerLine + c.out);
    EXPECT_EQ(::WaitForSingleObject(connected, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the run connected to the pipe";
    EXPECT_EQ(calls(), "");
    ::CancelIo(server);
    ::CloseHandle(server);
    ::CloseHandle(connected);
  }
}

// A line of cmd, as a sysop pastes it: in a batch file, run by the system's
// command interpreter from another folder. Its status.
int pastedIntoCmd(const std::string& folder, const std::string& line) {
  std::string batch = folder + "\\pasted.bat";
  writeFile(batch, "@" + line + "\r\n");
  support::Launch launch;
  launch.program = systemInterpreter();
  launch.args = {"/d", "/c", batch};
  launch.directory = "C:\\";
  return support::run(launch).status;
}

// A history with the read-only attribute: every run fails on it, --check
// says so with the command that clears the attribute, and that command,
// pasted into cmd from another folder, mends the board.
TEST_F(Installer, CheckNamesAReadOnlyHistoryWithItsFix) {
  ASSERT_EQ(install({"--caller-record", "USER.BBS"}).status, 0);
  writeFile("USER.BBS", callerRecord("JOHN DOE"));
  ASSERT_NE(::SetFileAttributesA(path("MOSSBELL.DAT").c_str(), FILE_ATTRIBUTE_READONLY), 0);
  support::ProgramResult check = install({"--check"});
  std::string fix = "attrib -r \"" + path("MOSSBELL.DAT") + "\"";
  EXPECT_EQ(check.out,
            "MOSSBELL.DAT: problem: has the read-only attribute, so every run for a "
            "caller with a name ends with \"No Data File Found.\"; fix: " +
                fix + "\n" + cleanCheck());
  EXPECT_EQ(check.status, 1);
  support::ProgramResult ran = run();
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, bannerLine + support::historyLines);
  EXPECT_EQ(pastedIntoCmd(bin_, fix), 0);
  EXPECT_EQ(install({"--check"}).out, cleanCheck());
  EXPECT_EQ(run().status, 0);
}

// What --check says of the stand-ins' folder, first on PATH: who may write
// it cannot be read.
std::string unreadFolder(const std::string& folders) {
  return "mossbell-install: note: who may write PATH's folders " + folders +
         " cannot be read here, so --check cannot tell whether another account may put an "
         "ansi2mec or mecca there that a run would start; fix: let only administrators and the "
         "board's account write them (icacls shows who may)\n";
}

// COMSPEC naming no file, or not a full path: a run does not take it (it
// starts the system's cmd.exe, never one planted in the board) and --check
// notes it.
TEST_F(Installer, CheckNotesACommandInterpreterARunDoesNotTake) {
  ASSERT_EQ(install({"--caller-record", "USER.BBS"}).status, 0);
  support::copyStandIn(dir_.path(), "shell");
  std::filesystem::rename("shell.exe", "cmd.exe");
  for (const std::string& comspec : {path("nowhere\\cmd.exe"), std::string("cmd.exe")}) {
    SCOPED_TRACE(comspec);
    bool relative = comspec == "cmd.exe";
    writeFile("USER.BBS", callerRecord("JOHN DOE"));
    std::filesystem::remove("calls.log");
    support::Launch check = mossbell();
    check.program = MOSSBELL_INSTALL_BINARY;
    check.args = {"--check"};
    check.removed = {"COMSPEC"};
    check.environment = {{"COMSPEC", comspec}};
    support::ProgramResult checked = runLaunch(check);
    EXPECT_EQ(checked.out,
              "mossbell-install: note: COMSPEC is " + comspec +
                  (relative ? ", not a full path, which would be taken from the folder a program "
                              "is in (a cmd.exe put in the board directory)"
                            : ", which names no file") +
                  ", so a run does not take it and starts " + systemInterpreter() +
                  "; the after-call event's other programs may take it; fix: set "
                  "\"COMSPEC=%SystemRoot%\\System32\\cmd.exe\" in the after-call event's batch "
                  "file\n" +
                  unreadFolder(bin_));
    EXPECT_EQ(checked.status, 0);
    support::Launch ran = launch();
    ran.removed = {"COMSPEC"};
    ran.environment = {{"COMSPEC", comspec}};
    support::ProgramResult result = runLaunch(ran);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, bannerLine + completed);
    EXPECT_EQ(calls(), "ansi2mec 1 [CALLERS.ans]\nmecca 1 [CALLERS.mec]\n");
  }
}

// PATH entries through which a run would start an ansi2mec or mecca put in
// the board (here one is: ansi2mec.com): ".", a relative entry, the board
// directory itself (spelled in small letters with a separator at its end),
// and an empty one (which a run skips, a note). --check names each, with
// the PATH to give the event.
TEST_F(Installer, CheckNamesPathEntriesIntoTheBoard) {
  ASSERT_EQ(install({"--caller-record", "USER.BBS"}).status, 0);
  writeFile("USER.BBS", callerRecord("JOHN DOE"));
  support::copyStandIn(dir_.path(), "shell");
  std::filesystem::rename("shell.exe", "ansi2mec.com");
  std::string board = dir_.path();
  std::string small = board;
  std::transform(small.begin(), small.end(), small.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string fix = "fix: give the after-call event full paths only: set \"PATH=" + bin_ + "\"";
  std::string relative =
      "is relative to the directory a run is in, so a run starts any "
      "ansi2mec or mecca put there; " +
      fix + "\n";
  struct EntryCase {
    std::string path;
    std::string out;
    int status;
  };
  for (const EntryCase& c :
       {EntryCase{".;" + bin_,
                  "mossbell-install: problem: PATH's entry 1, ., " + relative + unreadFolder(bin_),
                  1},
        EntryCase{"bin;" + bin_, "mossbell-install: problem: PATH's entry 1, bin, " + relative, 1},
        EntryCase{small + "\\;" + bin_,
                  "mossbell-install: problem: PATH's entry 1, " + small +
                      "\\, is the board directory, so a run starts any ansi2mec or mecca put in "
                      "it; " +
                      fix + "\n" + unreadFolder(bin_),
                  1},
        EntryCase{bin_ + ";;C:\\windows",
                  "mossbell-install: note: PATH's entry 2 is empty; a run skips it, but a "
                  "program that takes an empty entry for the current directory starts any "
                  "ansi2mec or mecca put in the board directory; fix: give the after-call event "
                  "full paths only: set \"PATH=" +
                      bin_ + ";C:\\windows\"\n" + unreadFolder(bin_),
                  0}}) {
    SCOPED_TRACE(c.path);
    support::Launch check = mossbell();
    check.program = MOSSBELL_INSTALL_BINARY;
    check.args = {"--check"};
    check.pathPrefix = "";
    check.environment = {{"PATH", c.path}};
    support::ProgramResult checked = runLaunch(check);
    EXPECT_EQ(checked.out, c.out);
    EXPECT_EQ(checked.status, c.status);
  }
}

// A converter and compiler in a folder whose path holds %: cmd would expand
// it, so a run does not start them; it says why on standard error and ends
// with the history pair, and --check names both with the fix.
TEST_F(Installer, APercentInTheProgramsFolderIsNamedByTheRunAndByCheck) {
  ASSERT_EQ(install({"--caller-record", "USER.BBS"}).status, 0);
  writeFile("USER.BBS", callerRecord("JOHN DOE"));
  std::string folder = path("tools%OS%");
  support::writeStandIns(folder);
  support::Launch ran = launch();
  ran.pathPrefix = folder;
  ran.removed = {"PATHEXT"};
  support::ProgramResult result = runLaunch(ran);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, bannerLine + support::historyLines);
  EXPECT_EQ(result.err, "mossbell: ansi2mec is not started: its path, " + folder +
                            "\\ansi2mec.EXE, holds %, which the command interpreter would "
                            "expand\r\n");
  EXPECT_EQ(calls(), "");
  EXPECT_EQ(readFile("CALLERS.mec"), "");  // made (empty) before the converter was to start
  EXPECT_EQ(readFile("MOSSBELL.DAT"), johnFirst());

  support::Launch check = ran;
  check.program = MOSSBELL_INSTALL_BINARY;
  check.args = {"--check"};
  support::ProgramResult checked = runLaunch(check);
  std::string out = unreadFolder(folder);
  for (std::string program : {"ansi2mec", "mecca"}) {
    out += folder + "\\" + program +
           ".EXE: problem: its path holds %, which the command interpreter would expand, so a "
           "run does not start it: every run adds the caller to the history, then ends with "
           "\"No Data File Found.\" when it comes to " +
           program + "; fix: move " + program +
           " to a folder whose path holds no % (or rename the folder), on the after-call "
           "event's PATH\n";
  }
  EXPECT_EQ(checked.out, out);
  EXPECT_EQ(checked.status, 1);
}

// A base the command interpreter would expand is refused by the installer,
// which writes nothing.
TEST_F(Installer, RefusesABaseHoldingAPercentSign) {
  support::ProgramResult result = install({"--bulletin-base", "news%TEMP%"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("the bulletin base holds %"), std::string::npos) << result.err;
  EXPECT_EQ(listing(dir_.path()), (std::set<std::string>{"bin"}));
}

// A base that names a device, or a caller record path or base into a
// device namespace or to a pipe, is refused by the installer, which writes
// nothing; --check reports each in a board that has it.
TEST_F(Installer, RefusesDevicesAndPipesAndCheckReportsThem) {
  struct DeviceCase {
    const char* option;
    const char* value;
    std::string problem;
  };
  for (const DeviceCase& c :
       {DeviceCase{"--bulletin-base", "NUL", "the bulletin base names a device"},
        DeviceCase{"--bulletin-base", "LPT1", "the bulletin base names a device"},
        DeviceCase{"--bulletin-base", "misc\\com1.news", "the bulletin base names a device"},
        DeviceCase{"--caller-record", "\\\\.\\pipe\\mb",
                   "the caller record path leads into a device namespace"},
        DeviceCase{"--bulletin-base", "\\\\?\\GLOBALROOT\\x",
                   "the bulletin base leads into a device namespace"}}) {
    SCOPED_TRACE(c.value);
    support::ProgramResult refused = install({c.option, c.value});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(c.problem), std::string::npos) << refused.err;
    EXPECT_EQ(listing(dir_.path()), (std::set<std::string>{"bin"}));
    bool record = std::string(c.option) == "--caller-record";
    writeBoard();
    writeFile("MossBell.Cfg",
              configuration("My Board", record ? c.value : "USER.BBS", record ? "LAST" : c.value));
    support::ProgramResult check = install({"--check"});
    EXPECT_EQ(check.status, 1) << check.out;
    EXPECT_NE(check.out.find(c.problem), std::string::npos) << check.out;
    for (const std::string& name : listing(dir_.path())) {
      if (name != "bin") std::filesystem::remove(name);
    }
  }
}

// `text` in the ANSI code page, the one mossbell's paths are widened by.
std::string inAnsiCodePage(const std::wstring& text) {
  int size = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(std::max(size, 0)), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
  return bytes;
}

// A device name with a ":" after it, a superscript digit of COM or LPT (in
// the ANSI code page and in UTF-8) and a stream of a file are refused by
// the installer, which writes nothing; --check reports each in a board
// that has it.
TEST_F(Installer, RefusesDeviceAndStreamNamesAndCheckReportsThem) {
  struct NameCase {
    const char* option;
    std::string value;
    std::string problem;
  };
  const std::string recordDevice = "the caller record path names a device";
  const std::string baseDevice = "the bulletin base names a device";
  for (const NameCase& c : {
           NameCase{"--caller-record", "CON:", recordDevice},
           NameCase{"--bulletin-base", "CON:", baseDevice},
           NameCase{"--bulletin-base", "NUL:", baseDevice},
           NameCase{"--caller-record", "COM1:x", recordDevice},
           NameCase{"--bulletin-base", inAnsiCodePage(L"COM\u00B9"), baseDevice},
           NameCase{"--caller-record", inAnsiCodePage(L"LPT\u00B2"), recordDevice},
           NameCase{"--bulletin-base", "COM\xC2\xB3", baseDevice},
           NameCase{"--bulletin-base", "CALLERS:evil",
                    "the bulletin base holds a : after the drive"},
           NameCase{"--caller-record", "USER.BBS:evil",
                    "the caller record path holds a : after the drive"},
       }) {
    SCOPED_TRACE(c.value);
    support::ProgramResult refused = install({c.option, c.value});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(c.problem), std::string::npos) << refused.err;
    EXPECT_EQ(listing(dir_.path()), (std::set<std::string>{"bin"}));
    bool record = std::string(c.option) == "--caller-record";
    writeBoard();
    writeFile("MossBell.Cfg",
              configuration("My Board", record ? c.value : "USER.BBS", record ? "LAST" : c.value));
    support::ProgramResult check = install({"--check"});
    EXPECT_EQ(check.status, 1) << check.out;
    EXPECT_NE(check.out.find(c.problem), std::string::npos) << check.out;
    for (const std::string& name : listing(dir_.path())) {
      if (name != "bin") std::filesystem::remove(name);
    }
  }
}

// A caller record path that names the history in another letter case or
// through the current directory names the same file: --check says so,
// where a run would read the history as the caller record and rewrite it.
TEST_F(Installer, CheckNamesTheHistoryByAnotherSpelling) {
  for (const char* path : {"mossbell.dat", ".\\MOSSBELL.DAT", "./MOSSBELL.DAT"}) {
    SCOPED_TRACE(path);
    writeBoard();
    writeFile("MossBell.Cfg", configuration("My Board", path, "LAST"));
    support::ProgramResult check = install({"--check"});
    EXPECT_EQ(check.status, 1) << check.out;
    EXPECT_NE(check.out.find("MossBell.Cfg:8: problem: the caller record path names mossbell's "
                             "own file MOSSBELL.DAT"),
              std::string::npos)
        << check.out;
  }
}

// A board file on a network share is a note of --check: a run signs in to
// that server.
TEST_F(Installer, CheckNotesABoardFileOnAShare) {
  writeBoard();
  writeFile("MossBell.Cfg", configuration("My Board", "\\\\nowhere-host\\bbs\\USER.BBS", "LAST"));
  support::ProgramResult check = install({"--check"});
  EXPECT_NE(
      check.out.find("the caller record is on a network share (\\\\nowhere-host\\bbs\\USER.BBS); "
                     "every run signs in to that server"),
      std::string::npos)
      << check.out;
}

}  // namespace
}  // namespace mossbell
