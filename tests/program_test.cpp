// Whole-program tests: the built binary in a fresh board directory, with
// stand-in converter programs first on PATH. Console bytes, exit status and
// files are compared exactly.
#include "support/program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

#include "support/board_dir.h"
#include "support/expectations.h"

namespace mossbell {
namespace {

using support::BoardDir;
using support::callerRecord;
using support::configuration;
using support::emptyHistory;
using support::fileExists;
using support::readFile;
using support::writeFile;

using support::callerLines;
using support::configurationLines;
using support::exclusionLines;
using support::historyLines;

const std::string& banner = support::bannerLine;
const std::string converterSays = "ansi2mec stand-in\n";
const std::string compilerSays = "mecca stand-in\n";
const std::string done = "Done.\r\n";
const std::string appended = "\r\n[repeat] [10][enter]\r\n";

std::string lines(std::initializer_list<std::string> fields) {
  std::string text;
  for (const std::string& f : fields) text += f + "\r\n";
  return text;
}

std::set<std::string> listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class Board : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = dir_.path() + "/bin";
    support::writeStandIns(bin_);
  }

  // A complete board: configuration, caller record, exclusion list and history.
  void writeBoard(const std::string& name, const std::string& base = "LAST") {
    writeFile("MossBell.Cfg", configuration("My Board", "USER.BBS", base));
    writeFile("USER.BBS", callerRecord(name));
    writeFile("DONOT.INC", "SYSOP\r\n");
    writeFile("MOSSBELL.DAT", emptyHistory());
  }

  support::ProgramResult run(const std::vector<std::string>& args = {}) {
    support::ProgramResult result = support::runProgram(dir_.path(), bin_, args);
    EXPECT_FALSE(result.timedOut);
    return result;
  }

  std::string calls() { return fileExists("calls.log") ? readFile("calls.log") : ""; }

  BoardDir dir_;
  std::string bin_;
};

TEST_F(Board, PlainRun) {
  writeBoard("JOHN DOE");
  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, banner + converterSays + compilerSays + done);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(readFile("MOSSBELL.DAT"), lines({"JOHN DOE", "Hometown  ", "12:00", "", "", "", "", "",
                                             "", "", "", "", "", "", ""}));
  EXPECT_EQ(readFile("LAST.mec"), "MEC\r\n" + appended);
  EXPECT_EQ(calls(), "ansi2mec 1 [LAST.ans]\nmecca 1 [LAST.mec]\n");
  std::string bulletin = readFile("LAST.ans");
  EXPECT_EQ(bulletin.substr(0, 6), "\x1b[2J\r\n");
  EXPECT_NE(bulletin.find("JOHN DOE" + std::string(18, ' ')), std::string::npos);
  EXPECT_EQ(std::count(bulletin.begin(), bulletin.end(), '\n'), 12);
  EXPECT_EQ(listing(dir_.path()),
            (std::set<std::string>{"bin", "calls.log", "DONOT.INC", "LAST.ans", "LAST.mec",
                                   "MOSSBELL.DAT", "MOSSBELL.LCK", "MossBell.Cfg", "USER.BBS"}));
}

TEST_F(Board, ArgumentsAreIgnored) {
  writeBoard("JOHN DOE");
  support::ProgramResult result = run({"--help", "x"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, banner + converterSays + compilerSays + done);
}

TEST_F(Board, MissingConfiguration) {
  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, banner + configurationLines);
  EXPECT_EQ(listing(dir_.path()), (std::set<std::string>{"bin"}));
}

TEST_F(Board, ShortConfigurationIsReportedAsMissing) {
  writeFile("MossBell.Cfg", "1,2,3,4,5,6\r\nTitle\r\n");
  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, banner + configurationLines);
}

TEST_F(Board, EmptyNameEndsSilently) {
  writeFile("MossBell.Cfg", configuration("My Board", "USER.BBS", "LAST"));
  writeFile("USER.BBS", callerRecord("     "));
  // No exclusion list and no history: neither is opened.
  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, banner);
  EXPECT_EQ(calls(), "");
}

TEST_F(Board, MissingCallerRecordIsCreatedAndEndsSilently) {
  writeFile("MossBell.Cfg", configuration("My Board", "USER.BBS", "LAST"));
  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, banner);
  EXPECT_EQ(readFile("USER.BBS"), "");
}

