#include "bulletin/conversion_step.h"

#include <gtest/gtest.h>

#include "core/stage_failure.h"
#include "support/board_dir.h"
#include "support/fake_platform.h"

namespace mossbell {
namespace {

using support::BoardDir;
using support::fileExists;
using support::readFile;
using support::writeFile;

const std::string appended = "\r\n[repeat] [10][enter]\r\n";

BulletinSettings withBase(std::string base) {
  BulletinSettings s;
  s.bulletinBase = std::move(base);
  return s;
}

TEST(ConversionStep, RunsConverterAppendsThenCompiles) {
  BoardDir dir;
  support::FaultyFileSystem files;
  support::RecordingProcessRunner processes;
  LateClose late;
  std::string seenBySecond;
  processes.onRun = [&](std::string_view program, std::string_view) {
    if (program == "ansi2mec") writeFile("NEWS.mec", "converted\x1a");
    if (program == "mecca") seenBySecond = readFile("NEWS.mec");
  };
  runConversionStep(files, processes, withBase("NEWS"), late);
  EXPECT_EQ(processes.calls, (std::vector<std::string>{"ansi2mec NEWS.ans", "mecca NEWS.mec"}));
  EXPECT_EQ(seenBySecond, "converted" + appended);
  EXPECT_EQ(files.openFiles(), 0u);
}

TEST(ConversionStep, MissingSourceIsCreatedWithTheTwoLines) {
  BoardDir dir;
  support::FaultyFileSystem files;
  support::RecordingProcessRunner processes;
  LateClose late;
  runConversionStep(files, processes, withBase("NEWS"), late);
  EXPECT_EQ(readFile("NEWS.mec"), appended);
  runConversionStep(files, processes, withBase("NEWS"), late);
  EXPECT_EQ(readFile("NEWS.mec"), appended + appended);
}

TEST(ConversionStep, AppendReplacesAFinalEndOfText) {
  BoardDir dir;
  std::string source = std::string(499, 's') + "\x1a";
  writeFile("NEWS.mec", source);
  support::FaultyFileSystem files;
  support::RecordingProcessRunner processes;
  LateClose late;
  runConversionStep(files, processes, withBase("NEWS"), late);
  EXPECT_EQ(readFile("NEWS.mec"), std::string(499, 's') + appended);
}

TEST(ConversionStep, CommandLineLimitIs124) {
  BoardDir dir;
  support::FaultyFileSystem files;
  support::RecordingProcessRunner processes;
  LateClose late;
  std::string base111(111, 'b');
  runConversionStep(files, processes, withBase(base111), late);
  EXPECT_EQ(processes.calls.size(), 2u);
  EXPECT_EQ(("ansi2mec " + base111 + ".ans").size(), 124u);

  processes.calls.clear();
  std::string base112(112, 'c');
  EXPECT_THROW(runConversionStep(files, processes, withBase(base112), late), StageFailure);
  EXPECT_TRUE(processes.calls.empty());
  EXPECT_FALSE(fileExists(base112 + ".mec"));

  EXPECT_THROW(runConversionStep(files, processes, withBase(std::string(32766, 'd')), late),
               StageFailure);
  EXPECT_TRUE(processes.calls.empty());
}

TEST(ConversionStep, InterpreterThatCannotStartFails) {
  BoardDir dir;
  support::FaultyFileSystem files;
  support::RecordingProcessRunner processes;
  LateClose late;
  processes.failFrom = 1;
  EXPECT_THROW(runConversionStep(files, processes, withBase("NEWS"), late), StageFailure);
  EXPECT_FALSE(fileExists("NEWS.mec"));

  support::RecordingProcessRunner second;
  second.failFrom = 2;
  EXPECT_THROW(runConversionStep(files, second, withBase("NEWS"), late), StageFailure);
  EXPECT_EQ(readFile("NEWS.mec"), appended);  // appended before the compiler failed to start
}

TEST(ConversionStep, AppendFailureSkipsTheCompiler) {
  BoardDir dir;
  for (const char* operation : {"open", "size", "read", "write", "close"}) {
    writeFile("NEWS.mec", "x");
    support::FaultyFileSystem files;
    files.failOn(operation, 1);
    support::RecordingProcessRunner processes;
    LateClose late;
    EXPECT_THROW(runConversionStep(files, processes, withBase("NEWS"), late), StageFailure)
        << operation;
    EXPECT_EQ(processes.calls, std::vector<std::string>{"ansi2mec NEWS.ans"}) << operation;
    EXPECT_EQ(files.openFiles(), 0u);
  }
}

}  // namespace
}  // namespace mossbell
