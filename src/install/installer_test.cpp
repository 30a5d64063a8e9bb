/*
 * Drives runInstaller from its argument list to its exit status and compares the printed text and
 * the bytes of the board's files with literal expectations. The files are real ones in a directory
 * that is also the current one, so bare names reach the board, while the terminal, the process
 * runner and the account answers are test doubles. The pattern is to lay out a board, run the
 * installer, then read back the terminal's record and the files; tables of cases repeat it for
 * repairs, overlong lists, code pages and line widths. Output is often compared whole, so a
 * changed wording or line break in the installer must be changed here too.
 */
#include "install/installer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "install/current_board.h"
#include "install/line_width.h"
#include "platform/platform.h"
#include "support/board_test.h"
#include "support/fake_platform.h"
#include "support/own_account.h"

namespace mossbell::install {
namespace {

using support::readFile;
using support::writeFile;

// A board whose every item differs from the installer's defaults.
const std::string ownConfiguration =
    "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n  Odd Title\r\nUSER.BBS\r\nNEWS\r\n";
// The space after Guest is deliberate: names are compared exactly, so a rewrite that trimmed the
// list would fail the comparisons with this string.
const std::string ownNames = "SYSOP\r\nGuest \r\n";
// Has to differ from support::emptyHistory(), or a kept history could not be told from a freshly
// started one.
const std::string ownHistory = support::oldHistory();

// Holds a terminal that is not interactive, for runs that take everything from their arguments.
// Tests that need typed answers, a width or UTF-8 build their own terminal and call runInstaller
// directly.
class InstallerTest : public support::BoardTest {
 protected:
  // Nothing is laid out unless a test calls this first; without it the installer starts in an
  // empty directory and uses its defaults.
  void writeOwnBoard() {
    writeFile("MossBell.Cfg", ownConfiguration);
    writeFile("DONOT.INC", ownNames);
    writeFile("MOSSBELL.DAT", ownHistory);
  }
  // Runs with the fixture's own terminal, so the text to check is in terminal_.out and
  // terminal_.err.
  int install(std::vector<std::string> args) {
    return runInstaller(args, files_, *inspection_, terminal_, processes_, accounts_);
  }
  // The arguments are whether input is a terminal, the width in columns and whether the locale is
  // UTF-8. With width 0 the notes and refusals expected below are still broken into lines.
  support::RecordingTerminal terminal_{false, 0, false};
  support::RecordingProcessRunner processes_;
  support::OwnAccount accounts_;
};

// A repair in an existing board: what each invocation writes and keeps,
// from the board's own values.
struct RepairCase {
  std::string name;
  std::vector<std::string> missing;  // files removed from the own board first
  std::vector<std::string> args;
  // The tables write the status as a number: 0 is exitDone and 1 is exitRefused.
  int status;
  // Compared whole, so the order of the lines counts, and an empty string demands that nothing was
  // printed there.
  std::string out;
  std::string err;
  std::string configuration;  // the files afterwards
  std::string names;
  std::string history;
  // GoogleTest finds this overload by argument-dependent lookup and prints the case's name in a
  // failure, where it would otherwise dump the bytes of the struct.
  friend void PrintTo(const RepairCase& c, std::ostream* out) { *out << c.name; }
};

// Takes WithParamInterface and not TestWithParam, because the fixture already derives from
// ::testing::Test and TestWithParam would add a second copy of that base.
class InstallerRepairTest : public InstallerTest,
                            public ::testing::WithParamInterface<RepairCase> {};

// All three files are compared after each run, also the ones a case does not mention, so a refusal
// that had already written something would fail.
TEST_P(InstallerRepairTest, KeepsTheBoardsValues) {
  const RepairCase& c = GetParam();
  writeOwnBoard();
  // Removed after the whole board is written, so the files left over still hold the board's own
  // values and not defaults.
  for (const std::string& name : c.missing) std::filesystem::remove(name);
  EXPECT_EQ(install(c.args), c.status);
  EXPECT_EQ(terminal_.out, c.out);
  EXPECT_EQ(terminal_.err, c.err);
  EXPECT_EQ(readFile("MossBell.Cfg"), c.configuration);
  EXPECT_EQ(readFile("DONOT.INC"), c.names);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), c.history);
}

const std::string defaults =
    "9\r\n15\r\n14\r\n11\r\n10\r\n12\r\nLatest Callers\r\nLASTCALL.BBS\r\n"
    "CALLERS\r\n";

