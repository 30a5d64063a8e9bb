/*
 * Checks opening a byte record file and reading single bytes from it, with files written into the
 * test's directory. The fixture's files_ stands between the record and the disk: it can make a
 * chosen operation fail, and it counts calls and open files. Several tests read the file again
 * afterwards, to show that neither reading nor a failed opening changed it.
 */
#include "fileio/byte_record_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "core/stage_failure.h"
#include "support/board_dir.h"
#include "support/board_test.h"

namespace mossbell {
namespace {

using support::readFile;
using support::writeFile;

using ByteRecordFileTest = support::BoardTest;

// The first open reports the file as not found, so the constructor creates it and opens it again.
// The last check shows that reading at position 157 did not lengthen the file.
TEST_F(ByteRecordFileTest, MissingFileIsCreatedEmptyAndReadsZero) {
  ByteRecordFile record(files_, "USER.BBS");
  EXPECT_EQ(record.readByte(1), 0);
  EXPECT_EQ(record.readByte(157), 0);
  record.close();
  EXPECT_EQ(readFile("USER.BBS"), "");
}

// One position of the three-byte record "ABC" and the byte it gives, or
// nothing when reading it fails.
struct PositionCase {
  std::string name;
  std::int32_t position;
  // Nothing stands for an expected StageFailure; 0 is a proper result, the one for positions past
  // the end.
  std::optional<unsigned char> byte;
  friend void PrintTo(const PositionCase& c, std::ostream* out) { *out << c.name; }
};

using BytePositionTest = support::BoardCaseTest<PositionCase>;

TEST_P(BytePositionTest, CountsFromOneAndReadsZeroPastTheEnd) {
  writeFile("rec", "ABC");
  ByteRecordFile record(files_, "rec");
  // Tests whether a byte is expected, not its value, so the rows expecting 0 take this branch as
  // well.
  if (GetParam().byte) {
    EXPECT_EQ(record.readByte(GetParam().position), *GetParam().byte);
  } else {
    EXPECT_THROW(record.readByte(GetParam().position), StageFailure);
  }
  record.close();
  EXPECT_EQ(readFile("rec"), "ABC");
}

// Position 4 becomes offset 3, the length of "ABC", where the read delivers no byte and the result
// is 0. Position 0 is refused before any offset is formed from it.
INSTANTIATE_TEST_SUITE_P(
    Positions, BytePositionTest,
    ::testing::Values(PositionCase{"First", 1, 'A'}, PositionCase{"Middle", 2, 'B'},
                      PositionCase{"Last", 3, 'C'}, PositionCase{"JustPastTheEnd", 4, 0},
                      PositionCase{"FarPastTheEnd", 1000, 0}, PositionCase{"Zero", 0, std::nullopt},
                      PositionCase{"Negative", -5, std::nullopt}),
    support::CaseName());

// Each read passes its own offset, so going backwards, or reading past the end in between, must
// not affect the next read.
TEST_F(ByteRecordFileTest, PositionsAreReadInAnyOrder) {
  writeFile("rec", "ABC");
  ByteRecordFile record(files_, "rec");
  EXPECT_EQ(record.readByte(3), 'C');
  EXPECT_EQ(record.readByte(1000), 0);
  EXPECT_EQ(record.readByte(2), 'B');
  EXPECT_EQ(record.readByte(1), 'A');
  EXPECT_EQ(record.readByte(3), 'C');
  record.close();
}

TEST_F(ByteRecordFileTest, WriteRefusedFallsBackToReadOnly) {
  writeFile("rec", "Z");
  // Only the first open is refused, the one for reading and writing; the count of 2 below shows
  // that exactly one more open followed, the read-only one.
  files_.failOn("open", 1, platform::ErrorKind::accessDenied);
  ByteRecordFile record(files_, "rec");
  EXPECT_EQ(record.readByte(1), 'Z');
  record.close();
  EXPECT_EQ(files_.count("open"), 2);
}

// A path the record cannot be opened at, in a directory that holds the
// file "rec" and the directory "adir"; `denied` names a path every open of
// which is refused.
struct OpenFailureCase {
  std::string name;
  std::string path;
  std::string denied;
  friend void PrintTo(const OpenFailureCase& c, std::ostream* out) { *out << c.name; }
};

using RecordOpenFailureTest = support::BoardCaseTest<OpenFailureCase>;

TEST_P(RecordOpenFailureTest, FailsAndCreatesNothing) {
  writeFile("rec", "Z");
  // An assertion, since the "Directory" row would otherwise fail for lack of "adir" and prove
  // nothing.
  ASSERT_TRUE(std::filesystem::create_directory("adir"));
  if (!GetParam().denied.empty()) {
    files_.failPath("open", GetParam().denied, platform::ErrorKind::accessDenied);
  }
  EXPECT_THROW(ByteRecordFile(files_, GetParam().path), StageFailure);
  EXPECT_FALSE(support::fileExists("no-such-dir"));
  EXPECT_EQ(readFile("rec"), "Z");
  // The constructor throws, so no destructor of the record runs; this shows that no handle is left
  // behind all the same.
  EXPECT_EQ(files_.openFiles(), 0u);
}

// The empty path fails before the file system is asked. For "BothAccessesDenied" the refusal is
// set by path, not by call number, so that the read-only attempt is refused too.
INSTANTIATE_TEST_SUITE_P(Paths, RecordOpenFailureTest,
                         ::testing::Values(OpenFailureCase{"EmptyPath", "", ""},
                                           OpenFailureCase{"MissingDirectory",
                                                           "no-such-dir/USER.BBS", ""},
                                           OpenFailureCase{"Directory", "adir", ""},
                                           OpenFailureCase{"BothAccessesDenied", "rec", "rec"}),
                         support::CaseName());

// The opening succeeds and only the read fails, which must not be mistaken for the end of the file
// and give 0.
TEST_F(ByteRecordFileTest, ReadErrorFails) {
  writeFile("rec", "Z");
  files_.failOn("read", 1, platform::ErrorKind::deviceError);
  ByteRecordFile record(files_, "rec");
  EXPECT_THROW(record.readByte(1), StageFailure);
}

}  // namespace
}  // namespace mossbell
