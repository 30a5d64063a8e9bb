#include "fileio/byte_record_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/stage_failure.h"
#include "support/board_dir.h"
#include "support/fake_platform.h"

namespace mossbell {
namespace {

using support::BoardDir;
using support::readFile;
using support::writeFile;

TEST(ByteRecordFile, MissingFileIsCreatedEmptyAndReadsZero) {
  BoardDir dir;
  support::FaultyFileSystem files;
  ByteRecordFile record(files, "USER.BBS");
  EXPECT_EQ(record.readByte(1), 0);
  EXPECT_EQ(record.readByte(157), 0);
  record.close();
  EXPECT_EQ(readFile("USER.BBS"), "");
}

TEST(ByteRecordFile, PositionsCountFromOneAndPastTheEndReadZero) {
  BoardDir dir;
  writeFile("rec", "ABC");
  support::FaultyFileSystem files;
  ByteRecordFile record(files, "rec");
  EXPECT_EQ(record.readByte(1), 'A');
  EXPECT_EQ(record.readByte(3), 'C');
  EXPECT_EQ(record.readByte(4), 0);
  EXPECT_EQ(record.readByte(1000), 0);
  EXPECT_EQ(record.readByte(2), 'B');
  EXPECT_EQ(record.readByte(3), 'C');
  EXPECT_THROW(record.readByte(0), StageFailure);
  EXPECT_THROW(record.readByte(-5), StageFailure);
  record.close();
  EXPECT_EQ(readFile("rec"), "ABC");
}

TEST(ByteRecordFile, WriteRefusedFallsBackToReadOnly) {
  BoardDir dir;
  writeFile("rec", "Z");
  support::FaultyFileSystem files;
  files.failOn("open", 1, platform::ErrorKind::accessDenied);
  ByteRecordFile record(files, "rec");
  EXPECT_EQ(record.readByte(1), 'Z');
  record.close();
  EXPECT_EQ(files.count("open"), 2);
}

TEST(ByteRecordFile, FailuresOfOpenAndRead) {
  BoardDir dir;
  support::FaultyFileSystem files;
  EXPECT_THROW(ByteRecordFile(files, ""), StageFailure);
  EXPECT_THROW(ByteRecordFile(files, "no-such-dir/USER.BBS"), StageFailure);
  EXPECT_FALSE(support::fileExists("no-such-dir"));
  ASSERT_EQ(::mkdir("adir", 0755), 0);
  EXPECT_THROW(ByteRecordFile(files, "adir"), StageFailure);
  writeFile("rec", "Z");
  files.failOn("read", 1, platform::ErrorKind::deviceError);
  ByteRecordFile record(files, "rec");
  EXPECT_THROW(record.readByte(1), StageFailure);
}

TEST(ByteRecordFile, BothAccessesDeniedFails) {
  BoardDir dir;
  writeFile("rec", "Z");
  support::FaultyFileSystem files;
  files.failPath("open", "rec", platform::ErrorKind::accessDenied);
  EXPECT_THROW(ByteRecordFile(files, "rec"), StageFailure);
}

}  // namespace
}  // namespace mossbell