// Without --force a value counts as a change only if it differs: the right colour given as 6 is
// already 6, so that refusal names just the middle colour and the title. With --force the
// configuration and the names are rewritten even when nothing in them changes, but the history is
// replaced only when --reset-history is given too. An empty exclusion list is one empty line,
// "\r\n". Swapping the order of the same two names drops none, so only the note on the trailing
// space appears.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerRepairTest,
    ::testing::Values(
        RepairCase{"MissingExclusionListCreated",
                   {"DONOT.INC"},
                   {"--batch"},
                   0,
                   "kept MossBell.Cfg\nwrote DONOT.INC\nkept MOSSBELL.DAT\n",
                   "",
                   ownConfiguration,
                   "\r\n",
                   ownHistory},
        RepairCase{"MissingConfigurationTakesTheItemsGiven",
                   {"MossBell.Cfg"},
                   {"--batch", "--title", "New"},
                   0,
                   "wrote MossBell.Cfg\nkept DONOT.INC\nkept MOSSBELL.DAT\n",
                   "",
                   "9\r\n15\r\n14\r\n11\r\n10\r\n12\r\nNew\r\nLASTCALL.BBS\r\nCALLERS\r\n",
                   ownNames,
                   ownHistory},
        RepairCase{"MissingHistoryCreated",
                   {"MOSSBELL.DAT"},
                   {"--batch"},
                   0,
                   "kept MossBell.Cfg\nkept DONOT.INC\nwrote MOSSBELL.DAT\n",
                   "",
                   ownConfiguration,
                   ownNames,
                   support::emptyHistory()},
        RepairCase{"SameValuesGivenAgainAreNoChange",
                   {"DONOT.INC"},
                   {"--title", "  Odd Title", "--frame-colour", "1", "--bulletin-base", "NEWS"},
                   0,
                   "kept MossBell.Cfg\nwrote DONOT.INC\nkept MOSSBELL.DAT\n",
                   "",
                   ownConfiguration,
                   "\r\n",
                   ownHistory},
        RepairCase{"ChangeWithoutForceRefused",
                   {},
                   {"--title", "New", "--right-colour", "6", "--middle-colour", "7"},
                   1,
                   "",
                   "mossbell-install: MossBell.Cfg already exists; use --force to change the "
                   "middle\n  colour, the title (every other item keeps its value)\n",
                   ownConfiguration,
                   ownNames,
                   ownHistory},
        RepairCase{"OtherNamesWithoutForceRefused",
                   {},
                   {"--exclude", "SYSOP"},
                   1,
                   "",
                   "mossbell-install: DONOT.INC already exists; use --force to replace its names\n"
                   "  with the ones given\n",
                   ownConfiguration,
                   ownNames,
                   ownHistory},
        RepairCase{"ResetWithoutForceRefused",
                   {},
                   {"--reset-history"},
                   1,
                   "",
                   "mossbell-install: MOSSBELL.DAT already exists; use --force with "
                   "--reset-history\n  to start a fresh one\n",
                   ownConfiguration,
                   ownNames,
                   ownHistory},
        RepairCase{"ForceReplacesOnlyTheItemsGiven",
                   {},
                   {"--force", "--title", "New", "--name-colour", "14"},
                   0,
                   "wrote MossBell.Cfg\nwrote DONOT.INC\nkept MOSSBELL.DAT\n",
                   "",
                   "1\r\n2\r\n3\r\n14\r\n5\r\n6\r\nNew\r\nUSER.BBS\r\nNEWS\r\n",
                   ownNames,
                   ownHistory},
        RepairCase{
            "ForcedNamesMakeTheWholeList",
            {},
            {"--force", "--exclude", "Ada", "--exclude", "Tom"},
            0,
            "note: --exclude gives the whole list; dropped from DONOT.INC: \"SYSOP\", \"Guest \"\n"
            "wrote MossBell.Cfg\nwrote DONOT.INC\nkept MOSSBELL.DAT\n",
            "",
            ownConfiguration,
            "Ada\r\nTom\r\n",
            ownHistory},
        RepairCase{"ForcedNameKeptIsNotNamedAsDropped",
                   {},
                   {"--force", "--exclude", "SYSOP"},
                   0,
                   "note: --exclude gives the whole list; dropped from DONOT.INC: \"Guest \"\n"
                   "wrote MossBell.Cfg\nwrote DONOT.INC\nkept MOSSBELL.DAT\n",
                   "",
                   ownConfiguration,
                   "SYSOP\r\n",
                   ownHistory},
        RepairCase{"ForcedSameNamesDropNone",
                   {},
                   {"--force", "--exclude", "Guest ", "--exclude", "SYSOP"},
                   0,
                   "note: the excluded name \"Guest \" ends in 1 space; names are compared "
                   "exactly,\n  so it excludes only a caller whose record has them too\n"
                   "wrote MossBell.Cfg\nwrote DONOT.INC\nkept MOSSBELL.DAT\n",
                   "",
                   ownConfiguration,
                   "Guest \r\nSYSOP\r\n",
                   ownHistory},
        RepairCase{"ForcedResetStartsAFreshHistory",
                   {},
                   {"--force", "--reset-history"},
                   0,
                   "wrote MossBell.Cfg\nwrote DONOT.INC\nwrote MOSSBELL.DAT\n",
                   "",
                   ownConfiguration,
                   ownNames,
                   support::emptyHistory()}),
    support::CaseName());

