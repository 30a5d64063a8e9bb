/*
 * Checks how a caller record is cut into name, middle text and right text, including records that
 * are too short, and that reading leaves the file as it was. The helpers build records byte by
 * byte around the 142-byte name field, the case tables pair them with the expected entry, and the
 * last tests count the read calls or make one fail.
 */
#include "inputs/caller_record.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/stage_failure.h"
#include "support/board_dir.h"
#include "support/board_test.h"

namespace mossbell {
namespace {

using support::readFile;
using support::writeFile;

struct RecordCase {
  std::string name;
  std::string bytes;
  CallerEntry expected;
  friend void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.name; }
};

std::string zeros(std::size_t n) {
  return std::string(n, '\0');
}

// A record: the 142-byte name field, then whatever follows.
std::string record(std::string nameField, std::string rest) {
  // Pads a short name with zero bytes, so that `rest` starts at position 143; a name of more than
  // 142 bytes would be cut.
  nameField.resize(142, '\0');
  return nameField + rest;
}

// `n` bytes that are never zero: 1, 2, ... 255, 1, 2, ...
std::string garbage(std::size_t n) {
  std::string bytes;
  // Index 254 gives 255 and index 255 gives 1 again, so zero never occurs.
  for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(i % 255 + 1));
  return bytes;
}

using CallerRecordTest = support::BoardCaseTest<RecordCase>;

TEST_P(CallerRecordTest, ExtractsTheEntry) {
  writeFile("USER.BBS", GetParam().bytes);
  EXPECT_EQ(readCallerRecord(files_, "USER.BBS"), GetParam().expected);
  // Reading must not write: the file still holds the same bytes, and a short one has not been
  // filled up.
  EXPECT_EQ(readFile("USER.BBS"), GetParam().bytes);
  EXPECT_EQ(files_.openFiles(), 0u);
}

// Bytes past the end of a short file count as zero. With 150 bytes the middle text has eight of
// its own and two zeros, and the right text is five zeros; with 100 bytes of "n" the first one
// past the end also ends the name. In the garbage case 3 + 1 + 138 bytes fill the name field
// exactly, and nothing after the zero reaches the name. Only the name stops at a zero: both texts
// keep theirs, as they keep control bytes, and bytes after position 157 are ignored.
INSTANTIATE_TEST_SUITE_P(
    Records, CallerRecordTest,
    ::testing::Values(
        RecordCase{
            "Plain", record("JOHN DOE", "Springfld 12:00"), {"JOHN DOE", "Springfld ", "12:00"}},
        RecordCase{"Empty", "", {"", zeros(10), zeros(5)}},
        RecordCase{
            "ZeroFirstKeepsTexts", record("", "0123456789abcde"), {"", "0123456789", "abcde"}},
        RecordCase{"OnlySpaces", record("     ", "0123456789abcde"), {"", "0123456789", "abcde"}},
        RecordCase{"LeadingSpacesTrimmedTrailingKept",
                   record("  SEVENAB  ", "0123456789abcde"),
                   {"SEVENAB  ", "0123456789", "abcde"}},
        RecordCase{
            "LeadingTabKept", record("\tTAB", "0123456789abcde"), {"\tTAB", "0123456789", "abcde"}},
        RecordCase{"NoZeroInNameField",
                   std::string(142, 'N') + "0123456789abcde",
                   {std::string(142, 'N'), "0123456789", "abcde"}},
        RecordCase{"ZeroAt142",
                   std::string(141, 'N') + zeros(1) + "0123456789abcde",
                   {std::string(141, 'N'), "0123456789", "abcde"}},
        RecordCase{"AfterTheZeroIgnored",
                   record(std::string("AB\0CD", 5), "0123456789abcdeXYZ"),
                   {"AB", "0123456789", "abcde"}},
        RecordCase{"GarbageBetweenNameAndTexts",
                   "ABC" + zeros(1) + garbage(138) + "0123456789abcde",
                   {"ABC", "0123456789", "abcde"}},
        RecordCase{"ShortFile150",
                   record(std::string(19, 'n'), "01234567"),
                   {std::string(19, 'n'), "01234567" + zeros(2), zeros(5)}},
        RecordCase{"ShortFile100NoZero",
                   std::string(100, 'n'),
                   {std::string(100, 'n'), zeros(10), zeros(5)}},
        RecordCase{"ZerosInTextsKept",
                   record("X", std::string("01\0"
                                           "3456789a\0cde",
                                           15)),
                   {"X",
                    std::string("01\0"
                                "3456789",
                                10),
                    std::string("a\0cde", 5)}},
        RecordCase{"ControlBytesKept",
                   record("A\nB\rC\x1a",
                          "\r\n\x1a"
                          "3456789ab\x1a"
                          "de"),
                   {"A\nB\rC\x1a",
                    "\r\n\x1a"
                    "3456789",
                    "ab\x1a"
                    "de"}}),
    support::CaseName());

