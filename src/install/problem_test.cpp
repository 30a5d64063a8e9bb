#include "install/problem.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/board_test.h"

namespace mossbell::install {
namespace {

// One problem, and how --check and the installer's refusals print it.
struct ProblemCase {
  std::string name;
  Problem problem;
  std::string line;
  std::string errorLine;
  friend void PrintTo(const ProblemCase& c, std::ostream* out) { *out << c.name; }
};

class ProblemLines : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(ProblemLines, PrintAsEachReportSaysIt) {
  EXPECT_EQ(GetParam().problem.line(), GetParam().line);
  EXPECT_EQ(GetParam().problem.errorLine(), GetParam().errorLine);
}

using L = Problem::Level;

INSTANTIATE_TEST_SUITE_P(
    Places, ProblemLines,
    ::testing::Values(
        ProblemCase{"FileAndLine",
                    {L::problem, "MossBell.Cfg:3", "the heading colour is wrong"},
                    "MossBell.Cfg:3: problem: the heading colour is wrong",
                    "mossbell-install: MossBell.Cfg:3 the heading colour is wrong\n"},
        ProblemCase{"FileNote",
                    {L::note, "DONOT.INC", "a note"},
                    "DONOT.INC: note: a note",
                    "mossbell-install: DONOT.INC a note\n"},
        ProblemCase{"Refusal", problemOf("refused: the title holds a line end or byte 26"),
                    "mossbell-install: problem: refused: the title holds a line end or byte 26",
                    "mossbell-install: refused: the title holds a line end or byte 26\n"},
        ProblemCase{"ExistingFile",
                    {L::problem, "MOSSBELL.DAT", "already exists; use --force"},
                    "MOSSBELL.DAT: problem: already exists; use --force",
                    "mossbell-install: MOSSBELL.DAT already exists; use --force\n"}),
    support::CaseName());

}  // namespace
}  // namespace mossbell::install