// A bulletin base in a directory that does not exist is refused, in the
// words --check uses for it, and nothing is written.
TEST_F(InstallerTest, BulletinBaseInAMissingDirectoryRefused) {
  writeOwnBoard();
  // The suggested command depends on the shell: single quotes and -p for a POSIX shell, double
  // quotes and a backslash for Windows. It holds the board's full path although the base was given
  // relative to it.
  std::string mkdir = platform::systemConventions().posixShell
                          ? "mkdir -p '" + dir_.path() + "/misc'"
                          : "mkdir \"" + dir_.path() + "\\misc\"";
  // --force is given so that the existing configuration is not the reason for the refusal; the
  // missing directory is the only obstacle left.
  EXPECT_EQ(install({"--force", "--bulletin-base", "misc/NEWS"}), exitRefused);
  EXPECT_EQ(terminal_.out, "");
  // The test directory's path varies in length, and with it the places where lines break, so the
  // expected text goes through wrapped() where other tests spell the breaks out.
  EXPECT_EQ(terminal_.err,
            wrapped("mossbell-install: refused: the bulletin's directory misc does not exist; "
                    "every run adds the caller to the history, then ends with \"No Data File "
                    "Found.\" and writes no bulletin (or correct the base); fix: " +
                    mkdir + "\n"));
  EXPECT_EQ(readFile("MossBell.Cfg"), ownConfiguration);
  // With the directory in place the same arguments succeed, which ties the refusal above to the
  // directory and not to the form of the base.
  std::filesystem::create_directory("misc");
  EXPECT_EQ(install({"--force", "--bulletin-base", "misc/NEWS"}), exitDone);
  EXPECT_EQ(readFile("MossBell.Cfg"),
            "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n  Odd Title\r\nUSER.BBS\r\nmisc/NEWS\r\n");
}

// A base as long as the longest line a run reads is refused for its
// length, as every base longer than a command line takes.
TEST_F(InstallerTest, BaseOfTheLongestLineRefused) {
  // At 32766 characters the base is far beyond the 111 allowed. The refusal gives its length and
  // not the base itself, which keeps the message to two lines.
  EXPECT_EQ(install({"--batch", "--bulletin-base", std::string(32766, 'b')}), exitRefused);
  EXPECT_EQ(terminal_.err,
            "mossbell-install: refused: the bulletin base is 32766 characters; at most 111\n"
            "  fit the converter's command line\n");
  // The directory started empty, so a configuration found here would mean the refusal came after
  // writing had begun.
  EXPECT_FALSE(std::filesystem::exists("MossBell.Cfg"));
}

// A configuration a run cannot read (LF-only lines) gives no values: with
// --force the items not given take the defaults, and it says so.
TEST_F(InstallerTest, ForceOverAnUnreadableConfigurationTakesTheDefaults) {
  writeOwnBoard();
  // Apart from the line ends this is a complete set of nine items, with values that differ from
  // the defaults. Had any of them been taken over, the comparison at the end would show it, for
  // instance 1 in place of 9 on the first line.
  writeFile("MossBell.Cfg", "1\n2\n3\n4\n5\n6\nTitle\nUSER.BBS\nNEWS\n");
  EXPECT_EQ(install({"--force", "--title", "Fixed"}), exitDone);
  EXPECT_EQ(terminal_.out,
            "note: mossbell cannot read MossBell.Cfg; items not given take the defaults\n"
            "wrote MossBell.Cfg\nwrote DONOT.INC\nkept MOSSBELL.DAT\n");
  // Eight items are defaults and the title is the one given; neither "Title" nor the colours 1 to
  // 6 of the old file survive.
  EXPECT_EQ(readFile("MossBell.Cfg"),
            "9\r\n15\r\n14\r\n11\r\n10\r\n12\r\nFixed\r\nLASTCALL.BBS\r\nCALLERS\r\n");
}

