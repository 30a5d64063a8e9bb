// Whole-program tests that only a POSIX system has: shell-script
// converters, descriptors, signals, /dev/full and the fork launcher itself.
// The cases every system runs are in cases/ (*_cases.cpp), run here through
// the POSIX launcher (support/program.h). Boards with a short or odd file
// are in hostile_test.cpp.
#include "support/program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ostream>
#include <set>
#include <thread>

#include "cases/board_run.h"
#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/expectations.h"

namespace mossbell {
namespace cases {

// What the whole-program cases need of a POSIX system.
const std::string BoardRun::separator = "/";
const int BoardRun::reinstalls = 60;

support::Stream BoardRun::noStream() {
  return support::Stream::closed();
}

std::string BoardRun::standIn(const std::string& name) const {
  return bin_ + "/" + name;
}

void BoardRun::handDown(support::Launch& launch, const std::string& path) {
  launch.descriptor3 = path;
}

std::string BoardRun::cleanCheck() const {
  return "";
}

}  // namespace cases

namespace {

using cases::appended;
using cases::BaseCase;
using cases::Board;
using cases::BoardRun;
using cases::BulletinBase;
using cases::completed;
using cases::Installer;
using support::callerRecord;
using support::configuration;
using support::emptyHistory;
using support::fileExists;
using support::readFile;
using support::writeBoard;
using support::writeFile;

using support::bannerLine;
using support::doneLine;

TEST_F(Board, ConverterThatLeavesNoSourceFile) {
  support::writeScript(bin_, "ansi2mec", "#!/bin/sh\necho converter wrote nothing\n");
  writeBoard();
  EXPECT_EQ(run().status, 0);
  EXPECT_EQ(readFile("LAST.mec"), appended);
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

// A base holding both kinds of quote, which no Windows file name can hold.
INSTANTIATE_TEST_SUITE_P(Bases, BulletinBase, ::testing::Values(BaseCase{"Quotes", "a'b\"c"}),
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

class FullOutput : public BoardRun, public ::testing::TestWithParam<FullOutputCase> {};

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