TEST_F(Board, CallerRecordInAMissingDirectory) {
  writeFile("MossBell.Cfg", configuration("My Board", "nodir/USER.BBS", "LAST"));
  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, banner + callerLines);
  EXPECT_FALSE(fileExists("nodir"));
}

TEST_F(Board, MissingOrEmptyExclusionList) {
  writeBoard("JOHN DOE");
  for (bool present : {false, true}) {
    ::unlink("DONOT.INC");
    if (present) writeFile("DONOT.INC", "");
    support::ProgramResult result = run();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, banner + exclusionLines);
    EXPECT_EQ(readFile("MOSSBELL.DAT"), emptyHistory());
  }
}

TEST_F(Board, ExcludedNameStaysOnItsLineUpTo49Bytes) {
  struct Case {
    std::string name;
    std::string message;
  };
  const std::string fixed = "Name in DONOT.INC - Do Not Use ";
  for (const Case& c :
       {Case{"BOB", fixed + "BOB\r\n"},
        Case{std::string(49, 'N'), fixed + std::string(49, 'N') + "\r\n"},
        Case{std::string(50, 'M'), fixed + "\r\n" + std::string(50, 'M') + "\r\n"}}) {
    writeBoard(c.name);
    writeFile("DONOT.INC", "SYSOP\r\n" + c.name + "\r\n");
    support::ProgramResult result = run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, banner + c.message);
    EXPECT_EQ(readFile("MOSSBELL.DAT"), emptyHistory());
    EXPECT_FALSE(fileExists("LAST.ans"));
    EXPECT_EQ(calls(), "");
  }
}

TEST_F(Board, MissingHistory) {
  writeBoard("JOHN DOE");
  ::unlink("MOSSBELL.DAT");
  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, banner + historyLines);
  EXPECT_FALSE(fileExists("LAST.ans"));
  EXPECT_FALSE(fileExists("MOSSBELL.DAT"));
  EXPECT_EQ(calls(), "");
}

TEST_F(Board, FiveCallersThenASixth) {
  writeBoard("A");
  for (const char* name : {"A", "B", "C", "D", "E", "F"}) {
    writeFile("USER.BBS", callerRecord(name));
    ASSERT_EQ(run().status, 0);
    if (std::string(name) == "E") {
      std::string five;
      for (const char* n : {"E", "D", "C", "B", "A"}) five += lines({n, "Hometown  ", "12:00"});
      EXPECT_EQ(readFile("MOSSBELL.DAT"), five);
    }
  }
  std::string six;
  for (const char* n : {"F", "E", "D", "C", "B"}) six += lines({n, "Hometown  ", "12:00"});
  EXPECT_EQ(readFile("MOSSBELL.DAT"), six);
}

TEST_F(Board, SameCallerTwice) {
  writeBoard("JOHN DOE");
  ASSERT_EQ(run().status, 0);
  ASSERT_EQ(run().status, 0);
  std::string twice = lines({"JOHN DOE", "Hometown  ", "12:00", "JOHN DOE", "Hometown  ", "12:00"});
  EXPECT_EQ(readFile("MOSSBELL.DAT").substr(0, twice.size()), twice);
  std::string bulletin = readFile("LAST.ans");
  std::size_t first = bulletin.find("JOHN DOE");
  EXPECT_NE(bulletin.find("JOHN DOE", first + 1), std::string::npos);
}

TEST_F(Board, AppendGoesOverAnEndOfTextByte) {
  support::writeStandIns(bin_, "MEC\x1a");
  writeBoard("JOHN DOE");
  EXPECT_EQ(run().status, 0);
  EXPECT_EQ(readFile("LAST.mec"), "MEC" + appended);
}

TEST_F(Board, MissingConverterStillAppendsAndCompiles) {
  ::unlink((bin_ + "/ansi2mec").c_str());
  writeBoard("JOHN DOE");
  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, banner + compilerSays + done);
  EXPECT_NE(result.err.find("ansi2mec"), std::string::npos);  // the shell's own words
  EXPECT_EQ(readFile("LAST.mec"), appended);
  EXPECT_EQ(calls(), "mecca 1 [LAST.mec]\n");
}