// An exclusion list longer than the installer holds is replaced only by
// names given: --force that would write its names back is refused before
// anything is asked or written, and without --force the list is kept.
struct LongListCase {
  std::string name;
  std::vector<std::string> args;
  bool terminal;  // standard input is a terminal
  int status;
  std::string out;
  std::string err;
  bool listKept;  // otherwise it holds the one name "Ada"
  friend void PrintTo(const LongListCase& c, std::ostream* out) { *out << c.name; }
};

// Lays out the own board like the repair cases, then puts an overlong exclusion list in place of
// its names.
class InstallerLongListTest : public InstallerTest,
                              public ::testing::WithParamInterface<LongListCase> {};

TEST_P(InstallerLongListTest, IsReplacedOnlyByNamesGiven) {
  const LongListCase& c = GetParam();
  writeOwnBoard();
  std::string list;
  // The loop runs up to and including maxHeldNames, so the list is one name too long. With the
  // 10000 of the message below that is N0 to N10000, 10001 names in about 69 KB: the count is
  // exceeded, not the limit of 1 MiB.
  for (std::size_t i = 0; i <= maxHeldNames; ++i) list += "N" + std::to_string(i) + "\r\n";
  writeFile("DONOT.INC", list);
  support::RecordingTerminal terminal(c.terminal, 80, false);
  // Answers are at hand although the interactive case must not use them: a question asked too
  // early would show up in terminal.out, which that case expects to be empty.
  terminal.input = std::vector<std::string>(12, "");
  EXPECT_EQ(runInstaller(c.args, files_, *inspection_, terminal, processes_, accounts_), c.status);
  EXPECT_EQ(terminal.out, c.out);
  EXPECT_EQ(terminal.err, c.err);
  // The whole list is compared, so a list cut down to the names the installer could hold would
  // fail as well.
  EXPECT_EQ(readFile("DONOT.INC"), c.listKept ? list : "Ada\r\n");
  // Holds for all the cases, also where the configuration is rewritten, because none of them gives
  // an item for it.
  EXPECT_EQ(readFile("MossBell.Cfg"), ownConfiguration);
}

const std::string listNotHeld =
    "mossbell-install: DONOT.INC holds more names than the installer keeps (10000,\n"
    "  or 1 MiB in all); give the whole list with --force --exclude, or edit the\n"
    "  file itself; nothing was written\n";

// The list's length matters only where its names would have to be written back. Without --force it
// is kept like any other, and --exclude alone gets the ordinary refusal for an existing file. When
// --force --exclude replaces the list, the note speaks of "all its names" because the installer
// does not hold them to list them one by one.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerLongListTest,
    ::testing::Values(
        LongListCase{"ForceRefused", {"--force"}, false, 1, "", listNotHeld, true},
        LongListCase{
            "InteractiveForceRefusedBeforeAsking", {"--force"}, true, 1, "", listNotHeld, true},
        LongListCase{"ForcedNamesReplaceIt",
                     {"--force", "--exclude", "Ada"},
                     false,
                     0,
                     "note: --exclude gives the whole list; dropped from DONOT.INC: all its "
                     "names,\n  more than the installer holds\n"
                     "wrote MossBell.Cfg\nwrote DONOT.INC\nkept MOSSBELL.DAT\n",
                     "",
                     false},
        LongListCase{"KeptWithoutForce",
                     {"--batch"},
                     false,
                     0,
                     "kept MossBell.Cfg\nkept DONOT.INC\nkept MOSSBELL.DAT\n",
                     "",
                     true},
        LongListCase{"NamesWithoutForceRefused",
                     {"--exclude", "Ada"},
                     false,
                     1,
                     "",
                     "mossbell-install: DONOT.INC already exists; use --force to replace its "
                     "names\n  with the ones given\n",
                     true}),
    support::CaseName());

// On a UTF-8 terminal the title and names given are written in code page
// 437, and the 55 bytes are counted there; elsewhere bytes are kept.
struct CodePageCase {
  std::string name;
  // Handed to the terminal as its third argument; it decides whether the bytes of the arguments
  // are converted or kept.
  bool utf8;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
  std::string titleLine;  // line 7 of MossBell.Cfg; empty: no file written
  std::string names;
  friend void PrintTo(const CodePageCase& c, std::ostream* out) { *out << c.name; }
};

class InstallerCodePageTest : public InstallerTest,
                              public ::testing::WithParamInterface<CodePageCase> {};

