// --check on the command interpreter a run starts the converter through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/check_parts.h"
#include "support/fake_platform.h"

namespace mossbell::install {
namespace {

// One interpreter path with everything the check should print for it; empty `findings` means it
// must stay silent.
struct InterpreterCase {
  std::string name;
  std::string interpreter;
  std::vector<std::string> findings;  // as --check prints them
  // GoogleTest calls this to show a failing case by its name instead of dumping its bytes.
  friend void PrintTo(const InterpreterCase& c, std::ostream* out) { *out << c.name; }
};

class Interpreter : public ::testing::TestWithParam<InterpreterCase> {};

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

// Starts at the comma because checkInterpreter puts it straight after "does not exist" or "is not
// a program". This is the POSIX wording; without a POSIX shell the message names COMSPEC instead.
const std::string fails =
    ", so every run adds the caller to the history, then ends with \"No Data File Found.\" when "
    "it cannot start the converter; fix: reinstall the system's shell";

// "/" exists but is no regular file, so it takes the notRegularFile branch where /nowhere/sh takes
// notFound.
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

}  // namespace
}  // namespace mossbell::install
