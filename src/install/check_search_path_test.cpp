// --check on PATH and the command interpreter by Windows' rules, on every
// system (the rules are read from the conventions the findings are worded
// for): entries split at ';' outside double quotes, relative ones (".",
// "bin", "\BIN", "C:BIN"), empty ones (which a run skips), the board
// directory however it is spelled, folders whose writers the system cannot
// tell, a converter whose path holds %, and a COMSPEC a run does not take.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "install/check_parts.h"
#include "support/board_test.h"
#include "support/fake_platform.h"
#include "support/memory_file_system.h"

namespace mossbell::install {
namespace {

constexpr platform::SystemConventions windows = platform::windowsConventions;

// As the Windows layer answers: who may write a file is not in numbers.
class UnreadableAccounts final : public platform::Accounts {
 public:
  bool runsAsSuperuser() override { return false; }
  // Fails for every path and leaves the facts as the caller passed them, so the status is all a
  // check can go by. This is what brings the "cannot be read here" note into the PATH tests below.
  platform::Status factsOf(std::string_view, platform::FileFacts&) override {
    return platform::Status::failure(platform::ErrorKind::other, "stat",
                                     "accounts are not numbers on this system");
  }
  bool isListed(std::int64_t) override { return false; }
  platform::Status becomeAccount(std::int64_t) override {
    return platform::Status::failure(platform::ErrorKind::accessDenied, "switch account", "no");
  }
};

// Keeps the order in which take() gives the findings. The tests compare the whole list, so that
// order is part of what they expect.
std::vector<std::string> printed(check::Findings& findings) {
  std::vector<std::string> lines;
  for (const Finding& finding : findings.take()) lines.push_back(finding.line());
  return lines;
}

struct EntryCase {
  std::string name;
  std::string path;  // PATH; the board is C:\BBS
  std::vector<std::string> findings;
  friend void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }
};

class WindowsPathEntries : public ::testing::TestWithParam<EntryCase> {};

// The converter's folder is C:\Tools in every case, whatever PATH says. A PATH that lists C:\Tools
// is therefore searched up to that entry, while one without it, such as C:\BBS\bin;C:\BB, is
// searched to its end and has both folders named in the note.
TEST_P(WindowsPathEntries, AreNamedAsARunSearchesThem) {
  support::RecordingProcessRunner processes;
  processes.path = GetParam().path;
  processes.foundIn = "C:\\Tools\\";
  support::MemoryFileSystem files;
  support::MemoryBoardInspection inspection(files);
  inspection.running = -1;  // as Windows answers: no account number
  UnreadableAccounts accounts;
  check::Findings findings("C:\\BBS", windows);
  check::checkSearchPath(processes, inspection, accounts, findings);
  EXPECT_EQ(printed(findings), GetParam().findings);
}

// The number that follows counts from 1 and includes empty entries: in C:\Tools;;C:\Win the empty
// one is entry 2.
const std::string problem = "mossbell-install: problem: PATH's entry ";
// The suggested PATH is what is left once the relative entry is dropped, so this text fits only
// cases whose other entry is C:\Tools. The quoted case leaves a different folder and spells out
// its own sentence.
const std::string relative =
    ", is relative to the directory a run is in, so a run starts any ansi2mec or mecca put "
    "there; fix: give the after-call event full paths only: set \"PATH=C:\\Tools\"";
// Expects one note for all the folders, joined with ", ", not one for each. Relative entries,
// empty ones and the board directory are left out of it, as they get findings of their own, and
// the note comes after those.
const std::string unread(const std::string& folders) {
  return "mossbell-install: note: who may write PATH's folders " + folders +
         " cannot be read here, so --check cannot tell whether another account may put an "
         "ansi2mec or mecca there that a run would start; fix: let only administrators and the "
         "board's account write them (icacls shows who may)";
}
// The entry number is fixed at 1, so a case using this has to put the board first in PATH. The
// entry is expected just as PATH spells it, with any trailing separator or space.
const std::string board(const std::string& entry) {
  return problem + "1, " + entry +
         ", is the board directory, so a run starts any ansi2mec or mecca put in it; fix: give "
         "the after-call event full paths only: set \"PATH=C:\\Tools\"";
}

// Spellings are compared as whole paths after tidying. In "C:/Tools/../BBS/./. " the .. cancels
// Tools, the single dots and the last space drop out, and C:\BBS remains. C:\BBS\bin is longer
// than the board's path and C:\BB shorter, so neither is taken for it. In the quoted case the
// inner semicolon does not split, which makes bin entry 2, not 3; the quotes are gone from the
// note but stay in the suggested PATH.
INSTANTIATE_TEST_SUITE_P(
    Entries, WindowsPathEntries,
    ::testing::Values(
        // What follows the folder that holds both is not searched.
        EntryCase{"FullPathsOnly", "C:\\Tools;\\\\server\\tools", {unread("C:\\Tools")}},
        EntryCase{"FullPathsToAShare",
                  "\\\\server\\tools;C:\\Tools",
                  {unread("\\\\server\\tools, C:\\Tools")}},
        EntryCase{"Dot", "C:\\Tools;.", {problem + "2, ." + relative, unread("C:\\Tools")}},
        EntryCase{
            "Relative", "bin;C:\\Tools", {problem + "1, bin" + relative, unread("C:\\Tools")}},
        EntryCase{"FromTheDrivesRoot",
                  "\\BBS;C:\\Tools",
                  {problem + "1, \\BBS" + relative, unread("C:\\Tools")}},
        EntryCase{"OnTheDrive",
                  "C:BBS;C:\\Tools",
                  {problem + "1, C:BBS" + relative, unread("C:\\Tools")}},
        EntryCase{"Empty",
                  "C:\\Tools;;C:\\Win",
                  {"mossbell-install: note: PATH's entry 2 is empty; a run skips it, but a program "
                   "that takes an empty entry for the current directory starts any ansi2mec or "
                   "mecca put in the board directory; fix: give the after-call event full paths "
                   "only: set \"PATH=C:\\Tools;C:\\Win\"",
                   unread("C:\\Tools")}},
        EntryCase{"TheBoard", "C:\\BBS;C:\\Tools", {board("C:\\BBS"), unread("C:\\Tools")}},
        EntryCase{"TheBoardInSmallLettersWithASeparator",
                  "c:\\bbs\\;C:\\Tools",
                  {board("c:\\bbs\\"), unread("C:\\Tools")}},
        EntryCase{"TheBoardThroughDotsAndSlashes",
                  "C:/Tools/../BBS/./. ;C:\\Tools",
                  {board("C:/Tools/../BBS/./. "), unread("C:\\Tools")}},
        EntryCase{"ABoardBelowTheBoard", "C:\\BBS\\bin;C:\\BB", {unread("C:\\BBS\\bin, C:\\BB")}},
        EntryCase{"QuotedWithASemicolon",
                  "\"C:\\My;Tools\";bin",
                  {problem + "2, bin, is relative to the directory a run is in, so a run starts "
                             "any ansi2mec or mecca put there; fix: give the after-call event "
                             "full paths only: set \"PATH=\"C:\\My;Tools\"\"",
                   unread("C:\\My;Tools")}}),
    support::CaseName());

// A converter or compiler found in a folder whose path holds %: a run does
// not start it (cmd would expand it), so every run fails there. A POSIX
// shell takes the path as it is.
TEST(FoundProgram, WhosePathHoldsPercentIsAProblemWhereTheInterpreterExpandsIt) {
  for (const platform::SystemConventions& system :
       {platform::windowsConventions, platform::posixConventions}) {
    bool cmd = !system.posixShell;
    // Names the pass in a failure message, since both systems share the assertion at the end of
    // the loop.
    SCOPED_TRACE(cmd ? "cmd" : "sh");
    support::RecordingProcessRunner processes;
    processes.path = cmd ? "C:\\a%b" : "/a%b";
    processes.foundIn = cmd ? "C:\\a%b\\" : "/a%b/";
    support::MemoryFileSystem files;
    support::MemoryBoardInspection inspection(files);
    inspection.running = -1;
    UnreadableAccounts accounts;
    check::Findings findings(cmd ? "C:\\BBS" : "/bbs", system);
    check::checkSearchPath(processes, inspection, accounts, findings);
    std::vector<std::string> expected;
    if (cmd) {
      // The note about the folder's writers comes first, then one problem for each program,
      // ansi2mec before mecca.
      expected.push_back(unread("C:\\a%b"));
      // The loop variable is a std::string, not auto: the list holds plain literals, and two of
      // those cannot be joined with +.
      for (std::string program : {"ansi2mec", "mecca"}) {
        expected.push_back(
            "C:\\a%b\\" + program +
            ": problem: its path holds %, which the command interpreter would expand, so a run "
            "does not start it: every run adds the caller to the history, then ends with \"No "
            "Data File Found.\" when it comes to " +
            program + "; fix: move " + program +
            " to a folder whose path holds no % (or rename the folder), on the after-call "
            "event's PATH");
      }
    } else {
      // Only the note is expected here, with nothing about %. Its fix names root instead of
      // administrators and leaves out icacls, so the wording follows the conventions too.
      expected.push_back(
          "mossbell-install: note: who may write PATH's folders /a%b cannot be read here, so "
          "--check cannot tell whether another account may put an ansi2mec or mecca there that "
          "a run would start; fix: let only root and the board's account write them");
    }
    EXPECT_EQ(printed(findings), expected);
  }
}

// COMSPEC as the environment gives it, and the interpreter a run starts.
struct ComspecCase {
  std::string name;
  // Empty when COMSPEC is not set at all, which is expected to give no finding.
  std::optional<std::string> setting;
  std::vector<std::string> findings;
  friend void PrintTo(const ComspecCase& c, std::ostream* out) { *out << c.name; }
};

class Comspec : public ::testing::TestWithParam<ComspecCase> {};

TEST_P(Comspec, ThatARunDoesNotTakeIsANote) {
  const std::string system = "C:\\windows\\system32\\cmd.exe";
  support::RecordingProcessRunner processes;
  processes.setting = GetParam().setting;
  processes.interpreterPath = GetParam().setting.value_or(system);
  // The expected findings steer the setup: a setting with findings is one the run refuses, so the
  // interpreter falls back to the system's. A case that expects a finding about a setting the run
  // does take would be set up wrongly here.
  if (GetParam().setting && !GetParam().findings.empty()) processes.interpreterPath = system;
  support::MemoryFileSystem files;
  // Only the interpreter the run starts exists. For C:\nowhere\cmd.exe that is the system's
  // cmd.exe, so the setting itself names no file, which is the reason its note gives;
  // C:\tools\shell.exe is taken, exists and stays without a finding.
  files.files[processes.interpreterPath] = "MZ";
  check::Findings findings("C:\\BBS", windows);
  check::checkInterpreter(processes, files, findings);
  EXPECT_EQ(printed(findings), GetParam().findings);
}

// Follows the reason a setting is refused. The path in it has to match the system path in the test
// above, letter case included.
const std::string comspecFix =
    ", so a run does not take it and starts C:\\windows\\system32\\cmd.exe; the after-call "
    "event's other programs may take it; fix: set \"COMSPEC=%SystemRoot%\\System32\\cmd.exe\" in "
    "the after-call event's batch file";

// For the bare name cmd the note quotes the setting as it stands, yet warns of a cmd.exe in the
// board directory, the same file as for the setting cmd.exe.
INSTANTIATE_TEST_SUITE_P(
    Settings, Comspec,
    ::testing::Values(
        ComspecCase{"Unset", std::nullopt, {}},
        ComspecCase{"TakenByTheRun", "C:\\tools\\shell.exe", {}},
        ComspecCase{"Relative",
                    "cmd.exe",
                    {"mossbell-install: note: COMSPEC is cmd.exe, not a full path, which would be "
                     "taken from the folder a program is in (a cmd.exe put in the board "
                     "directory)" +
                     comspecFix}},
        ComspecCase{"AName",
                    "cmd",
                    {"mossbell-install: note: COMSPEC is cmd, not a full path, which would be "
                     "taken from the folder a program is in (a cmd.exe put in the board "
                     "directory)" +
                     comspecFix}},
        ComspecCase{"Missing",
                    "C:\\nowhere\\cmd.exe",
                    {"mossbell-install: note: COMSPEC is C:\\nowhere\\cmd.exe, which names no "
                     "file" +
                     comspecFix}}),
    support::CaseName());

}  // namespace
}  // namespace mossbell::install
