// Whole-program tests: the built binary in a fresh board directory, with
// stand-in converter programs first on PATH. Console bytes, exit status and
// files are compared exactly. Boards with a missing or odd file are in
// hostile_test.cpp.
#include "support/program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <set>
#include <thread>

#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/expectations.h"

namespace mossbell {
namespace {

using support::callerRecord;
using support::configuration;
using support::emptyHistory;
using support::fileExists;
using support::readFile;
using support::writeBoard;
using support::writeFile;

using support::bannerLine;
using support::compilerSays;
using support::converterSays;
using support::doneLine;

const std::string completed = converterSays + compilerSays + doneLine;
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

// A fresh directory with the stand-ins; the board itself is written by each
// test.
class BoardRun : public support::StandInBoard {
 protected:
  support::Launch launch(const std::vector<std::string>& args = {}) {
    support::Launch launch = mossbell();
    launch.args = args;
    return launch;
  }

  support::ProgramResult run(const std::vector<std::string>& args = {}) {
    support::ProgramResult result = support::run(launch(args));
    EXPECT_FALSE(result.timedOut);
    return result;
  }

  std::string calls() { return fileExists("calls.log") ? readFile("calls.log") : ""; }
};

class Board : public BoardRun, public ::testing::Test {};

TEST_F(Board, PlainRun) {
  writeBoard();
  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, bannerLine + completed);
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

// "--help" or "--version" alone answers and leaves the board as it is.
TEST_F(Board, HelpAndVersionDoNotRun) {
  writeBoard();
  for (const char* only : {"--help", "--version"}) {
    support::ProgramResult result = run({only});
    EXPECT_EQ(result.status, 0) << only;
    EXPECT_EQ(result.out, std::string(only) == "--help"
                              ? readFile(MOSSBELL_FIXTURES "/mossbell-help.txt")
                              : std::string("mossbell 0.1.0\n"));
    EXPECT_EQ(readFile("MOSSBELL.DAT"), support::emptyHistory()) << only;
    EXPECT_FALSE(fileExists("MOSSBELL.LCK")) << only;
    EXPECT_FALSE(fileExists("LAST.ans")) << only;
  }
}

TEST_F(Board, ArgumentsAreIgnored) {
  writeBoard();
  support::ProgramResult result = run({"--help", "x"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, bannerLine + completed);
}

TEST_F(Board, FiveCallersThenASixth) {
  writeBoard({.callerName = "A"});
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
  writeBoard();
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
  writeBoard();
  EXPECT_EQ(run().status, 0);
  EXPECT_EQ(readFile("LAST.mec"), "MEC" + appended);
}

TEST_F(Board, MissingConverterStillAppendsAndCompiles) {
  ::unlink((bin_ + "/ansi2mec").c_str());
  writeBoard();
  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, bannerLine + compilerSays + doneLine);
  EXPECT_NE(result.err.find("ansi2mec"), std::string::npos);  // the shell's own words
  EXPECT_EQ(readFile("LAST.mec"), appended);
  EXPECT_EQ(calls(), "mecca 1 [LAST.mec]\n");
}

TEST_F(Board, ConverterThatLeavesNoSourceFile) {
  support::writeScript(bin_, "ansi2mec", "#!/bin/sh\necho converter wrote nothing\n");
  writeBoard();
  EXPECT_EQ(run().status, 0);
  EXPECT_EQ(readFile("LAST.mec"), appended);
}

TEST_F(Board, ConvertersInheritNoDescriptorOfOurs) {
  std::string listFds = "#!/bin/sh\nfor f in /proc/$$/fd/*; do readlink \"$f\"; done >> fds.log\n";
  support::writeScript(bin_, "ansi2mec", listFds);
  support::writeScript(bin_, "mecca", listFds);
  writeBoard();
  ASSERT_EQ(run().status, 0);
  std::string fds = readFile("fds.log");
  ASSERT_FALSE(fds.empty());
  for (const char* name : {"MOSSBELL.LCK", "MOSSBELL.DAT", "MOSSBELL.NEW", "USER.BBS", "LAST.ans",
                           "LAST.mec", "MossBell.Cfg", "DONOT.INC"}) {
    EXPECT_EQ(fds.find(name), std::string::npos) << name << " leaked into a child:\n" << fds;
  }
}

// mossbell ignores SIGPIPE itself; its children must not inherit that.
TEST_F(Board, ConvertersGetTheDefaultBrokenPipeHandling) {
  std::string recordIgnored = "#!/bin/sh\ngrep '^SigIgn:' /proc/$$/status >> ignored.log\n";
  support::writeScript(bin_, "ansi2mec", recordIgnored);
  support::writeScript(bin_, "mecca", recordIgnored);
  writeBoard();
  support::ProgramResult result = run();
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(result.out, bannerLine + doneLine);
  std::string log = readFile("ignored.log");
  ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  for (std::size_t start = 0; start < log.size(); start = log.find('\n', start) + 1) {
    std::string line = log.substr(start, log.find('\n', start) - start);
    unsigned long long ignored = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << "SIGPIPE is ignored in a child: " << log;
  }
}

TEST_F(Board, FreshBoardBulletinRowsAllEndAtColumn67) {
  writeBoard();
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
  writeBoard({.callerName = "x"});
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
  writeBoard({.callerName = "x"});
  writeFile("MossBell.Cfg", configuration("My Board", "/dev/fd/3", "LAST"));
  std::vector<std::string> callers;
  for (int i = 0; i < 8; ++i) {
    callers.push_back("Caller " + std::to_string(i));
    writeFile("node" + std::to_string(i), callerRecord(callers.back()));
  }
  std::vector<support::ProgramResult> results(8);
  std::vector<std::thread> runs;
  for (int i = 0; i < 8; ++i) {
    support::Launch node = launch();
    node.descriptor3 = dir_.path() + "/node" + std::to_string(i);
    runs.emplace_back(
        [&results, node, i] { results[i] = support::run(node, std::chrono::seconds(120)); });
  }
  for (std::thread& t : runs) t.join();
  for (const support::ProgramResult& r : results) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, bannerLine + completed);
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

// A bulletin base that the shell would split or obey if it were pasted into
// a command line, or a program would take for an option. `handed` is how the
// programs get it: a base beginning with "-" gets "./" in front.
struct BaseCase {
  std::string name;
  std::string base;
  std::string handed;
  friend void PrintTo(const BaseCase& c, std::ostream* out) { *out << c.name; }
};

class BulletinBase : public BoardRun, public ::testing::TestWithParam<BaseCase> {};

TEST_P(BulletinBase, IsHandedOverAsOneLiteralArgument) {
  const std::string& base = GetParam().base;
  writeBoard({.base = base});
  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, bannerLine + completed);
  const std::string& handed = GetParam().handed;
  EXPECT_EQ(calls(), "ansi2mec 1 [" + handed + ".ans]\nmecca 1 [" + handed + ".mec]\n");
  EXPECT_TRUE(fileExists(base + ".ans"));
  EXPECT_EQ(readFile(base + ".mec"), "MEC\r\n" + appended);
  EXPECT_FALSE(fileExists("x"));
}

INSTANTIATE_TEST_SUITE_P(
    Bases, BulletinBase,
    ::testing::Values(BaseCase{"Space", "my news", "my news"},
                      BaseCase{"Semicolon", ";touch x", ";touch x"},
                      BaseCase{"CommandSubstitution", "$(touch x)", "$(touch x)"},
                      BaseCase{"Backquotes", "`touch x`", "`touch x`"},
                      BaseCase{"Quotes", "a'b\"c", "a'b\"c"}, BaseCase{"LeadingDash", "-n", "./-n"},
                      BaseCase{"LongestThatFits", std::string(111, 'b'), std::string(111, 'b')},
                      // the limit is measured without the "./"
                      BaseCase{"LongestWithLeadingDash", "-" + std::string(110, 'b'),
                               "./-" + std::string(110, 'b')}),
    support::CaseName());

// A standard output that takes no console bytes.
struct OutputCase {
  std::string name;
  support::Stream out;
  friend void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }
};