// std::string's own repeat constructor takes a single char, while an accented letter in UTF-8 is
// two bytes: 28 times "\xC3\xA9" gives 56 bytes.
std::string repeated(const std::string& piece, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += piece;
  return all;
}

// Starts in an empty directory, so in the configuration compared below the items other than the
// title are the defaults.
TEST_P(InstallerCodePageTest, ConvertsWhatItIsGiven) {
  const CodePageCase& c = GetParam();
  support::RecordingTerminal terminal(false, 0, c.utf8);
  EXPECT_EQ(runInstaller(c.args, files_, *inspection_, terminal, processes_, accounts_), c.status);
  EXPECT_EQ(terminal.out, c.out);
  EXPECT_EQ(terminal.err, c.err);
  // A case without a title line is a refusal: there is no configuration to read, and its names
  // field is not looked at.
  if (c.titleLine.empty()) {
    EXPECT_FALSE(support::fileExists("MossBell.Cfg"));
    return;
  }
  EXPECT_EQ(readFile("MossBell.Cfg"), "9\r\n15\r\n14\r\n11\r\n10\r\n12\r\n" + c.titleLine +
                                          "\r\nLASTCALL.BBS\r\nCALLERS\r\n");
  EXPECT_EQ(readFile("DONOT.INC"), c.names);
}

// Printed when all three files are new, as in an empty directory.
const std::string wrote = "wrote MossBell.Cfg\nwrote DONOT.INC\nwrote MOSSBELL.DAT\n";

// Some literals are split because a hex escape takes in all the hex digits that follow: "\x91"
// directly before "and" would swallow the a. Two cases mark the limit of 55: 55 accented letters
// are 110 bytes in UTF-8 but 55 in code page 437, which fits, while 28 of them kept as bytes are
// 56, one too many. The case without glyphs expects both refusals from one run, so the checks must
// go on after the first problem.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerCodePageTest,
    ::testing::Values(
        CodePageCase{"Utf8Converted",
                     true,
                     {"--title",
                      "Caf\xC3\xA9 \xC3\x91"
                      "and\xC3\xBA BBS",
                      "--exclude",
                      "J\xC3\xBCrgen \xC3\x91\xC3\xBA\xC3\xB1"
                      "ez"},
                     0,
                     wrote,
                     "",
                     "Caf\x82 \xA5"
                     "and\xA3 BBS",
                     "J\x81rgen \xA5\xA3\xA4"
                     "ez\r\n"},
        CodePageCase{"OtherLocaleKeepsBytes",
                     false,
                     {"--title", "Caf\xC3\xA9", "--exclude", "J\xC3\xBCrgen"},
                     0,
                     wrote,
                     "",
                     "Caf\xC3\xA9",
                     "J\xC3\xBCrgen\r\n"},
        CodePageCase{"Utf8Title55CharactersFits",
                     true,
                     {"--title", repeated("\xC3\xA9", 55)},
                     0,
                     wrote,
                     "",
                     std::string(55, '\x82'),
                     "\r\n"},
        CodePageCase{"BytesCountedWithoutUtf8",
                     false,
                     {"--title", repeated("\xC3\xA9", 28)},
                     1,
                     "",
                     "mossbell-install: refused: the title is 56 bytes; the box shows at most 55\n",
                     "",
                     ""},
        CodePageCase{"CharacterWithoutGlyphRefused",
                     true,
                     {"--title", "Price \xE2\x82\xAC", "--exclude", "\xE2\x9C\x93"},
                     1,
                     "",
                     "mossbell-install: refused: the title holds \"\xE2\x82\xAC\" (U+20AC), a "
                     "character code page\n  437 has no glyph for, so the bulletin cannot show "
                     "it\nmossbell-install: refused: the excluded name \"\xE2\x9C\x93\" holds "
                     "\"\xE2\x9C\x93\" (U+2713), a\n  character code page 437 has no glyph for, "
                     "so the bulletin cannot show it\n",
                     "",
                     ""},
        CodePageCase{"TrailingSpacesNoted",
                     true,
                     {"--exclude", "Bob  "},
                     0,
                     "note: the excluded name \"Bob  \" ends in 2 spaces; names are compared "
                     "exactly,\n  so it excludes only a caller whose record has them too\n" +
                         wrote,
                     "",
                     "Latest Callers",
                     "Bob  \r\n"}),
    support::CaseName());