TEST_F(Board, ConverterThatLeavesNoSourceFile) {
  support::writeStandIns(bin_, "");
  writeFile(bin_ + "/ansi2mec", "#!/bin/sh\necho converter wrote nothing\n");
  writeBoard("JOHN DOE");
  EXPECT_EQ(run().status, 0);
  EXPECT_EQ(readFile("LAST.mec"), appended);
}

TEST_F(Board, BaseOf111CharactersRunsAndOf112Fails) {
  std::string base111(111, 'b');
  writeBoard("JOHN DOE", base111);
  EXPECT_EQ(run().status, 0);
  EXPECT_EQ(calls(), "ansi2mec 1 [" + base111 + ".ans]\nmecca 1 [" + base111 + ".mec]\n");

  ::unlink("calls.log");
  std::string base112(112, 'c');
  writeBoard("JOHN DOE", base112);
  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, banner + historyLines);
  EXPECT_TRUE(fileExists(base112 + ".ans"));
  EXPECT_FALSE(fileExists(base112 + ".mec"));
  EXPECT_EQ(calls(), "");
}

TEST_F(Board, BasePathsAreHandedOverAsOneLiteralArgument) {
  for (const std::string& base :
       {std::string("my news"), std::string(";touch x"), std::string("$(touch x)"),
        std::string("`touch x`"), std::string("a'b\"c"), std::string("-n")}) {
    ::unlink("calls.log");
    writeBoard("JOHN DOE", base);
    support::ProgramResult result = run();
    EXPECT_EQ(result.status, 0) << base;
    EXPECT_EQ(calls(), "ansi2mec 1 [" + base + ".ans]\nmecca 1 [" + base + ".mec]\n") << base;
    EXPECT_TRUE(fileExists(base + ".ans")) << base;
    EXPECT_EQ(readFile(base + ".mec"), "MEC\r\n" + appended) << base;
    EXPECT_FALSE(fileExists("x")) << base;
  }
}

// Runs the binary with standard output a pipe nobody reads (`closed` false)
// or with standard output closed altogether; returns the exit status.
int runWithBrokenOutput(const std::string& dir, const std::string& bin, bool closed) {
  pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0 || ::chdir(dir.c_str()) != 0) ::_exit(120);
    ::close(pipeEnds[0]);
    if (closed) {
      ::close(1);
    } else {
      ::dup2(pipeEnds[1], 1);
    }
    ::close(pipeEnds[1]);
    std::string path = bin + ":" + std::getenv("PATH");
    ::setenv("PATH", path.c_str(), 1);
    ::execl(MOSSBELL_BINARY, MOSSBELL_BINARY, static_cast<char*>(nullptr));
    ::_exit(121);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Board, OutputNobodyReadsDoesNotStopTheRun) {
  for (bool closed : {false, true}) {
    writeBoard("JOHN DOE");
    ::unlink("LAST.mec");
    EXPECT_EQ(runWithBrokenOutput(dir_.path(), bin_, closed), 0) << closed;
    EXPECT_EQ(readFile("MOSSBELL.DAT").substr(0, 10), "JOHN DOE\r\n") << closed;
    EXPECT_EQ(readFile("LAST.mec"), "MEC\r\n" + appended) << closed;
    EXPECT_EQ(readFile("MOSSBELL.LCK"), "") << closed;  // no console bytes went astray
  }
}

TEST_F(Board, ConvertersInheritNoDescriptorOfOurs) {
  std::string listFds = "#!/bin/sh\nfor f in /proc/$$/fd/*; do readlink \"$f\"; done >> fds.log\n";
  writeFile(bin_ + "/ansi2mec", listFds);
  writeFile(bin_ + "/mecca", listFds);
  writeBoard("JOHN DOE");
  ASSERT_EQ(run().status, 0);
  std::string fds = readFile("fds.log");
  ASSERT_FALSE(fds.empty());
  for (const char* name : {"MOSSBELL.LCK", "MOSSBELL.DAT", "MOSSBELL.NEW", "USER.BBS", "LAST.ans",
                           "LAST.mec", "MossBell.Cfg", "DONOT.INC"}) {
    EXPECT_EQ(fds.find(name), std::string::npos) << name << " leaked into a child:\n" << fds;
  }
}

