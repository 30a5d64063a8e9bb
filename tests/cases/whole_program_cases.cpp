// Whole-program cases that every system runs: the built binary in a fresh
// board directory, with stand-in converter programs first on PATH, through
// the system's own launcher (board_run.h). Console bytes, exit status and
// files are compared exactly. What only one system has is in that system's
// test program (program_test.cpp, windows_program_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cases/board_run.h"
#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/expectations.h"

namespace mossbell::cases {

// The names sit in a set because directory_iterator gives entries in no fixed order; a whole
// directory can then be compared with one expected set, and a missing or an extra file fails
// alike. It does not go into subdirectories, so "bin" counts as one name.
std::set<std::string> listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Returned by value, so a test can change streams or add environment entries on its own copy
// before it hands that to runLaunch.
support::Launch BoardRun::launch(const std::vector<std::string>& args) const {
  support::Launch launch = mossbell();
  launch.args = args;
  return launch;
}

// Every start made through run and install ends here, so each is checked for a timeout. The check
// has to be an EXPECT: a gtest ASSERT returns without a value, which does not compile in a
// function that returns a result.
support::ProgramResult BoardRun::runLaunch(const support::Launch& launch) {
  support::ProgramResult result = support::run(launch);
  EXPECT_FALSE(result.timedOut);
  return result;
}

support::ProgramResult BoardRun::run(const std::vector<std::string>& args) const {
  return runLaunch(launch(args));
}

support::ProgramResult BoardRun::install(const std::vector<std::string>& args) const {
  // The local variable hides the method of the same name, hence this->. The installer gets
  // everything a mossbell start gets, and only the program is exchanged.
  support::Launch launch = this->launch(args);
  launch.program = MOSSBELL_INSTALL_BINARY;
  return runLaunch(launch);
}

std::string BoardRun::calls() {
  return support::fileExists("calls.log") ? support::readFile("calls.log") : "";
}

std::string BoardRun::path(const std::string& name) const {
  return dir_.path() + separator + name;
}

// The bytes travel in a file and only its path goes into the environment, so they may hold values
// an environment entry cannot carry, such as zero. Call it before runLaunch. It leaves mec.bin in
// the board, which a test comparing the whole listing would have to expect.
void BoardRun::converterWrites(support::Launch& launch, const std::string& bytes) const {
  support::writeFile(path("mec.bin"), bytes);
  launch.environment.emplace_back("MOSSBELL_STAND_IN_MEC", path("mec.bin"));
}

void BoardRun::probeInheritance(support::Launch& launch) {
  launch.environment.emplace_back("MOSSBELL_STAND_IN_HANDLES", "handles.log");
}

void BoardRun::removeConverter() const {
  std::filesystem::remove(standIn("ansi2mec"));
}

namespace {

using support::bannerLine;
using support::callerRecord;
using support::compilerSays;
using support::doneLine;
using support::emptyHistory;
using support::fileExists;
using support::readFile;
using support::writeBoard;
using support::writeFile;

TEST_F(Board, PlainRun) {
  writeBoard();
  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, bannerLine + completed);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(readFile("MOSSBELL.DAT"), johnFirst());
  EXPECT_EQ(readFile("LAST.mec"), "MEC\r\n" + appended);
  EXPECT_EQ(calls(), plainCalls);
  std::string bulletin = readFile("LAST.ans");
  // Six bytes: the four of the clear-screen sequence and a CR LF, so the sequence has the first
  // line to itself.
  EXPECT_EQ(bulletin.substr(0, 6), "\x1b[2J\r\n");
  // The name is padded: 8 bytes and at least 18 spaces put the next thing in the row 26 columns or
  // more after the name's start.
  EXPECT_NE(bulletin.find("JOHN DOE" + std::string(18, ' ')), std::string::npos);
  // Equal counts of LF and CR go with twelve CR LF line ends: the clear-screen line, the ten box
  // rows that FreshBoardBulletinRowsAllEndAtColumn67 measures, and one more line.
  EXPECT_EQ(std::count(bulletin.begin(), bulletin.end(), '\n'), 12);
  EXPECT_EQ(std::count(bulletin.begin(), bulletin.end(), '\r'), 12);
  // The full listing also shows that a run leaves its lock file behind and no temporary file.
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
    // Wrapping the option in std::string makes this a comparison of text; two plain char pointers
    // would be compared by address.
    EXPECT_EQ(result.out, std::string(only) == "--help"
                              ? readFile(MOSSBELL_FIXTURES "/mossbell-help.txt")
                              : std::string("mossbell 0.1.0\n"));
    EXPECT_EQ(result.err, "") << only;
    EXPECT_EQ(readFile("MOSSBELL.DAT"), emptyHistory()) << only;
    // No lock file means the program answered before it got as far as locking the board.
    EXPECT_FALSE(fileExists("MOSSBELL.LCK")) << only;
    EXPECT_FALSE(fileExists("LAST.ans")) << only;
  }
}