// The lines the installer ends with for the board at `board` (a full
// path): how to check it, and the after-call event's lines, for a POSIX
// shell or a Windows batch file, every path quoted. The programs are named
// alone: the tests' own directory holds no mossbell.
std::string nextSteps(const std::string& board) {
  // Asks the same platform setting as the mkdir advice above, so the expected text follows the
  // system the tests run on.
  if (platform::systemConventions().posixShell) {
    // In the shell "a && b || c" runs c when either a or b fails, so a failed cd is logged as well
    // as a failed mossbell. Inside the double quotes $? still expands, to the status of whichever
    // failed.
    return "Next: check the board with\n  mossbell-install --dir '" + board +
           "' --check\nthen call mossbell from the board's after-call event:\n  cd '" + board +
           "' && mossbell || logger \"mossbell failed: $?\"\n"
           "(with ansi2mec and mecca on the event's PATH, in a directory that only\n"
           "root or the board's account may write)\n";
  }
  // "cd /d" changes the drive as well as the directory, and "if errorlevel 1" holds for any status
  // of 1 or more.
  return "Next: check the board with\n  mossbell-install.exe --dir \"" + board +
         "\" --check\nthen call mossbell from the board's after-call event:\n  cd /d \"" + board +
         "\"\n  mossbell.exe\n  if errorlevel 1 echo mossbell failed >> \"" + board +
         "\\EVENTS.LOG\"\n";
}

// Interactive in an existing board without --force: it says what it will
// write, asks only for the missing file's items, and ends with the next steps.
TEST_F(InstallerTest, InteractiveRepairAsksOnlyForWhatIsMissing) {
  writeOwnBoard();
  std::filesystem::remove("DONOT.INC");
  support::RecordingTerminal terminal(true, 80, false);
  // One name, then the empty line that ends the list; a question about anything else would take
  // these answers away from the names.
  terminal.input = {"SYSOP", ""};
  EXPECT_EQ(
      runInstaller({"--dir", dir_.path()}, files_, *inspection_, terminal, processes_, accounts_),
      exitDone);
  EXPECT_EQ(terminal.err, "");
  // The recording holds no echo of the answers, so the two prompts stand side by side: the first
  // was answered with SYSOP, the second with the empty line.
  EXPECT_EQ(terminal.out,
            "Setting up the board in " + dir_.path() +
                ":\n"
                "  MossBell.Cfg exists and will be kept (--force to change it)\n"
                "  DONOT.INC is missing and will be created\n"
                "  MOSSBELL.DAT exists and will be kept\n"
                "Names never to show, one per line, exactly as the caller record holds them\n"
                "(letter case and trailing spaces count); an empty line ends the list.\n"
                "Excluded name: Excluded name: "
                "kept MossBell.Cfg\nwrote DONOT.INC\nkept MOSSBELL.DAT\n" +
                nextSteps(dir_.path()));
  EXPECT_EQ(readFile("MossBell.Cfg"), ownConfiguration);
  EXPECT_EQ(readFile("DONOT.INC"), "SYSOP\r\n");
}

// Interactive with --force: the board's values are the defaults, so empty
// answers throughout write the same values back.
TEST_F(InstallerTest, InteractiveForceOffersTheCurrentValues) {
  writeOwnBoard();
  support::RecordingTerminal terminal(true, 80, false);
  // Nine of these go to the items of the configuration (six colours, the title, the caller record
  // file and the bulletin base), which leaves two for what is asked about the names.
  terminal.input = std::vector<std::string>(11, "");
  EXPECT_EQ(runInstaller({"--force"}, files_, *inspection_, terminal, processes_, accounts_),
            exitDone);
  // Searches for samples and does not compare the whole output. Each prompt must show the board's
  // value in brackets, with the title's leading spaces intact. The closing lines must name the
  // full path although no --dir was given.
  for (const std::string& text : std::vector<std::string>{
           "Colour of the frame [1 blue]: ",
           "Colour of the right column (bytes 153-157) [6 brown]: ", "Title [  Odd Title]: ",
           "Caller record file [USER.BBS]: ", "Bulletin path and base name [NEWS]: ",
           "Names never to show now: \"SYSOP\" \"Guest \"\n", nextSteps(dir_.path())}) {
    EXPECT_NE(terminal.out.find(text), std::string::npos) << text;
  }
  // Byte for byte the same: an empty answer means the value in brackets, not an empty value, and
  // the spaces in "  Odd Title" and "Guest " survive being offered and written back.
  EXPECT_EQ(readFile("MossBell.Cfg"), ownConfiguration);
  EXPECT_EQ(readFile("DONOT.INC"), ownNames);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), ownHistory);
}