TEST_F(Board, FreshBoardBulletinRowsAllEndAtColumn67) {
  writeBoard("JOHN DOE");
  ASSERT_EQ(run().status, 0);
  std::string bulletin = readFile("LAST.ans");
  std::size_t start = bulletin.find("\r\n") + 2;
  for (int line = 2; line <= 11; ++line) {
    std::size_t end = bulletin.find("\r\n", start);
    std::string row = bulletin.substr(start, end - start);
    std::size_t columns = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (row[i] == '\x1b') {
        i = row.find('m', i);
        continue;
      }
      ++columns;
    }
    EXPECT_EQ(columns, 67u) << "line " << line;
    start = end + 2;
  }
}

TEST_F(Board, HostileCallerBytesBecomeSpaces) {
  writeBoard("x");
  std::string name = "EVIL\x1b[2J\x1aX\rY";
  writeFile("USER.BBS", callerRecord(name,
                                     std::string("T\0w\nn\r\x1a"
                                                 "xyz",
                                                 10),
                                     "1\x1b"
                                     "2\x07"
                                     "3"));
  ASSERT_EQ(run().status, 0);
  std::string bulletin = readFile("LAST.ans");
  EXPECT_NE(bulletin.find("EVIL [2J X Y"), std::string::npos);
  EXPECT_NE(bulletin.find("T w n  xyz"), std::string::npos);
  EXPECT_NE(bulletin.find("1 2 3"), std::string::npos);
  EXPECT_EQ(bulletin.find("\x1b[2J", 1), std::string::npos);
  EXPECT_EQ(std::count(bulletin.begin(), bulletin.end(), '\x1a'), 0);
  std::string stored = lines({"EVIL\x1b[2J X Y", "T w n  xyz",
                              "1\x1b"
                              "2\x07"
                              "3"});
  EXPECT_EQ(readFile("MOSSBELL.DAT"), stored + emptyHistory().substr(0, 24));
  // The next run reads it back whole, as entry 2.
  writeFile("USER.BBS", callerRecord("NEXT"));
  ASSERT_EQ(run().status, 0);
  std::string next = lines({"NEXT", "Hometown  ", "12:00"});
  EXPECT_EQ(readFile("MOSSBELL.DAT"), next + stored + emptyHistory().substr(0, 18));
}

TEST_F(Board, EightRunsAtOnceLoseNoCaller) {
  // Eight nodes share the board directory; each run finds its own caller
  // record on descriptor 3, as if each node wrote its own record file.
  writeBoard("x");
  writeFile("MossBell.Cfg", configuration("My Board", "/dev/fd/3", "LAST"));
  std::vector<std::string> callers;
  for (int i = 0; i < 8; ++i) {
    callers.push_back("Caller " + std::to_string(i));
    writeFile("node" + std::to_string(i), callerRecord(callers.back()));
  }
  std::vector<support::ProgramResult> results(8);
  std::vector<std::thread> runs;
  for (int i = 0; i < 8; ++i) {
    runs.emplace_back([&, i] {
      results[i] = support::runProgram(dir_.path(), bin_, {}, 120,
                                       dir_.path() + "/node" + std::to_string(i));
    });
  }
  for (std::thread& t : runs) t.join();
  for (const support::ProgramResult& r : results) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + converterSays + compilerSays + done);
  }
  std::string history = readFile("MOSSBELL.DAT");
  std::set<std::string> names;
  std::size_t start = 0;
  for (int line = 0; line < 15; ++line) {
    std::size_t end = history.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "line " << line + 1;
    std::string field = history.substr(start, end - start);
    if (line % 3 == 0) {
      EXPECT_NE(std::find(callers.begin(), callers.end(), field), callers.end()) << field;
      names.insert(field);
    } else {
      EXPECT_EQ(field, line % 3 == 1 ? "Hometown  " : "12:00");
    }
    start = end + 2;
  }
  EXPECT_EQ(start, history.size());
  EXPECT_EQ(names.size(), 5u);
  std::string bulletin = readFile("LAST.ans");
  EXPECT_EQ(std::count(bulletin.begin(), bulletin.end(), '\n'), 12);
  EXPECT_EQ(bulletin.size(), 1177 + 18u);
  std::string log = calls();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 16);
}

class Installer : public Board {
 protected:
  support::ProgramResult install(const std::vector<std::string>& args) {
    return support::runProgram(dir_.path(), bin_, args, 30, "", MOSSBELL_INSTALL_BINARY);
  }
};