// "--help" counts only when it is the sole argument. With a second one the program does an
// ordinary run and prints no usage text.
TEST_F(Board, ArgumentsAreIgnored) {
  writeBoard();
  support::ProgramResult result = run({"--help", "x"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, bannerLine + completed);
}

// The converter's output ends in an end-of-text byte (26): the appended
// lines go over it.
TEST_F(Board, AppendGoesOverAnEndOfTextByte) {
  writeBoard();
  support::Launch converted = launch();
  converterWrites(converted, "MEC\x1a");
  support::ProgramResult result = runLaunch(converted);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, bannerLine + completed);
  // Byte 26 stood at offset 3 and the first appended byte now stands there. Left in place, it
  // would end the text for a reader that stops at byte 26, and the appended lines would be lost to
  // it.
  EXPECT_EQ(readFile("LAST.mec"), "MEC" + appended);
}

// A converter that is not there does not stop the run: the shell or the
// command interpreter reports it in its own words, and the run appends to
// BASE.mec (creating it) and compiles.
TEST_F(Board, MissingConverterStillAppendsAndCompiles) {
  removeConverter();
  writeBoard();
  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, bannerLine + compilerSays + doneLine);
  // Only the converter's name is looked for, since the rest of the message is worded by the shell
  // or command interpreter and differs between systems.
  EXPECT_NE(result.err.find("ansi2mec"), std::string::npos) << result.err;
  EXPECT_EQ(readFile("LAST.mec"), appended);
  EXPECT_EQ(calls(), "mecca 1 [LAST.mec]\n");
}

// The control of the probe: started directly with a board file handed
// down, the stand-in lists it.
TEST_F(Board, ProbeSeesAFileHandedDown) {
  writeBoard();
  support::Launch direct;
  direct.program = standIn("ansi2mec");
  direct.args = {"LAST.ans"};
  direct.directory = dir_.path();
  probeInheritance(direct);
  // This is the one difference that matters from a normal start: the child is given an open board
  // file on purpose. An empty list in the next test means something only because the same probe
  // names the file here.
  handDown(direct, path("MOSSBELL.DAT"));
  support::ProgramResult result = runLaunch(direct);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, support::converterSays);
  EXPECT_EQ(calls(), "ansi2mec 1 [LAST.ans]\n");
  EXPECT_EQ(readFile("handles.log"), "ansi2mec: MOSSBELL.DAT\n");
}

// Through a run, the stand-ins inherit no open file of the run's own
// besides their standard streams.
TEST_F(Board, ConvertersInheritNoOpenFileOfOurs) {
  writeBoard();
  support::Launch probed = launch();
  probeInheritance(probed);
  support::ProgramResult result = runLaunch(probed);
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(result.out, bannerLine + completed);
  EXPECT_EQ(readFile("handles.log"), "ansi2mec:\nmecca:\n");
}