class BrokenOutput : public BoardRun, public ::testing::TestWithParam<OutputCase> {};

TEST_P(BrokenOutput, DoesNotStopTheRun) {
  writeBoard();
  support::Launch broken = launch();
  broken.out = GetParam().out;
  support::ProgramResult result = support::run(broken);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile("MOSSBELL.DAT").substr(0, 10), "JOHN DOE\r\n");
  EXPECT_EQ(readFile("LAST.mec"), "MEC\r\n" + appended);
  EXPECT_EQ(readFile("MOSSBELL.LCK"), "");  // no console bytes went astray
}

INSTANTIATE_TEST_SUITE_P(Outputs, BrokenOutput,
                         ::testing::Values(OutputCase{"PipeNobodyReads",
                                                      support::Stream::unreadPipe()},
                                           OutputCase{"Closed", support::Stream::closed()}),
                         support::CaseName());

// A run started with its standard streams closed opens them on /dev/null, so
// a child that opens a file (taking the lowest free descriptor, as programs
// do) and then prints its progress does not print into that file.
TEST_F(Board, ClosedStandardStreamsReachNoFileOfTheChildren) {
  if (::access("/usr/bin/perl", X_OK) != 0) GTEST_SKIP() << "perl is not installed";
  writeBoard();
  support::writeScript(bin_, "ansi2mec",
                       "#!/usr/bin/perl\n"
                       "(my $mec = $ARGV[0]) =~ s/\\.ans$/.mec/;\n"
                       "open(my $out, '>', $mec) or exit 1;\n"
                       "$| = 1;\n"
                       "print STDOUT \"ansi2mec stand-in\\n\";\n"
                       "print $out \"MEC\\r\\n\";\n"
                       "close($out);\n");
  support::Launch closed = launch();
  closed.in = closed.out = closed.err = support::Stream::closed();
  support::ProgramResult result = support::run(closed);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile("LAST.mec"), "MEC\r\n" + appended);
  EXPECT_EQ(readFile("MOSSBELL.DAT").substr(0, 10), "JOHN DOE\r\n");
}

