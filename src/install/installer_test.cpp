#include "install/installer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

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
const std::string ownNames = "SYSOP\r\nGuest \r\n";
const std::string ownHistory = support::oldHistory();

class InstallerTest : public support::BoardTest {
 protected:
  void writeOwnBoard() {
    writeFile("MossBell.Cfg", ownConfiguration);
    writeFile("DONOT.INC", ownNames);
    writeFile("MOSSBELL.DAT", ownHistory);
  }
  int install(std::vector<std::string> args) {
    return runInstaller(args, files_, *inspection_, terminal_, processes_, accounts_);
  }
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
  int status;
  std::string out;
  std::string err;
  std::string configuration;  // the files afterwards
  std::string names;
  std::string history;
  friend void PrintTo(const RepairCase& c, std::ostream* out) { *out << c.name; }
};

class InstallerRepairTest : public InstallerTest,
                            public ::testing::WithParamInterface<RepairCase> {};

TEST_P(InstallerRepairTest, KeepsTheBoardsValues) {
  const RepairCase& c = GetParam();
  writeOwnBoard();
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
                   "middle colour, the title (every other item keeps its value)\n",
                   ownConfiguration,
                   ownNames,
                   ownHistory},
        RepairCase{"OtherNamesWithoutForceRefused",
                   {},
                   {"--exclude", "SYSOP"},
                   1,
                   "",
                   "mossbell-install: DONOT.INC already exists; use --force to replace its names "
                   "with the ones given\n",
                   ownConfiguration,
                   ownNames,
                   ownHistory},
        RepairCase{"ResetWithoutForceRefused",
                   {},
                   {"--reset-history"},
                   1,
                   "",
                   "mossbell-install: MOSSBELL.DAT already exists; use --force with "
                   "--reset-history to start a fresh one\n",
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
        RepairCase{"ForcedNamesMakeTheWholeList",
                   {},
                   {"--force", "--exclude", "Ada", "--exclude", "Tom"},
                   0,
                   "wrote MossBell.Cfg\nwrote DONOT.INC\nkept MOSSBELL.DAT\n",
                   "",
                   ownConfiguration,
                   "Ada\r\nTom\r\n",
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

// A configuration a run cannot read (LF-only lines) gives no values: with
// --force the items not given take the defaults, and it says so.
TEST_F(InstallerTest, ForceOverAnUnreadableConfigurationTakesTheDefaults) {
  writeOwnBoard();
  writeFile("MossBell.Cfg", "1\n2\n3\n4\n5\n6\nTitle\nUSER.BBS\nNEWS\n");
  EXPECT_EQ(install({"--force", "--title", "Fixed"}), exitDone);
  EXPECT_EQ(terminal_.out,
            "note: MossBell.Cfg cannot be read as mossbell reads it; the items not given take "
            "their defaults\nwrote MossBell.Cfg\nwrote DONOT.INC\nkept MOSSBELL.DAT\n");
  EXPECT_EQ(readFile("MossBell.Cfg"),
            "9\r\n15\r\n14\r\n11\r\n10\r\n12\r\nFixed\r\nLASTCALL.BBS\r\nCALLERS\r\n");
}

// On a UTF-8 terminal the title and names given are written in code page
// 437, and the 55 bytes are counted there; elsewhere bytes are kept.
struct CodePageCase {
  std::string name;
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

std::string repeated(const std::string& piece, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += piece;
  return all;
}

TEST_P(InstallerCodePageTest, ConvertsWhatItIsGiven) {
  const CodePageCase& c = GetParam();
  support::RecordingTerminal terminal(false, 0, c.utf8);
  EXPECT_EQ(runInstaller(c.args, files_, *inspection_, terminal, processes_, accounts_), c.status);
  EXPECT_EQ(terminal.out, c.out);
  EXPECT_EQ(terminal.err, c.err);
  if (c.titleLine.empty()) {
    EXPECT_FALSE(support::fileExists("MossBell.Cfg"));
    return;
  }
  EXPECT_EQ(readFile("MossBell.Cfg"), "9\r\n15\r\n14\r\n11\r\n10\r\n12\r\n" + c.titleLine +
                                          "\r\nLASTCALL.BBS\r\nCALLERS\r\n");
  EXPECT_EQ(readFile("DONOT.INC"), c.names);
}

const std::string wrote = "wrote MossBell.Cfg\nwrote DONOT.INC\nwrote MOSSBELL.DAT\n";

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
                     "character code page 437 has no glyph for, so the bulletin cannot show it\n"
                     "mossbell-install: refused: the excluded name \"\xE2\x9C\x93\" holds "
                     "\"\xE2\x9C\x93\" (U+2713), a character code page 437 has no glyph for, so "
                     "the bulletin cannot show it\n",
                     "",
                     ""},
        CodePageCase{"TrailingSpacesNoted",
                     true,
                     {"--exclude", "Bob  "},
                     0,
                     "note: the excluded name \"Bob  \" ends in 2 spaces; names are compared "
                     "exactly, so it excludes only a caller whose record has them too\n" +
                         wrote,
                     "",
                     "Latest Callers",
                     "Bob  \r\n"}),
    support::CaseName());

