// --check on the command interpreter a run starts the converter through.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "install/check_parts.h"
#include "support/board_test.h"
#include "support/fake_platform.h"
#include "support/memory_file_system.h"
#include "support/table_accounts.h"

namespace mossbell::install {
namespace {

struct InterpreterCase {
  std::string name;
  std::string interpreter;
  std::vector<std::string> findings;  // as --check prints them
  friend void PrintTo(const InterpreterCase& c, std::ostream* out) { *out << c.name; }
};

class Interpreter : public ::testing::TestWithParam<InterpreterCase> {};

// This runs on the platform's own file system, not a memory one, so the cases rest on the machine:
// /bin/sh has to exist there, /nowhere/sh must not, and / is a directory. The whole printed list
// is compared, so a surplus line fails as surely as a missing one.
TEST_P(Interpreter, IsAProblemWhenARunCannotStartIt) {
  support::RecordingProcessRunner processes;
  processes.interpreterPath = GetParam().interpreter;
  auto files = platform::makeFileSystem();
  check::Findings findings("/board");
  check::checkInterpreter(processes, *files, findings);
  std::vector<std::string> printed;
  for (const Finding& finding : findings.take()) printed.push_back(finding.line());
  EXPECT_EQ(printed, GetParam().findings);
}

// The shared end of both failing cases. It starts with a comma because each case puts its own
// reason in front, such as "/ is not a program".
const std::string fails =
    ", so every run adds the caller to the history, then ends with \"No Data File Found.\" when "
    "it cannot start the converter; fix: reinstall the system's shell";

// The lambda makes each case's name the end of its test's name, so googletest needs the names to
// be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Interpreters, Interpreter,
    ::testing::Values(
        InterpreterCase{"TheSystemsShell", "/bin/sh", {}},
        InterpreterCase{"Missing",
                        "/nowhere/sh",
                        {"mossbell-install: problem: the command interpreter /nowhere/sh does not "
                         "exist" +
                         fails}},
        InterpreterCase{
            "ADirectory",
            "/",
            {"mossbell-install: problem: the command interpreter / is not a program" + fails}}),
    [](const auto& info) { return info.param.name; });

// Who may write a PATH directory or the converter found in it, besides root
// and the account a run acts as (sysop, 1000): its owner, its group (but
// group 0, root's), every account.
struct WriterCase {
  std::string name;
  platform::FileFacts directory;                                 // /opt/bbs/bin
  platform::FileFacts converter = {0, 0, 0755, 1, false, true};  // /opt/bbs/bin/ansi2mec
  // Cases are filled in by position, so one that expects findings has to spell out the converter
  // first, even when it equals the default.
  std::vector<std::string> findings = {};                        // as --check prints them
  friend void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.name; }
};

class PathWriters : public ::testing::TestWithParam<WriterCase> {};

TEST_P(PathWriters, NamesWhoElseMayWrite) {
  support::TableAccounts accounts;
  // Facts are keyed by path, the folder's apart from the programs'. mecca is root's with mode 0755
  // in every case, so the expected lines concern only the directory or ansi2mec.
  accounts.entries = {{"/opt/bbs/bin", GetParam().directory},
                      {"/stand-in/bin/ansi2mec", GetParam().converter},
                      {"/stand-in/bin/mecca", {0, 0, 0755, 1, false, true}}};
  support::RecordingProcessRunner processes;
  processes.path = "/opt/bbs/bin";
  support::MemoryFileSystem files;
  support::MemoryBoardInspection inspection(files);
  inspection.running = 1000;
  // Gives the findings their names: owner 1003 is printed as guest, account 1000 as sysop. Group
  // 50 is not in it and is printed by number.
  inspection.database = {{0, {"root", {0}}}, {1000, {"sysop", {1000}}}, {1003, {"guest", {1003}}}};
  check::Findings findings("/board");
  check::checkSearchPath(processes, inspection, accounts, findings);
  std::vector<std::string> printed;
  for (const Finding& finding : findings.take()) printed.push_back(finding.line());
  EXPECT_EQ(printed, GetParam().findings);
}

platform::FileFacts bin(std::int64_t owner, std::int64_t group, std::uint32_t mode) {
  return {owner, group, mode, 2, true, false};
}

const std::string entryWriters =
    "mossbell-install: problem: PATH's entry 1, the directory /opt/bbs/bin: ";
const std::string startsTheirs =
    " may write it, so a run as sysop may start an ansi2mec or mecca of theirs; fix: chown root "
    "'/opt/bbs/bin' && chmod go-w '/opt/bbs/bin'";
const std::string converterWriters = "/stand-in/bin/ansi2mec: problem: ";
// Worded apart from the directory's ending because the reach differs: a writer of the folder can
// put in either program, a writer of this file changes ansi2mec alone.
const std::string makesTheirs =
    " may write it, so a run as sysop starts whatever they make of ansi2mec; fix: chown root "
    "'/stand-in/bin/ansi2mec' && chmod go-w '/stand-in/bin/ansi2mec'";

// The write bits decide the outcome. Mode 0775 has the group bit 020, which counts for group 50
// but not for group 0. Mode 01777 also has 02, so every account is named: its sticky bit limits
// who may delete or rename entries, not who may create them. Mode 0755 leaves only the owner's bit
// 0200: owner 1000 is the account the run acts as and gives no finding, owner 1003 gives "guest,
// who owns it,".
INSTANTIATE_TEST_SUITE_P(
    Writers, PathWriters,
    ::testing::Values(
        WriterCase{"RootsAlone", bin(0, 0, 0755)},
        WriterCase{"TheRunningAccountsOwn", bin(1000, 1000, 0755)},
        // Group 0 is root's: its write bit lets no other account in.
        WriterCase{"WritableByGroup0", bin(0, 0, 0775)},
        WriterCase{"WritableByAnotherGroup",
                   bin(0, 50, 0775),
                   {0, 0, 0755, 1, false, true},
                   {entryWriters + "its group (group 50)" + startsTheirs}},
        WriterCase{"WritableByEveryAccount",
                   bin(0, 0, 01777),
                   {0, 0, 0755, 1, false, true},
                   {entryWriters + "every account" + startsTheirs}},
        WriterCase{"OfAnotherAccount",
                   bin(1003, 1003, 0755),
                   {0, 0, 0755, 1, false, true},
                   {entryWriters + "guest, who owns it," + startsTheirs}},
        WriterCase{"ConverterWritableByGroup0", bin(0, 0, 0755), {0, 0, 0775, 1, false, true}},
        WriterCase{"ConverterWritableByAnotherGroup",
                   bin(0, 0, 0755),
                   {0, 50, 0775, 1, false, true},
                   {converterWriters + "its group (group 50)" + makesTheirs}}),
    support::CaseName());

}  // namespace
}  // namespace mossbell::install