// The launcher itself: a child that hangs before it reaches exec (here on
// opening a FIFO nobody writes as its standard input) is killed at the
// start limit, and the start fails saying so.
TEST_F(Board, LauncherEndsAChildThatHangsBeforeExec) {
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  support::Launch stuck = launch();
  stuck.in = support::Stream::file(dir_.path() + "/fifo");
  stuck.startLimit = std::chrono::milliseconds(200);
  auto started = std::chrono::steady_clock::now();
  try {
    support::Child::start(stuck);
    ADD_FAILURE() << "the child started";
  } catch (const std::runtime_error& failure) {
    EXPECT_NE(std::string(failure.what()).find("did not reach exec within 200 ms"),
              std::string::npos)
        << failure.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

// mossbell-install, run in the test's board directory.
class InstallerRun : public BoardRun {
 protected:
  support::ProgramResult install(const std::vector<std::string>& args) {
    support::Launch launch = BoardRun::launch(args);
    launch.program = MOSSBELL_INSTALL_BINARY;
    support::ProgramResult result = support::run(launch);
    EXPECT_FALSE(result.timedOut);
    return result;
  }
};

class Installer : public InstallerRun, public ::testing::Test {};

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
  EXPECT_EQ(result.out, bannerLine + completed);
  writeFile("USER.BBS", callerRecord("SYSOP"));
  EXPECT_EQ(run().out, bannerLine + support::excludedLead + "SYSOP\r\n");
}

TEST_F(Installer, NeverReplacesFilesWithoutForceAndKeepsTheHistory) {
  ASSERT_EQ(install({"--batch"}).status, 0);
  writeFile("MOSSBELL.DAT", lines({"kept"}) + emptyHistory().substr(2));
  support::ProgramResult again = install({"--batch", "--title", "New"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err,
            "mossbell-install: MossBell.Cfg already exists; use --force to change the title\n"
            "  (every other item keeps its value)\n");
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
            "mossbell-install: refused: the frame colour 16 is not a colour number from 0 to\n"
            "  15\n"
            "mossbell-install: refused: the title is 56 bytes; the box shows at most 55\n"
            "mossbell-install: refused: the caller record path is empty\n"
            "mossbell-install: refused: the bulletin base is 112 characters; at most 111 fit\n"
            "  the converter's command line\n"
            "mossbell-install: refused: the excluded name \"A\nB\" holds a line end or byte 26\n");
  EXPECT_FALSE(fileExists("MossBell.Cfg"));
}

TEST_F(Installer, WritesIntoTheGivenDirectory) {
  ::mkdir("board", 0755);
  support::ProgramResult made = install({"--dir", "board", "--batch"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "wrote MossBell.Cfg\nwrote DONOT.INC\nwrote MOSSBELL.DAT\n");
  EXPECT_EQ(listing("board"),
            (std::set<std::string>{"DONOT.INC", "MOSSBELL.DAT", "MOSSBELL.LCK", "MossBell.Cfg"}));
  EXPECT_FALSE(fileExists("MossBell.Cfg"));
}

TEST_F(Installer, CheckReportsProblemsWithStatus1) {
  ASSERT_EQ(install({"--batch"}).status, 0);
  writeFile("DONOT.INC", "");
  support::ProgramResult result = install({"--check"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(
      result.out,
      "DONOT.INC:1: problem: holds no line; every run for a caller with a name ends with \"No "
      "Do Not Include File found.\"; fix: write one name per line (an empty line will "
      "do)\n");
}

// The whole --help text, as a sysop reads it.
const std::string usage = readFile(MOSSBELL_FIXTURES "/install-help.txt");

// An invocation that writes no board file and what it prints.
struct UsageCase {
  std::string name;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
  friend void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }
};

class InstallerUsage : public InstallerRun, public ::testing::TestWithParam<UsageCase> {};

TEST_P(InstallerUsage, PrintsExactlyThisAndWritesNothing) {
  const UsageCase& c = GetParam();
  support::ProgramResult result = install(c.args);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(listing(dir_.path()), (std::set<std::string>{"bin"}));
}

INSTANTIATE_TEST_SUITE_P(
    Invocations, InstallerUsage,
    ::testing::Values(UsageCase{"Help", {"--help"}, 0, usage, ""},
                      UsageCase{"ShortHelp", {"-h"}, 0, usage, ""},
                      // The version is the project's version.
                      UsageCase{"Version", {"--version"}, 0, "mossbell-install 0.1.0\n", ""},
                      UsageCase{"UnknownOption",
                                {"--colour", "3"},
                                2,
                                "",
                                "mossbell-install: unknown option \"--colour\" (see --help)\n"},
                      UsageCase{"MissingDirectory",
                                {"--dir", "nowhere"},
                                2,
                                "",
                                "mossbell-install: cannot use the directory nowhere\n"},
                      UsageCase{"CheckAndPreview",
                                {"--preview", "--check"},
                                2,
                                "",
                                "mossbell-install: --check and --preview cannot be used "
                                "together\n"}),
    support::CaseName());

// A program whose answer on standard output cannot be written (standard
// output on /dev/full): one line on standard error, status 1.
struct FullOutputCase {
  std::string name;
  bool installer;
  std::vector<std::string> args;
  std::string exclusions = "SYSOP\r\n";  // of the board it runs in
  bool filesWritten = false;             // the installer writes the board first
};

void PrintTo(const FullOutputCase& c, std::ostream* out) {
  *out << c.name;
}

class FullOutput : public InstallerRun, public ::testing::TestWithParam<FullOutputCase> {};

TEST_P(FullOutput, SaysSoOnStandardErrorWithStatusOne) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full on this system";
  const FullOutputCase& c = GetParam();
  if (!c.filesWritten) writeBoard({.exclusions = c.exclusions});
  support::Launch launch = BoardRun::launch(c.args);
  if (c.installer) launch.program = MOSSBELL_INSTALL_BINARY;
  launch.out = support::Stream::file("/dev/full");
  support::ProgramResult result = support::run(launch);
  std::string program = c.installer ? "mossbell-install" : "mossbell";
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, program + ": write error: No space left on device\n");
  if (c.filesWritten) {
    EXPECT_EQ(readFile("MOSSBELL.DAT"), emptyHistory());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FullOutput,
    ::testing::Values(FullOutputCase{"Help", false, {"--help"}},
                      FullOutputCase{"Version", false, {"--version"}},
                      FullOutputCase{"InstallerHelp", true, {"--help"}},
                      FullOutputCase{"InstallerShortHelp", true, {"-h"}},
                      FullOutputCase{"InstallerVersion", true, {"--version"}},
                      // A note alone leaves the status 0 when it is written.
                      FullOutputCase{"CheckWithANote", true, {"--check"}, "Bob \r\n"},
                      FullOutputCase{"Preview", true, {"--preview"}},
                      FullOutputCase{"InstallReport", true, {"--batch"}, "", true}),
    support::CaseName());

// The run's own console is the board's: a full standard output never ends
// a run, which updates the history and runs the converter and compiler.
TEST_F(Board, FullStandardOutputDoesNotEndARun) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full on this system";
  writeBoard();
  support::Launch full = launch();
  full.out = support::Stream::file("/dev/full");
  support::ProgramResult result = support::run(full);
  EXPECT_EQ(result.status, 0);
  // Only the stand-ins, whose echo fails, have anything to say.
  EXPECT_EQ(result.err.find("mossbell:"), std::string::npos) << result.err;
  EXPECT_EQ(readFile("MOSSBELL.DAT").substr(0, 10), "JOHN DOE\r\n");
  EXPECT_EQ(calls(), "ansi2mec 1 [LAST.ans]\nmecca 1 [LAST.mec]\n");
}

}  // namespace
}  // namespace mossbell
