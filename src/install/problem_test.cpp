/*
 * Checks the three printed forms of a Problem against texts written out in full, so any change of
 * punctuation, spacing or line end fails. A table supplies the problems and one parameterised test
 * prints each in all three ways. A separate test covers OrProblem, the type that carries either a
 * value or such a problem.
 */
#include "install/problem.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/board_test.h"

namespace mossbell::install {
namespace {

// One problem, and how --check, the installer's refusals and its answers
// to a typed answer print it.
struct ProblemCase {
  std::string name;
  Problem problem;
  std::string line;
  std::string errorLine;
  std::string answerLine;
  friend void PrintTo(const ProblemCase& c, std::ostream* out) { *out << c.name; }
};

class ProblemLines : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(ProblemLines, PrintAsEachReportSaysIt) {
  EXPECT_EQ(GetParam().problem.line(), GetParam().line);
  EXPECT_EQ(GetParam().problem.errorLine(), GetParam().errorLine);
  EXPECT_EQ(GetParam().problem.answerLine(), GetParam().answerLine);
}

using L = Problem::Level;

// The rows cover both levels, with a place and without one. OwnNote shows what each form drops:
// line() says "note:", errorLine() gives no level, and answerLine() names no program. FileAndLine
// shows that errorLine() puts a space after the place, where line() puts a colon.
INSTANTIATE_TEST_SUITE_P(
    Places, ProblemLines,
    ::testing::Values(
        ProblemCase{"FileAndLine",
                    {L::problem, "MossBell.Cfg:3", "the heading colour is wrong"},
                    "MossBell.Cfg:3: problem: the heading colour is wrong",
                    "mossbell-install: MossBell.Cfg:3 the heading colour is wrong\n",
                    "  Not usable: the heading colour is wrong.\n"},
        ProblemCase{"FileNote",
                    {L::note, "DONOT.INC", "a note"},
                    "DONOT.INC: note: a note",
                    "mossbell-install: DONOT.INC a note\n",
                    "  Note: a note.\n"},
        ProblemCase{"Refusal", problemOf("refused: the title holds a line end or byte 26"),
                    "mossbell-install: problem: refused: the title holds a line end or byte 26",
                    "mossbell-install: refused: the title holds a line end or byte 26\n",
                    "  Not usable: refused: the title holds a line end or byte 26.\n"},
        ProblemCase{"OwnNote", noteOf("ends in a space"), "mossbell-install: note: ends in a space",
                    "mossbell-install: ends in a space\n", "  Note: ends in a space.\n"},
        ProblemCase{"ExistingFile",
                    {L::problem, "MOSSBELL.DAT", "already exists; use --force"},
                    "MOSSBELL.DAT: problem: already exists; use --force",
                    "mossbell-install: MOSSBELL.DAT already exists; use --force\n",
                    "  Not usable: already exists; use --force.\n"}),
    support::CaseName());

// A step's answer holds its value or its problem, never both.
TEST(OrProblem, HoldsTheValueOrTheProblem) {
  // The string converts to an OrProblem implicitly, as it does when a step simply returns its
  // value; the Problem below converts the same way.
  OrProblem<std::string> made = std::string("SYSOP");
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, "SYSOP");
  EXPECT_EQ(made->size(), 5U);
  OrProblem<std::string> refused = problemOf("the name is empty");
  // A held problem makes the object false, and only then may problem() be read.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.problem(), problemOf("the name is empty"));
}

}  // namespace
}  // namespace mossbell::install