TEST_F(Installer, BatchInstallThenACleanRunAndACleanCheck) {
  support::ProgramResult made =
      install({"--title", "Night Owl BBS", "--caller-record", "USER.BBS", "--bulletin-base", "NEWS",
               "--exclude", "SYSOP", "--frame-colour", "1"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "wrote MossBell.Cfg\nwrote DONOT.INC\nwrote MOSSBELL.DAT\n");
  EXPECT_EQ(readFile("MossBell.Cfg"),
            "1\r\n15\r\n14\r\n11\r\n10\r\n12\r\nNight Owl BBS\r\nUSER.BBS\r\nNEWS\r\n");
  EXPECT_EQ(readFile("DONOT.INC"), "SYSOP\r\n");
  EXPECT_EQ(readFile("MOSSBELL.DAT"), emptyHistory());

  support::ProgramResult checked = install({"--check"});
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.out, "");

  writeFile("USER.BBS", callerRecord("JOHN DOE"));
  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, banner + converterSays + compilerSays + done);
  writeFile("USER.BBS", callerRecord("SYSOP"));
  EXPECT_EQ(run().out, banner + "Name in DONOT.INC - Do Not Use SYSOP\r\n");
}

TEST_F(Installer, NeverReplacesFilesWithoutForceAndKeepsTheHistory) {
  ASSERT_EQ(install({"--batch"}).status, 0);
  writeFile("MOSSBELL.DAT", lines({"kept"}) + emptyHistory().substr(2));
  support::ProgramResult again = install({"--batch", "--title", "New"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err,
            "mossbell-install: MossBell.Cfg already exists; use --force to replace it\n"
            "mossbell-install: DONOT.INC already exists; use --force to replace it\n"
            "mossbell-install: MOSSBELL.DAT already exists; use --force to replace it\n");
  EXPECT_EQ(readFile("MossBell.Cfg").find("New"), std::string::npos);

  support::ProgramResult forced = install({"--title", "New", "--force"});
  EXPECT_EQ(forced.status, 0);
  EXPECT_EQ(forced.out, "wrote MossBell.Cfg\nwrote DONOT.INC\nkept MOSSBELL.DAT\n");
  EXPECT_NE(readFile("MossBell.Cfg").find("New"), std::string::npos);
  EXPECT_EQ(readFile("MOSSBELL.DAT").substr(0, 6), "kept\r\n");

  EXPECT_EQ(install({"--batch", "--force", "--reset-history"}).status, 0);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), emptyHistory());
}

TEST_F(Installer, RefusesValuesThatWouldMakeARunFail) {
  support::ProgramResult result =
      install({"--frame-colour", "16", "--caller-record", "", "--bulletin-base",
               std::string(112, 'b'), "--title", std::string(56, 't'), "--exclude", "A\nB"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "mossbell-install: refused: the frame colour 16 is not a colour number from 0 to 15\n"
            "mossbell-install: refused: the title is 56 bytes; the box shows at most 55\n"
            "mossbell-install: refused: the caller record path is empty\n"
            "mossbell-install: refused: the bulletin base is 112 characters; at most 111 fit "
            "the converter's command line\n"
            "mossbell-install: refused: the excluded name \"A\nB\" holds a line end or byte 26\n");
  EXPECT_FALSE(fileExists("MossBell.Cfg"));
}

TEST_F(Installer, DirectoryHelpVersionAndUsage) {
  ::mkdir("board", 0755);
  EXPECT_EQ(install({"--dir", "board", "--batch"}).status, 0);
  EXPECT_TRUE(fileExists("board/MossBell.Cfg"));
  EXPECT_FALSE(fileExists("MossBell.Cfg"));

  support::ProgramResult help = install({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.substr(0, 30), "Usage: mossbell-install [OPTIO");
  support::ProgramResult version = install({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.substr(0, 17), "mossbell-install ");

  support::ProgramResult bad = install({"--colour", "3"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "mossbell-install: unknown option \"--colour\" (see --help)\n");
  EXPECT_EQ(install({"--dir", "nowhere"}).status, 2);
}

TEST_F(Installer, CheckReportsProblemsWithStatus1) {
  ASSERT_EQ(install({"--batch"}).status, 0);
  writeFile("DONOT.INC", "");
  support::ProgramResult result = install({"--check"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "DONOT.INC: holds no line; mossbell needs at least one (an empty line will do)\n");
}

}  // namespace
}  // namespace mossbell
