#include "bulletin/conversion_step.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/stage_failure.h"
#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/fake_platform.h"

namespace mossbell {
namespace {

using support::readFile;
using support::writeFile;

const std::string appended = "\r\n[repeat] [10][enter]\r\n";

BulletinSettings withBase(std::string base) {
  BulletinSettings s;
  s.bulletinBase = std::move(base);
  return s;
}

using ConversionStep = support::BoardTest;

TEST_F(ConversionStep, RunsConverterAppendsThenCompiles) {
  support::RecordingProcessRunner processes;
  LateClose late;
  std::string seenBySecond;
  processes.onRun = [&](std::string_view program, std::string_view) {
    if (program == "ansi2mec") writeFile("NEWS.mec", "converted\x1a");
    if (program == "mecca") seenBySecond = readFile("NEWS.mec");
  };
  runConversionStep(files_, processes, withBase("NEWS"), late);
  EXPECT_EQ(processes.calls, (std::vector<std::string>{"ansi2mec NEWS.ans", "mecca NEWS.mec"}));
  EXPECT_EQ(seenBySecond, "converted" + appended);
  EXPECT_EQ(files_.openFiles(), 0u);
}

TEST_F(ConversionStep, MissingSourceIsCreatedWithTheTwoLines) {
  support::RecordingProcessRunner processes;
  LateClose late;
  runConversionStep(files_, processes, withBase("NEWS"), late);
  EXPECT_EQ(readFile("NEWS.mec"), appended);
  runConversionStep(files_, processes, withBase("NEWS"), late);
  EXPECT_EQ(readFile("NEWS.mec"), appended + appended);
}

TEST_F(ConversionStep, AppendReplacesAFinalEndOfText) {
  std::string source = std::string(499, 's') + "\x1a";
  writeFile("NEWS.mec", source);
  support::RecordingProcessRunner processes;
  LateClose late;
  runConversionStep(files_, processes, withBase("NEWS"), late);
  EXPECT_EQ(readFile("NEWS.mec"), std::string(499, 's') + appended);
}

// A base of some length: whether its command lines fit in 124 characters
// ("ansi2mec BASE.ans" is the longer), so the step runs, or the step fails
// before it starts anything.
struct BaseLengthCase {
  std::string name;
  std::size_t length;
  bool runs;
  friend void PrintTo(const BaseLengthCase& c, std::ostream* out) { *out << c.name; }
};

using CommandLineLimitTest = support::BoardCaseTest<BaseLengthCase>;

TEST_P(CommandLineLimitTest, RunsOnlyWhenTheCommandLinesFit) {
  support::RecordingProcessRunner processes;
  LateClose late;
  std::string base(GetParam().length, 'b');
  if (GetParam().runs) {
    runConversionStep(files_, processes, withBase(base), late);
    EXPECT_EQ(processes.calls,
              (std::vector<std::string>{"ansi2mec " + base + ".ans", "mecca " + base + ".mec"}));
    EXPECT_EQ(readFile(base + ".mec"), appended);
  } else {
    EXPECT_THROW(runConversionStep(files_, processes, withBase(base), late), StageFailure);
    EXPECT_TRUE(processes.calls.empty());
    EXPECT_FALSE(support::fileExists(base + ".mec"));
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, CommandLineLimitTest,
                         ::testing::Values(BaseLengthCase{"Longest", 111, true},
                                           BaseLengthCase{"OneTooLong", 112, false},
                                           BaseLengthCase{"LongestLine", 32766, false}),
                         support::CaseName());

// The command interpreter cannot start the converter (the first program) or
// the compiler (the second): the step fails, and the source holds the two
// lines only when the converter ran (it was made, empty, before the converter
// started).
struct InterpreterCase {
  std::string name;
  int failFrom;
  std::optional<std::string> source;  // nothing: no source file
  std::size_t calls;
  friend void PrintTo(const InterpreterCase& c, std::ostream* out) { *out << c.name; }
};

using InterpreterFailureTest = support::BoardCaseTest<InterpreterCase>;

TEST_P(InterpreterFailureTest, FailsTheStep) {
  support::RecordingProcessRunner processes;
  LateClose late;
  processes.failFrom = GetParam().failFrom;
  EXPECT_THROW(runConversionStep(files_, processes, withBase("NEWS"), late), StageFailure);
  EXPECT_EQ(processes.calls.size(), GetParam().calls);
  if (GetParam().source) {
    EXPECT_EQ(readFile("NEWS.mec"), *GetParam().source);
  } else {
    EXPECT_FALSE(support::fileExists("NEWS.mec"));
  }
  EXPECT_EQ(files_.openFiles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Programs, InterpreterFailureTest,
                         ::testing::Values(InterpreterCase{"Converter", 1, "", 1},
                                           InterpreterCase{"Compiler", 2, appended, 2}),
                         support::CaseName());

// Any operation on the converter's output failing: the check before the
// converter (the first of each operation) starts nothing; the append after
// it (the second open, size, read and close, the first write) fails the
// step before the compiler.
struct SourceFaultCase {
  std::string name;
  std::string operation;
  int nth;
  std::vector<std::string> calls;
  friend void PrintTo(const SourceFaultCase& c, std::ostream* out) { *out << c.name; }
};

using SourceFailureTest = support::BoardCaseTest<SourceFaultCase>;

TEST_P(SourceFailureTest, StartsNoProgramAfterIt) {
  writeFile("NEWS.mec", "x");
  files_.failOn(GetParam().operation, GetParam().nth);
  support::RecordingProcessRunner processes;
  LateClose late;
  EXPECT_THROW(runConversionStep(files_, processes, withBase("NEWS"), late), StageFailure);
  EXPECT_EQ(processes.calls, GetParam().calls);
  EXPECT_EQ(files_.openFiles(), 0u);
}

const std::vector<std::string> converterOnly{"ansi2mec NEWS.ans"};

INSTANTIATE_TEST_SUITE_P(
    Operations, SourceFailureTest,
    ::testing::Values(SourceFaultCase{"CheckOpen", "open", 1, {}},
                      SourceFaultCase{"CheckSize", "size", 1, {}},
                      SourceFaultCase{"CheckClose", "close", 1, {}},
                      SourceFaultCase{"AppendOpen", "open", 2, converterOnly},
                      SourceFaultCase{"AppendSize", "size", 2, converterOnly},
                      SourceFaultCase{"AppendWrite", "write", 1, converterOnly},
                      SourceFaultCase{"AppendClose", "close", 2, converterOnly}),
    support::CaseName());

}  // namespace
}  // namespace mossbell
