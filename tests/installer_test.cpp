// mossbell-install as a sysop runs it: in a fresh board directory, with the
// locale and terminal of the case, comparing its console bytes, exit status
// and the board's files exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/program.h"

namespace mossbell {
namespace {

using support::readFile;
using support::writeFile;

class InstallerProgram : public support::StandInBoard, public ::testing::Test {
 protected:
  support::ProgramResult install(
      const std::vector<std::string>& args, const std::string& locale = "C.UTF-8",
      const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    support::Launch launch = mossbell();
    launch.program = MOSSBELL_INSTALL_BINARY;
    launch.args = args;
    launch.environment = {{"LC_ALL", locale}};
    for (const auto& setting : environment) launch.environment.push_back(setting);
    support::ProgramResult result = support::run(launch);
    EXPECT_FALSE(result.timedOut);
    return result;
  }
};

const std::string wroteAll = "wrote MossBell.Cfg\nwrote DONOT.INC\nwrote MOSSBELL.DAT\n";

// What a title and a name typed in the case's locale become in the board.
struct LocaleCase {
  std::string name;
  std::string locale;
  std::string title;
  std::string excluded;
  int status;
  std::string out;
  std::string err;
  std::string configuration;  // empty: none written
  std::string names;
};

void PrintTo(const LocaleCase& c, std::ostream* out) {
  *out << c.name;
}

class InstallerLocale : public InstallerProgram,
                        public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(InstallerLocale, WritesTypedTextInTheBoardsCodePage) {
  const LocaleCase& c = GetParam();
  support::ProgramResult result = install(
      {"--title", c.title, "--exclude", c.excluded, "--caller-record", "USER.BBS"}, c.locale);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  if (c.configuration.empty()) {
    EXPECT_FALSE(support::fileExists("MossBell.Cfg"));
    return;
  }
  EXPECT_EQ(readFile("MossBell.Cfg"), c.configuration);
  EXPECT_EQ(readFile("DONOT.INC"), c.names);
}

std::string configurationWith(const std::string& title) {
  return "9\r\n15\r\n14\r\n11\r\n10\r\n12\r\n" + title + "\r\nUSER.BBS\r\nCALLERS\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Locales, InstallerLocale,
    ::testing::Values(
        LocaleCase{"Utf8", "de_DE.UTF-8",
                   "Caf\xC3\xA9 \xC3\x91"
                   "and\xC3\xBA BBS",
                   "J\xC3\xBCrgen \xC3\x91\xC3\xBA\xC3\xB1"
                   "ez",
                   0, wroteAll, "",
                   configurationWith("Caf\x82 \xA5"
                                     "and\xA3 BBS"),
                   "J\x81rgen \xA5\xA3\xA4"
                   "ez\r\n"},
        LocaleCase{"PlainC", "C", "Caf\xC3\xA9", "J\xC3\xBCrgen", 0, wroteAll, "",
                   configurationWith("Caf\xC3\xA9"), "J\xC3\xBCrgen\r\n"},
        LocaleCase{"Utf8WithoutGlyph", "C.UTF-8", "Caf\xC3\xA9 \xE2\x82\xAC", "SYSOP", 1, "",
                   "mossbell-install: refused: the title holds \"\xE2\x82\xAC\" (U+20AC), a "
                   "character code page\n  437 has no glyph for, so the bulletin cannot show "
                   "it\n",
                   "", ""},
        LocaleCase{
            "TrailingSpaceNoted", "C.UTF-8", "Board", "Bob ", 0,
            "note: the excluded name \"Bob \" ends in 1 space; names are compared exactly, so\n"
            "  it excludes only a caller whose record has them too\n" +
                wroteAll,
            "", configurationWith("Board"), "Bob \r\n"}),
    [](const auto& info) { return info.param.name; });

// A board the sysop set up, then lost DONOT.INC: the repair creates it and
// keeps the rest; a forced change of one colour keeps every other value.
TEST_F(InstallerProgram, RepairsWithoutResettingTheBoard) {
  const std::string own = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\nNight Owl\r\nUSER.BBS\r\nNEWS\r\n";
  writeFile("MossBell.Cfg", own);
  writeFile("MOSSBELL.DAT", support::oldHistory());
  support::ProgramResult repaired = install({"--batch"});
  EXPECT_EQ(repaired.status, 0) << repaired.err;
  EXPECT_EQ(repaired.out, "kept MossBell.Cfg\nwrote DONOT.INC\nkept MOSSBELL.DAT\n");
  EXPECT_EQ(readFile("MossBell.Cfg"), own);
  EXPECT_EQ(readFile("DONOT.INC"), "\r\n");

  support::ProgramResult forced = install({"--force", "--frame-colour", "12"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(forced.out, "wrote MossBell.Cfg\nwrote DONOT.INC\nkept MOSSBELL.DAT\n");
  EXPECT_EQ(readFile("MossBell.Cfg"),
            "12\r\n2\r\n3\r\n4\r\n5\r\n6\r\nNight Owl\r\nUSER.BBS\r\nNEWS\r\n");
  EXPECT_EQ(readFile("MOSSBELL.DAT"), support::oldHistory());
}

// The preview draws from the board as it is and leaves it so; a terminal
// too narrow for the frame is told, with status 1.
TEST_F(InstallerProgram, PreviewDrawsTheBoardAndWritesNothing) {
  support::BoardContents board;
  board.history = support::oldHistory();
  support::writeBoard(board);
  support::ProgramResult shown = install({"--preview"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.err, "");
  const std::string frame = "\x1b[0m\x1b[1m\x1b[34m",
                    top = frame + std::string(10, ' ') + "\xE2\x95\x94";
  EXPECT_EQ(shown.out.substr(0, top.size()), top);
  EXPECT_NE(shown.out.find("\xE2\x95\x91    \x1b[0m\x1b[1m\x1b[36mEarlier 0"), std::string::npos);
  EXPECT_EQ(shown.out.substr(shown.out.size() - 23), "Made with MossBell\x1b[0m\n");
  EXPECT_EQ(readFile("MOSSBELL.DAT"), support::oldHistory());
  EXPECT_FALSE(support::fileExists("LAST.ans"));
  EXPECT_FALSE(support::fileExists("MOSSBELL.LCK"));

  support::Launch narrow = mossbell();
  narrow.program = MOSSBELL_INSTALL_BINARY;
  narrow.args = {"--preview"};
  narrow.terminal = support::TerminalSize{25, 60};
  narrow.out = support::Stream::terminal();
  support::ProgramResult refused = support::run(narrow);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "mossbell-install: --preview: the bulletin needs 67 columns; the terminal has 60\n");
}

// NO_COLOR and TERM=dumb get the drawing as plain text: not one escape
// sequence, and the last line ended.
TEST_F(InstallerProgram, PreviewWithoutColourIsPlainText) {
  support::writeBoard({.history = support::oldHistory()});
  for (const auto& setting :
       std::vector<std::pair<std::string, std::string>>{{"NO_COLOR", "1"}, {"TERM", "dumb"}}) {
    support::ProgramResult shown = install({"--preview"}, "C.UTF-8", {setting});
    EXPECT_EQ(shown.status, 0) << setting.first;
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << setting.first << ": " << shown.out;
    EXPECT_TRUE(shown.out.ends_with("Made with MossBell\n")) << setting.first;
    EXPECT_NE(shown.out.find("Earlier 0"), std::string::npos) << setting.first;
  }
  // An empty NO_COLOR asks for nothing.
  support::ProgramResult coloured = install({"--preview"}, "C.UTF-8", {{"NO_COLOR", ""}});
  EXPECT_NE(coloured.out.find('\x1b'), std::string::npos);
}

// A control byte in a path that --check names reaches the terminal as its
// glyph (ESC as U+2190), never as a command; the finding keeps its form.
TEST_F(InstallerProgram, CheckDrawsControlBytesOfAPathAsGlyphs) {
  support::writeBoard();
  writeFile("MossBell.Cfg", support::configuration("My Board", "no\x1b[2Jdir/USER.BBS", "LAST"));
  support::ProgramResult checked = install({"--check"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(checked.out.find('\x1b'), std::string::npos) << checked.out;
  EXPECT_TRUE(
      checked.out.starts_with("MossBell.Cfg:8: problem: the caller record's directory "
                              "no\xE2\x86\x90[2Jdir does not exist;"))
      << checked.out;
}

// The lines of `text` that hold "problem:", in order.
std::vector<std::string> problemLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.find(": problem: ") != std::string::npos) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// `path` in single quotes for a POSIX shell.
std::string quoted(const std::string& path) {
  std::string text = "'";
  for (char c : path) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

// --check run from another directory, on a board whose path holds a space
// and a quote, names the board by its full path in every fix, quoted for
// the shell; each fix, pasted into a shell in yet another directory, ends
// its problem.
TEST_F(InstallerProgram, FixesWorkWhenPastedFromAnyDirectory) {
  const std::string board = dir_.path() + "/My B'BS";
  std::filesystem::create_directory(board);
  std::filesystem::create_directory(dir_.path() + "/elsewhere");
  std::filesystem::create_directory(dir_.path() + "/third");
  const std::string full = std::filesystem::canonical(board).string();
  writeFile(board + "/MossBell.Cfg",
            support::configuration("My Board", "USER.BBS", "misc dir/LAST"));
  writeFile(board + "/USER.BBS", support::callerRecord("JOHN DOE"));
  writeFile(board + "/DONOT.INC", "\xEF\xBB\xBFSYSOP\r\n");
  std::string history = support::oldHistory();
  for (std::size_t at = history.find("\r\n"); at != std::string::npos; at = history.find("\r\n")) {
    history.erase(at, 1);
  }
  writeFile(board + "/MOSSBELL.DAT", history);

  const std::vector<std::string> fixes = {
      "mkdir -p " + quoted(full + "/misc dir"),
      "sed -i '1s/^\\xEF\\xBB\\xBF//' " + quoted(full + "/DONOT.INC"),
      "sed -i 's/\\r*$/\\r/' " + quoted(full + "/MOSSBELL.DAT")};
  support::Launch check = mossbell();
  check.program = MOSSBELL_INSTALL_BINARY;
  check.directory = dir_.path() + "/elsewhere";
  check.args = {"--check", "--dir", "../My B'BS"};
  support::ProgramResult before = support::run(check);
  EXPECT_EQ(before.status, 1);
  EXPECT_EQ(problemLines(before.out),
            (std::vector<std::string>{
                "MossBell.Cfg:9: problem: the bulletin's directory misc dir does not exist; every "
                "run adds the caller to the history, then ends with \"No Data File Found.\" and "
                "writes no bulletin (or correct the base); fix: " +
                    fixes[0],
                "DONOT.INC:1: problem: the file begins with a UTF-8 byte-order mark (EF BB BF), "
                "which the run takes as part of the first name, \"SYSOP\", so that name never "
                "matches a caller (on the board it reads \"\xE2\x88\xA9\xE2\x95\x97\xE2\x94"
                "\x90SYSOP\"); fix: " +
                    fixes[1],
                "MOSSBELL.DAT:1: problem: ends in LF alone; the run reads CR LF line ends only, "
                "so it finds 1 of the fifteen lines and ends with \"No Data File Found.\"; giving "
                "each line CR LF keeps its callers; fix: " +
                    fixes[2]}))
      << before.out;

  for (const std::string& fix : fixes) {
    support::Launch shell;
    shell.program = "/bin/sh";
    shell.args = {"-c", fix};
    shell.directory = dir_.path() + "/third";
    support::ProgramResult pasted = support::run(shell);
    EXPECT_EQ(pasted.status, 0) << fix << ": " << pasted.err;
  }
  EXPECT_EQ(readFile(board + "/DONOT.INC"), "SYSOP\r\n");
  EXPECT_EQ(readFile(board + "/MOSSBELL.DAT"), support::oldHistory());
  support::ProgramResult after = support::run(check);
  EXPECT_EQ(problemLines(after.out), std::vector<std::string>{}) << after.out;
  EXPECT_EQ(after.status, 0) << after.out;
}

}  // namespace
}  // namespace mossbell