// No answers are prepared, since an interactive run has nothing to ask when all three files exist
// and --force is absent.
TEST_F(InstallerTest, InteractiveOnACompleteBoardAsksNothing) {
  writeOwnBoard();
  support::RecordingTerminal terminal(true, 80, false);
  EXPECT_EQ(runInstaller({}, files_, *inspection_, terminal, processes_, accounts_), exitDone);
  // The closing lines must follow the three kept lines directly.
  EXPECT_NE(terminal.out.find("kept MossBell.Cfg\nkept DONOT.INC\nkept MOSSBELL.DAT\nNext: "),
            std::string::npos)
      << terminal.out;
  EXPECT_EQ(terminal.out.find("Colour"), std::string::npos);
}

// One invocation of the installer for the walk over its texts: the board
// it starts on, the arguments and the typed answers.
struct TextsCase {
  std::string name;
  bool ownBoard;  // the own board, else an empty directory
  std::vector<std::string> args;
  // Having at least one answer is what makes the run interactive, so a case that wants questions
  // must list some, even if they are empty strings.
  std::vector<std::string> input;  // typed answers; none: not a terminal
  // Last and with a default, so that a case may leave it off; the preview on a narrow terminal
  // sets 40.
  int width = 80;
  friend void PrintTo(const TextsCase& c, std::ostream* out) { *out << c.name; }
};

// The cases choose their own starting board, so the fixture lays out none by itself.
class InstallerTexts : public InstallerTest, public ::testing::WithParamInterface<TextsCase> {};

// Every line the installer prints (its usage, questions, refusals, notes and
// closing lines, every problem a value can have) takes at most 79 columns,
// so that an 80-column console never breaks one. The board directory's own
// path, which is the sysop's, is measured as "/srv/bbs".
TEST_P(InstallerTexts, EveryLineFitsSeventyNineColumns) {
  const TextsCase& c = GetParam();
  if (c.ownBoard) writeOwnBoard();
  // UTF-8 is on for all the cases, so an argument or answer such as U+2713 goes through the code
  // page check and its refusal is measured too.
  support::RecordingTerminal terminal(!c.input.empty(), c.width, true);
  terminal.input = c.input;
  // The exit status is not compared, because the table mixes runs that succeed with runs that are
  // refused.
  runInstaller(c.args, files_, *inspection_, terminal, processes_, accounts_);
  // The added line end keeps the last line of standard output from running into the first of
  // standard error. It is also why a run that printed nothing yields "\n" and not an empty string.
  std::string printed = terminal.out + "\n" + terminal.err;
  EXPECT_NE(printed, "\n") << "nothing printed";
  // The search can start from the beginning after each replacement and still come to an end,
  // because "/srv/bbs" does not contain the test directory's path.
  for (std::size_t at = printed.find(dir_.path()); at != std::string::npos;
       at = printed.find(dir_.path())) {
    printed.replace(at, dir_.path().size(), "/srv/bbs");
  }
  // Answers are not echoed: each question's line ends where the next begins.
  for (const std::string& question : {std::string("]: "), std::string("name: ")}) {
    // The trailing space of a prompt becomes a line end: "Excluded name: Excluded name: " turns
    // into two lines of 14 columns. The replaced text no longer matches the question, so searching
    // again from the same position moves on to the next one.
    for (std::size_t at = printed.find(question); at != std::string::npos;
         at = printed.find(question, at)) {
      printed.replace(at, question.size(), question.substr(0, question.size() - 1) + "\n");
    }
  }
  std::size_t start = 0;
  while (start < printed.size()) {
    // When no line end is left, find gives npos, the largest value there is, so min picks the end
    // of the text. The start then lies past the end and the loop stops after this last line.
    std::size_t end = std::min(printed.find('\n', start), printed.size());
    std::string line = printed.substr(start, end - start);
    // Measured with columnsOf and not by size, since the text can hold characters of several
    // bytes, such as the three of U+2713.
    EXPECT_LE(columnsOf(line), lineColumns) << line;
    start = end + 1;
  }
}

// Five over the 55 the box shows. The interactive case types it twice, followed once by "n" and
// once by "y", so the texts after both answers are measured.
const std::string tooLongTitle(60, 'T');

