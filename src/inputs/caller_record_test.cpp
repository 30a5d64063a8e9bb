#include "inputs/caller_record.h"

#include <gtest/gtest.h>

#include "core/stage_failure.h"
#include "support/board_dir.h"
#include "support/fake_platform.h"

namespace mossbell {
namespace {

using support::BoardDir;
using support::readFile;
using support::writeFile;

struct RecordCase {
  std::string name;
  std::string bytes;
  CallerEntry expected;
};

std::string zeros(std::size_t n) {
  return std::string(n, '\0');
}

// A record: the 142-byte name field, then whatever follows.
std::string record(std::string nameField, std::string rest) {
  nameField.resize(142, '\0');
  return nameField + rest;
}

class CallerRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(CallerRecordTest, ExtractsTheEntry) {
  BoardDir dir;
  writeFile("USER.BBS", GetParam().bytes);
  support::FaultyFileSystem files;
  EXPECT_EQ(readCallerRecord(files, "USER.BBS"), GetParam().expected);
  EXPECT_EQ(readFile("USER.BBS"), GetParam().bytes);
  EXPECT_EQ(files.openFiles(), 0u);
}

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
    [](const auto& info) { return info.param.name; });

TEST(CallerRecord, MissingFileIsCreatedEmptyAndGivesNoName) {
  BoardDir dir;
  support::FaultyFileSystem files;
  CallerEntry entry = readCallerRecord(files, "USER.BBS");
  EXPECT_TRUE(entry.name.empty());
  EXPECT_EQ(readFile("USER.BBS"), "");
}

TEST(CallerRecord, ReadsEachPositionOnceInOrder) {
  BoardDir dir;
  writeFile("USER.BBS", record("ABC", "0123456789abcde"));
  support::FaultyFileSystem files;
  readCallerRecord(files, "USER.BBS");
  EXPECT_EQ(files.count("read"), 4 + 15);  // 1-4 (the zero at 4), then 143-157
}

TEST(CallerRecord, MissingDirectoryAndReadErrorFail) {
  BoardDir dir;
  support::FaultyFileSystem files;
  EXPECT_THROW(readCallerRecord(files, "nodir/USER.BBS"), StageFailure);
  writeFile("USER.BBS", record("ABC", ""));
  files.failOn("read", 3, platform::ErrorKind::deviceError);
  EXPECT_THROW(readCallerRecord(files, "USER.BBS"), StageFailure);
  EXPECT_EQ(files.openFiles(), 0u);
}

}  // namespace
}  // namespace mossbell