// The lines for the board's after-call event that the installer ends with,
// for the board at `board`: a POSIX shell's command line, or the lines of a
// Windows batch file.
std::string eventLines(const std::string& board) {
  if (platform::systemConventions().posixShell) {
    return "  cd '" + board +
           "' && mossbell || logger \"mossbell failed: $?\"\n"
           "(with ansi2mec and mecca on the event's PATH, in a directory that only root or the "
           "board's account may write)\n";
  }
  return "  cd /d " + board + "\n  mossbell.exe\n  if errorlevel 1 echo mossbell failed >> " +
         board + "\\EVENTS.LOG\n";
}

// Interactive in an existing board without --force: it says what it will
// write, asks only for the missing file's items, and ends with the next steps.
TEST_F(InstallerTest, InteractiveRepairAsksOnlyForWhatIsMissing) {
  writeOwnBoard();
  std::filesystem::remove("DONOT.INC");
  support::RecordingTerminal terminal(true, 80, false);
  terminal.input = {"SYSOP", ""};
  EXPECT_EQ(
      runInstaller({"--dir", dir_.path()}, files_, *inspection_, terminal, processes_, accounts_),
      exitDone);
  EXPECT_EQ(terminal.err, "");
  EXPECT_EQ(terminal.out,
            "Setting up the board in " + dir_.path() +
                ":\n"
                "  MossBell.Cfg exists and will be kept (--force to change it)\n"
                "  DONOT.INC is missing and will be created\n"
                "  MOSSBELL.DAT exists and will be kept\n"
                "Names never to show, one per line, exactly as the caller record holds them\n"
                "(letter case and trailing spaces count); an empty line ends the list.\n"
                "Excluded name: Excluded name: "
                "kept MossBell.Cfg\nwrote DONOT.INC\nkept MOSSBELL.DAT\n"
                "Next: check the board with\n"
                "  mossbell-install --dir " +
                dir_.path() +
                " --check\n"
                "then call mossbell from the board's after-call event:\n" +
                eventLines(dir_.path()));
  EXPECT_EQ(readFile("MossBell.Cfg"), ownConfiguration);
  EXPECT_EQ(readFile("DONOT.INC"), "SYSOP\r\n");
}

// Interactive with --force: the board's values are the defaults, so empty
// answers throughout write the same values back.
TEST_F(InstallerTest, InteractiveForceOffersTheCurrentValues) {
  writeOwnBoard();
  support::RecordingTerminal terminal(true, 80, false);
  terminal.input = std::vector<std::string>(11, "");
  EXPECT_EQ(runInstaller({"--force"}, files_, *inspection_, terminal, processes_, accounts_),
            exitDone);
  for (const std::string& text : std::vector<std::string>{
           "Colour of the frame [1 blue]: ",
           "Colour of the right column (the 5 bytes at the right: "
           "bytes 153-157) [6 brown]: ",
           "Title [  Odd Title]: ", "Caller record file [USER.BBS]: ",
           "Bulletin path and base name [NEWS]: ",
           "Names never to show now: \"SYSOP\" \"Guest \"\n", "  mossbell-install --check\n",
           eventLines("BOARD"), "(BOARD: the board directory's full path)\n"}) {
    EXPECT_NE(terminal.out.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(readFile("MossBell.Cfg"), ownConfiguration);
  EXPECT_EQ(readFile("DONOT.INC"), ownNames);
  EXPECT_EQ(readFile("MOSSBELL.DAT"), ownHistory);
}

TEST_F(InstallerTest, InteractiveOnACompleteBoardAsksNothing) {
  writeOwnBoard();
  support::RecordingTerminal terminal(true, 80, false);
  EXPECT_EQ(runInstaller({}, files_, *inspection_, terminal, processes_, accounts_), exitDone);
  EXPECT_NE(terminal.out.find("kept MossBell.Cfg\nkept DONOT.INC\nkept MOSSBELL.DAT\nNext: "),
            std::string::npos)
      << terminal.out;
  EXPECT_EQ(terminal.out.find("Colour"), std::string::npos);
}

// A root board that every account may write, as the superuser sees it.
class RootOnAnOpenBoard final : public platform::Accounts {
 public:
  bool runsAsSuperuser() override { return true; }
  platform::Status factsOf(std::string_view name, platform::FileFacts& facts) override {
    if (name != ".") return platform::Status::failure(platform::ErrorKind::notFound, "stat", "");
    facts = {0, 0, 0777, 2, true, false};
    return platform::Status::success();
  }
  platform::Status becomeAccount(std::int64_t, std::int64_t) override {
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
  EXPECT_TRUE(terminal.out.starts_with(
      ".: problem: a run started as root refuses this board: the board directory is root's, and "
      "every account may write it (mode 0777, no sticky bit)"))
      << terminal.out;
  support::RecordingTerminal preview(true, 80, false);
  EXPECT_EQ(runInstaller({"--preview"}, files_, *inspection_, preview, processes_, root),
            exitRefused);
  EXPECT_EQ(preview.out, "");
  EXPECT_EQ(preview.err,
            "mossbell-install: --preview: a run started as root does not read this board "
            "(mossbell-install --check says why)\n");
}

}  // namespace
}  // namespace mossbell::install
