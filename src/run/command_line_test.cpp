/*
 * Checks over a table of argument lists which ones are answered with a text and which lead to a
 * run.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/board_test.h"

namespace mossbell {
namespace {

struct ArgsCase {
  std::string name;
  std::vector<std::string> args;
  std::optional<std::string> firstLine;  // nothing: a run
  // GoogleTest finds this friend by argument-dependent lookup and shows the case's name in its
  // messages.
  friend void PrintTo(const ArgsCase& c, std::ostream* out) { *out << c.name; }
};

class CommandLine : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(CommandLine, AnswersOnlyAnOnlyHelpOrVersion) {
  std::optional<std::string> answer = answerWithoutRunning(GetParam().args, "9.8.7");
  // An ASSERT, because a mismatch must end the test before `firstLine` is dereferenced below.
  ASSERT_EQ(answer.has_value(), GetParam().firstLine.has_value());
  if (answer) {
    // Compares up to and including the first newline, so the rest of the usage may change freely.
    // Without a newline, npos + 1 wraps to 0 and the empty piece fails the comparison.
    EXPECT_EQ(answer->substr(0, answer->find('\n') + 1), *GetParam().firstLine);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Args, CommandLine,
    ::testing::Values(ArgsCase{"None", {}, std::nullopt},
                      ArgsCase{"Help", {"--help"}, "Usage: mossbell\n"},
                      ArgsCase{"Version", {"--version"}, "mossbell 9.8.7\n"},
                      ArgsCase{"HelpAndMore", {"--help", "x"}, std::nullopt},
                      ArgsCase{"VersionTwice", {"--version", "--version"}, std::nullopt},
                      ArgsCase{"Other", {"-h"}, std::nullopt}),
    support::CaseName());

}  // namespace
}  // namespace mossbell
