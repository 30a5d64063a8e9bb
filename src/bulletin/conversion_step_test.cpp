#include "bulletin/conversion_step.h"

#include <gtest/gtest.h>

#include "run/stage_failure.h"
#include "support/board_dir.h"
#include "support/fake_platform.h"

namespace mossbell {
namespace {

using testing::BoardDir;
using testing::fileExists;
using testing::readFile;
using testing::writeFile;

const std::string appended = "\r\n[repeat] [10][enter]\r\n";

BulletinSettings withBase(std::string base) {
  BulletinSettings s;
  s.bulletinBase = std::move(base);
  return s;
}

TEST(ConversionStep, RunsConverterAppendsThenCompiles) {
  BoardDir dir;
  testing::FaultyFileSystem files;
  testing::RecordingProcessRunner processes;
  std::string seenBySecond;
  processes.onRun = [&](std::string_view program, std::string_view) {
    if (program == "ansi2mec") writeFile("NEWS.mec", "converted\x1a");
    if (program == "mecca") seenBySecond = readFile("NEWS.mec");
  };
  runConversionStep(files, processes, withBase("NEWS"));
  EXPECT_EQ(processes.calls, (std::vector<std::string>{"ansi2mec NEWS.ans", "mecca NEWS.mec"}));
  EXPECT_EQ(seenBySecond, "converted" + appended);
  EXPECT_EQ(files.openFiles(), 0u);
}

TEST(ConversionStep, MissingSourceIsCreatedWithTheTwoLines) {
  BoardDir dir;
  testing::FaultyFileSystem files;
  testing::RecordingProcessRunner processes;
  runConversionStep(files, processes, withBase("NEWS"));
  EXPECT_EQ(readFile("NEWS.mec"), appended);
  runConversionStep(files, processes, withBase("NEWS"));
  EXPECT_EQ(readFile("NEWS.mec"), appended + appended);
}

TEST(ConversionStep, AppendReplacesAFinalEndOfText) {
  BoardDir dir;
  std::string source = std::string(499, 's') + "\x1a";
  writeFile("NEWS.mec", source);
  testing::FaultyFileSystem files;
  testing::RecordingProcessRunner processes;
  runConversionStep(files, processes, withBase("NEWS"));
  EXPECT_EQ(readFile("NEWS.mec"), std::string(499, 's') + appended);
}

TEST(ConversionStep, CommandLineLimitIs124) {
  BoardDir dir;
  testing::FaultyFileSystem files;
  testing::RecordingProcessRunner processes;
  std::string base111(111, 'b');
  runConversionStep(files, processes, withBase(base111));
  EXPECT_EQ(processes.calls.size(), 2u);
  EXPECT_EQ(("ansi2mec " + base111 + ".ans").size(), 124u);

  processes.calls.clear();
  std::string base112(112, 'c');
  EXPECT_THROW(runConversionStep(files, processes, withBase(base112)), StageFailure);
  EXPECT_TRUE(processes.calls.empty());
  EXPECT_FALSE(fileExists(base112 + ".mec"));

  EXPECT_THROW(runConversionStep(files, processes, withBase(std::string(32766, 'd'))),
               StageFailure);
  EXPECT_TRUE(processes.calls.empty());
}

TEST(ConversionStep, InterpreterThatCannotStartFails) {
  BoardDir dir;
  testing::FaultyFileSystem files;
  testing::RecordingProcessRunner processes;
  processes.failFrom = 1;
  EXPECT_THROW(runConversionStep(files, processes, withBase("NEWS")), StageFailure);
  EXPECT_FALSE(fileExists("NEWS.mec"));

  testing::RecordingProcessRunner second;
  second.failFrom = 2;
  EXPECT_THROW(runConversionStep(files, second, withBase("NEWS")), StageFailure);
  EXPECT_EQ(readFile("NEWS.mec"), appended);  // appended before the compiler failed to start
}

TEST(ConversionStep, AppendFailureSkipsTheCompiler) {
  BoardDir dir;
  for (const char* operation : {"open", "size", "read", "write", "close"}) {
    writeFile("NEWS.mec", "x");
    testing::FaultyFileSystem files;
    files.failOn(operation, 1);
    testing::RecordingProcessRunner processes;
    EXPECT_THROW(runConversionStep(files, processes, withBase("NEWS")), StageFailure) << operation;
    EXPECT_EQ(processes.calls, std::vector<std::string>{"ansi2mec NEWS.ans"}) << operation;
    EXPECT_EQ(files.openFiles(), 0u);
  }
}

}  // namespace
}  // namespace mossbell