using CallerRecord = support::BoardTest;

// A missing record is no failure: the file is created empty, and its absent bytes read as zeros,
// so the name ends at once.
TEST_F(CallerRecord, MissingFileIsCreatedEmptyAndGivesNoName) {
  CallerEntry entry = readCallerRecord(files_, "USER.BBS");
  EXPECT_TRUE(entry.name.empty());
  EXPECT_EQ(readFile("USER.BBS"), "");
}

struct RecordFailureCase {
  std::string name;
  std::string path;
  int failingRead;  // the read (from 1) that reports a device error; 0: none
  friend void PrintTo(const RecordFailureCase& c, std::ostream* out) { *out << c.name; }
};

using CallerRecordFailureTest = support::BoardCaseTest<RecordFailureCase>;

TEST_P(CallerRecordFailureTest, FailsAndReleasesTheRecord) {
  // Placed for every case, even the one that names another path, so that the check of its bytes
  // below holds for both.
  writeFile("USER.BBS", record("ABC", "0123456789abcde"));
  if (GetParam().failingRead > 0) {
    files_.failOn("read", GetParam().failingRead, platform::ErrorKind::deviceError);
  }
  EXPECT_THROW(readCallerRecord(files_, GetParam().path), StageFailure);
  EXPECT_EQ(files_.openFiles(), 0u);
  EXPECT_EQ(readFile("USER.BBS"), record("ABC", "0123456789abcde"));
  // A failed open must not create the missing directory either.
  EXPECT_FALSE(support::fileExists("nodir"));
}

// The first case fails while opening, with no fault armed; the second opens the file and fails on
// its first read, so the handle has to be released on the way out.
INSTANTIATE_TEST_SUITE_P(Failures, CallerRecordFailureTest,
                         ::testing::Values(RecordFailureCase{"MissingDirectory", "nodir/USER.BBS",
                                                             0},
                                           RecordFailureCase{"FirstReadError", "USER.BBS", 1}),
                         support::CaseName());

// The whole record comes in one read; a short one takes one more, which
// finds the end, and the rest counts as zero bytes.
TEST_F(CallerRecord, IsReadInOneCall) {
  writeFile("USER.BBS", record("ABC", "0123456789abcde"));
  EXPECT_EQ(readCallerRecord(files_, "USER.BBS").name, "ABC");
  EXPECT_EQ(files_.count("read"), 1);
  writeFile("USER.BBS", "ABC");
  CallerEntry entry = readCallerRecord(files_, "USER.BBS");
  EXPECT_EQ(entry.name, "ABC");
  EXPECT_EQ(entry.middleText, std::string(10, '\0'));
  // The count runs on over both calls: one read for the full record, then two for the three-byte
  // file.
  EXPECT_EQ(files_.count("read"), 3);
}

}  // namespace
}  // namespace mossbell