// The history holds five entries of three lines, newest first. After A to E all five are there
// with E on top; F then pushes out A, the oldest.
TEST_F(Board, FiveCallersThenASixth) {
  writeBoard({.callerName = "A"});
  for (const char* name : {"A", "B", "C", "D", "E", "F"}) {
    writeFile("USER.BBS", callerRecord(name));
    ASSERT_EQ(run().status, 0);
    // The state after the fifth caller has to be checked inside the loop, because the next pass
    // overwrites the history.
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

// Entries are not merged by name: a caller who comes twice in a row takes two of the five places,
// in the history and in the bulletin.
TEST_F(Board, SameCallerTwice) {
  writeBoard();
  ASSERT_EQ(run().status, 0);
  ASSERT_EQ(run().status, 0);
  std::string twice = lines({"JOHN DOE", "Hometown  ", "12:00", "JOHN DOE", "Hometown  ", "12:00"});
  EXPECT_EQ(readFile("MOSSBELL.DAT").substr(0, twice.size()), twice);
  std::string bulletin = readFile("LAST.ans");
  std::size_t first = bulletin.find("JOHN DOE");
  // If the first search found nothing, first + 1 wraps to 0 and this search finds nothing either,
  // so the check still fails as it should.
  EXPECT_NE(bulletin.find("JOHN DOE", first + 1), std::string::npos);
}

TEST_F(Board, FreshBoardBulletinRowsAllEndAtColumn67) {
  writeBoard();
  ASSERT_EQ(run().status, 0);
  std::string bulletin = readFile("LAST.ans");
  // Skips the first line, which holds only the clear-screen sequence and has no width to measure.
  std::size_t start = bulletin.find("\r\n") + 2;
  for (int line = 2; line <= 11; ++line) {
    std::size_t end = bulletin.find("\r\n", start);
    std::string row = bulletin.substr(start, end - start);
    std::size_t columns = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (row[i] == '\x1b') {
        // Colour sequences take no room on the screen. The index jumps to the closing 'm' and the
        // loop's own increment steps past it, so only drawn bytes are counted.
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
  // The length 10 is given because the text holds a zero byte, at which a plain literal would end
  // after "T". The literals are split so that a hex escape does not swallow the digit after it:
  // "\x1b2" would be read as one escape.
  writeFile("USER.BBS", callerRecord(name,
                                     std::string("T\0w\nn\r\x1a"
                                                 "xyz",
                                                 10),
                                     "1\x1b"
                                     "2\x07"
                                     "3"));
  ASSERT_EQ(run().status, 0);
  std::string bulletin = readFile("LAST.ans");
  // In the bulletin ESC, byte 26 and CR each become one space, so the text keeps its length and
  // the columns stay aligned.
  EXPECT_NE(bulletin.find("EVIL [2J X Y"), std::string::npos);
  EXPECT_NE(bulletin.find("T w n  xyz"), std::string::npos);
  EXPECT_NE(bulletin.find("1 2 3"), std::string::npos);
  // The search starts at 1 to pass over the bulletin's own clear-screen sequence at offset 0; a
  // second one could only have come from the name.
  EXPECT_EQ(bulletin.find("\x1b[2J", 1), std::string::npos);
  EXPECT_EQ(std::count(bulletin.begin(), bulletin.end(), '\x1a'), 0);
  // The history is less strict than the bulletin: ESC and the bell are stored as they came, while
  // zero, LF, CR and byte 26 become spaces. A line end kept inside a field would shift every later
  // line of the file.
  std::string stored = lines({"EVIL\x1b[2J X Y", "T w n  xyz",
                              "1\x1b"
                              "2\x07"
                              "3"});
  // The 24 bytes are the four entries still empty: 4 times 3 lines of 2 bytes (CR LF). After the
  // next caller three are left, hence 18 below.
  EXPECT_EQ(readFile("MOSSBELL.DAT"), stored + emptyHistory().substr(0, 24));
  // The next run reads it back whole, as entry 2.
  writeFile("USER.BBS", callerRecord("NEXT"));
  ASSERT_EQ(run().status, 0);
  std::string next = lines({"NEXT", "Hometown  ", "12:00"});
  EXPECT_EQ(readFile("MOSSBELL.DAT"), next + stored + emptyHistory().substr(0, 18));
}

TEST_P(BulletinBase, IsHandedOverAsOneLiteralArgument) {
  const std::string& base = GetParam().base;
  writeBoard({.base = base});
  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, bannerLine + completed);
  EXPECT_EQ(result.err, "");
  // A base with a dash in front would be taken for an option, so the converters get it as "./-n"
  // (with the system's separator). The files themselves keep the plain name, as the checks below
  // show.
  std::string handed = base.front() == '-' ? "." + separator + base : base;
  EXPECT_EQ(calls(), "ansi2mec 1 [" + handed + ".ans]\nmecca 1 [" + handed + ".mec]\n");
  EXPECT_TRUE(fileExists(base + ".ans"));
  EXPECT_EQ(readFile(base + ".mec"), "MEC\r\n" + appended);
  // These two files would exist if a shell or command interpreter had carried out the "touch x" or
  // "md pwned" inside a base.
  EXPECT_FALSE(fileExists("x"));
  EXPECT_FALSE(fileExists("pwned"));
}

// The cases mix characters special to a POSIX shell with ones special to the Windows command
// interpreter, and every system runs them all. The two longest bases are both 111 characters (1 +
// 110 for the dashed one); the installer refuses 112.
INSTANTIATE_TEST_SUITE_P(
    Bases, BulletinBase,
    ::testing::Values(BaseCase{"Space", "my news"}, BaseCase{"Semicolon", ";touch x"},
                      BaseCase{"CommandSubstitution", "$(touch x)"},
                      BaseCase{"Backquotes", "`touch x`"}, BaseCase{"Ampersand", "x & md pwned"},
                      BaseCase{"DoubleAmpersand", "x && md pwned"}, BaseCase{"Caret", "a^b^"},
                      BaseCase{"Parentheses", "x) & md pwned & (y"},
                      BaseCase{"Delimiters", "a;b,c=d"}, BaseCase{"Exclamation", "wow!"},
                      BaseCase{"Quote", "it's"}, BaseCase{"LeadingDash", "-n"},
                      BaseCase{"ShortOption", "-x"}, BaseCase{"LongOption", "--help"},
                      BaseCase{"LongestThatFits", std::string(111, 'b')},
                      // the limit is measured without the current directory in front
                      BaseCase{"LongestWithLeadingDash", "-" + std::string(110, 'b')}),
    support::CaseName());

// Standard streams that take no console bytes, or put them where nobody
// sees them: the run completes, calls its converters and ends with 0, and
// no console byte goes into a board file. A named file gets exactly the
// console bytes.
struct OutputCase {
  std::string name;
  enum class To { nullDevice, file, unreadPipe, nothing } out;
  // Standard error captured, or connected as standard output is (and then,
  // with no stream at all, standard input too).
  enum class Rest { captured, sameAsOut } others = Rest::captured;
  // gtest finds this by argument lookup and prints the case's name in a failure message; without
  // it the message would show the object's raw bytes.
  friend void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }
};

// The gtest fixture comes from TestWithParam alone. BoardRun must not derive from ::testing::Test
// itself, or the class would have two such bases and not compile.
class BrokenOutput : public BoardRun, public ::testing::TestWithParam<OutputCase> {};

TEST_P(BrokenOutput, DoesNotStopTheRun) {
  using To = OutputCase::To;
  const OutputCase& c = GetParam();
  writeBoard();
  support::Launch broken = launch();
  switch (c.out) {
    case To::nullDevice:
      broken.out = support::Stream::nullDevice();
      break;
    case To::file:
      broken.out = support::Stream::file(path("console.txt"));
      break;
    case To::unreadPipe:
      broken.out = support::Stream::unreadPipe();
      break;
    case To::nothing:
      broken.out = noStream();
      break;
  }
  // Has to follow the switch, since it copies the stream chosen there.
  if (c.others == OutputCase::Rest::sameAsOut) {
    broken.err = broken.out;
    if (c.out == To::nothing) broken.in = noStream();
  }
  support::ProgramResult result = runLaunch(broken);
  EXPECT_EQ(result.status, 0);
  if (c.others == OutputCase::Rest::captured) {
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(readFile("MOSSBELL.DAT"), johnFirst());
  EXPECT_EQ(readFile("LAST.mec"), "MEC\r\n" + appended);
  EXPECT_EQ(calls(), plainCalls);
  // With a standard stream closed, a file opened later can be given its number on a POSIX system,
  // and console output would then land in that file. The empty lock file and the exact history and
  // .mec contents rule this out.
  EXPECT_EQ(readFile("MOSSBELL.LCK"), "");
  if (c.out == To::file) {
    EXPECT_EQ(readFile("console.txt"), bannerLine + completed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, BrokenOutput,
    ::testing::Values(OutputCase{"NullDevice", OutputCase::To::nullDevice},
                      OutputCase{"NamedFile", OutputCase::To::file},
                      OutputCase{"PipeNobodyReads", OutputCase::To::unreadPipe},
                      OutputCase{"PipeNobodyReadsForOutputAndError", OutputCase::To::unreadPipe,
                                 OutputCase::Rest::sameAsOut},
                      OutputCase{"Closed", OutputCase::To::nothing},
                      OutputCase{"NoStandardStreamsAtAll", OutputCase::To::nothing,
                                 OutputCase::Rest::sameAsOut}),
    support::CaseName());

// A batch install, then a run on what it wrote, then a clean check: the
// board works as installed, and --check finds the stand-ins on PATH as the
// shell or the command interpreter would.
TEST_F(Installer, BatchInstallThenACleanRunAndACleanCheck) {
  support::ProgramResult made =
      install({"--title", "Night Owl BBS", "--caller-record", "USER.BBS", "--bulletin-base",
               "my news", "--exclude", "SYSOP", "--frame-colour", "1"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "wrote MossBell.Cfg\nwrote DONOT.INC\nwrote MOSSBELL.DAT\n");
  // The six colours come first, then title, caller record and bulletin base. Only the frame
  // colour, 1, was given; the other five are the installer's defaults.
  EXPECT_EQ(readFile("MossBell.Cfg"),
            "1\r\n15\r\n14\r\n11\r\n10\r\n12\r\nNight Owl BBS\r\nUSER.BBS\r\nmy news\r\n");
  EXPECT_EQ(readFile("DONOT.INC"), "SYSOP\r\n");
  EXPECT_EQ(readFile("MOSSBELL.DAT"), emptyHistory());

  support::ProgramResult checked = install({"--check"});
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  EXPECT_EQ(checked.out, cleanCheck());

  // The caller's record is written only now, so the check above had to come out with status 0
  // before any caller was there.
  writeFile("USER.BBS", callerRecord("JOHN DOE"));
  support::ProgramResult result = run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, bannerLine + completed);
  EXPECT_EQ(calls(), "ansi2mec 1 [my news.ans]\nmecca 1 [my news.mec]\n");
  EXPECT_EQ(readFile("MOSSBELL.DAT"), johnFirst());
  writeFile("USER.BBS", callerRecord("SYSOP"));
  // SYSOP was put in DONOT.INC by --exclude, so this run stops after naming the caller and prints
  // neither converter lines nor "Done.".
  EXPECT_EQ(run().out, bannerLine + support::excludedLead + "SYSOP\r\n");
}

TEST_F(Installer, NeverReplacesFilesWithoutForceAndKeepsTheHistory) {
  ASSERT_EQ(install({"--batch"}).status, 0);
  // Puts "kept" in place of the first empty line: substr(2) drops that line's CR LF, so the file
  // keeps its number of lines.
  writeFile("MOSSBELL.DAT", lines({"kept"}) + emptyHistory().substr(2));
  support::ProgramResult again = install({"--batch", "--title", "New"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err,
            "mossbell-install: MossBell.Cfg already exists; use --force to change the title\n"
            "  (every other item keeps its value)\n");
  EXPECT_EQ(readFile("MossBell.Cfg").find("New"), std::string::npos);

  // --force rewrites the configuration and the exclusion list but spares the history; emptying
  // that takes --reset-history as well, as the last step shows.
  support::ProgramResult forced = install({"--title", "New", "--force"});
  EXPECT_EQ(forced.status, 0);
  EXPECT_EQ(forced.out, "wrote MossBell.Cfg\nwrote DONOT.INC\nkept MOSSBELL.DAT\n");
  EXPECT_NE(readFile("MossBell.Cfg").find("New"), std::string::npos);
  EXPECT_EQ(readFile("MOSSBELL.DAT").substr(0, 6), "kept\r\n");

  EXPECT_EQ(install({"--batch", "--force", "--reset-history"}).status, 0);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), emptyHistory());
}

TEST_F(Installer, RefusesValuesThatWouldMakeARunFail) {
  // Three values lie exactly one past their limit: colour 16 of 15, base 112 of 111, title 56 of
  // 55. All five refusals are reported in one go, in the installer's own order and not that of the
  // arguments, and no configuration is written.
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
  std::filesystem::create_directory("board");
  support::ProgramResult made = install({"--dir", "board", "--batch"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "wrote MossBell.Cfg\nwrote DONOT.INC\nwrote MOSSBELL.DAT\n");
  // The lock file is there too, although the installer's output names only the three files it
  // wrote.
  EXPECT_EQ(listing("board"),
            (std::set<std::string>{"DONOT.INC", "MOSSBELL.DAT", "MOSSBELL.LCK", "MossBell.Cfg"}));
  EXPECT_FALSE(fileExists("MossBell.Cfg"));
}

TEST_F(Installer, CheckReportsProblemsWithStatus1) {
  ASSERT_EQ(install({"--batch"}).status, 0);
  // Zero bytes make a file with no line at all, which differs from a file holding one empty line;
  // the latter is accepted, as the message says.
  writeFile("DONOT.INC", "");
  support::ProgramResult result = install({"--check"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(
      result.out,
      "DONOT.INC:1: problem: holds no line; every run for a caller with a name ends with \"No "
      "Do Not Include File found.\"; fix: write one name per line (an empty line will "
      "do)\n" +
          cleanCheck());
}

// An invocation that writes no board file and what it prints: the usage
// texts byte for byte as on every system, and refusals.
struct UsageCase {
  std::string name;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
  friend void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }
};

class InstallerUsage : public BoardRun, public ::testing::TestWithParam<UsageCase> {};

TEST_P(InstallerUsage, PrintsExactlyThisAndWritesNothing) {
  const UsageCase& c = GetParam();
  support::ProgramResult result = install(c.args);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(listing(dir_.path()), (std::set<std::string>{"bin"}));
}

// The whole --help text, as a sysop reads it.
const std::string usage = readFile(MOSSBELL_FIXTURES "/install-help.txt");

// Answers go to standard output with status 0, and misuse goes to standard error with status 2.
// Status 1 is kept apart for refused values and for problems found by --check.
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

}  // namespace
}  // namespace mossbell::cases