// Several refused values lie just past their limit: colour 16, a title of 56 and a base of 112.
// Typed answers meet the questions by order alone, so a question added to the installer shifts all
// the answers after it. The names become parts of test names, so they must be unique here and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerTexts,
    ::testing::Values(
        TextsCase{"Usage", false, {"--help"}, {}},
        TextsCase{"UnknownOption", false, {"--colour"}, {}},
        TextsCase{"OptionsThatConflict", false, {"--check", "--preview"}, {}},
        TextsCase{"MissingDirectory", false, {"--dir", "nowhere/at/all"}, {}},
        TextsCase{"EveryValueRefused",
                  false,
                  {"--batch", "--frame-colour", "16", "--title", std::string(56, 't'),
                   "--caller-record", "", "--bulletin-base", std::string(112, 'b'), "--exclude",
                   "A\nB", "--exclude", "\xE2\x9C\x93"},
                  {}},
        TextsCase{"BaseTheInterpreterWouldChange", false, {"--bulletin-base", "a%b\"c"}, {}},
        TextsCase{"BaseInAMissingDirectory", false, {"--bulletin-base", "misc/NEWS"}, {}},
        TextsCase{"BaseBeginningWithADash", false, {"--bulletin-base", "-n"}, {}},
        TextsCase{"ControlByteInTheTitle", false, {"--title", "My \x1b[5mBoard"}, {}},
        TextsCase{"ChangesWithoutForce",
                  true,
                  {"--title", "New", "--exclude", "Ada", "--reset-history"},
                  {}},
        TextsCase{"ForcedNamesDropOthers", true, {"--force", "--exclude", "Ann Marie  "}, {}},
        TextsCase{"PreviewOnANarrowTerminal", true, {"--preview"}, {}, 40},
        TextsCase{
            "InteractiveWithEveryRefusal", false, {}, {"x",          "99",     "",
                                                       "",           "",       "",
                                                       "",           "",       "Price \xE2\x82\xAC",
                                                       tooLongTitle, "n",      "My \x1b[5mBoard",
                                                       tooLongTitle, "y",      "",
                                                       "",           "-news",  "a%b",
                                                       "",           "SYSOP ", "\xE2\x82\xAC",
                                                       "GUEST",      ""}},
        TextsCase{"InteractiveOnAnExistingBoard",
                  true,
                  {"--force"},
                  {"", "", "", "", "", "", "", "", "", "n", ""}}),
    [](const auto& info) { return info.param.name; });

// A root board that every account may write, as the superuser sees it.
class RootOnAnOpenBoard final : public platform::Accounts {
 public:
  bool runsAsSuperuser() override { return true; }
  // Knows the board directory and reports anything else as not found, so the refusal can rest on
  // the directory alone. Mode 0777 lacks the sticky bit, which would be 01000, and the message of
  // --check says so.
  platform::Status factsOf(std::string_view name, platform::FileFacts& facts) override {
    if (name != ".") return platform::Status::failure(platform::ErrorKind::notFound, "stat", "");
    facts = {0, 0, 0777, 2, true, false};
    return platform::Status::success();
  }
  // Listing every account rules out a missing entry in the account database as the reason for the
  // refusal.
  bool isListed(std::int64_t) override { return true; }
  // ADD_FAILURE marks the test as failed but does not stop it, so a failure status is returned too
  // and the installer is not told that the switch worked.
  platform::Status becomeAccount(std::int64_t) override {
    ADD_FAILURE() << "an account was taken on a board a run refuses";
    return platform::Status::failure(platform::ErrorKind::accessDenied, "switch", "refused");
  }
};

// --check and --preview as root on a board a run as root refuses: --check
// says why first, --preview draws nothing.
TEST_F(InstallerTest, CheckAndPreviewAsRootOnABoardARunRefuses) {
  writeOwnBoard();
  RootOnAnOpenBoard root;
  support::RecordingTerminal terminal(false, 80, false);
  EXPECT_EQ(runInstaller({"--check"}, files_, *inspection_, terminal, processes_, root),
            exitRefused);
  // Only the start is compared, which pins this problem as the first one reported while leaving
  // the later findings open. It is expected on standard output and as one unbroken line.
  EXPECT_TRUE(terminal.out.starts_with(
      ".: problem: a run started as root refuses this board: the board directory is root's, and "
      "every account may write it (mode 0777, no sticky bit)"))
      << terminal.out;
  // A second terminal keeps the texts of the two runs apart. It is interactive and 80 columns
  // wide, so neither a missing terminal nor a narrow one can be the reason that nothing is drawn.
  support::RecordingTerminal preview(true, 80, false);
  EXPECT_EQ(runInstaller({"--preview"}, files_, *inspection_, preview, processes_, root),
            exitRefused);
  EXPECT_EQ(preview.out, "");
  // The refusal leaves the reason to --check, which the first half of this test shows to give it.
  EXPECT_EQ(preview.err,
            "mossbell-install: --preview: a run started as root does not read this board\n"
            "  (mossbell-install --check says why)\n");
}

}  // namespace
}  // namespace mossbell::install
