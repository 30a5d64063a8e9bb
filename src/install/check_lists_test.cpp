#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "install/byte_scan.h"
#include "install/check_parts.h"
#include "support/board_test.h"
#include "support/fake_platform.h"

namespace mossbell::install::check {
namespace {

using support::writeFile;

// What --check answers of DONOT.INC holding `list`, read through `files`:
// its status, and its findings as printed.
struct ListAnswer {
  platform::Status status;
  std::vector<std::string> lines;
};

ListAnswer checkList(platform::FileSystem& files, const std::string& list) {
  writeFile("DONOT.INC", list);
  platform::FileHandle file;
  BoardFileReading reading;
  reading.status = files.openExisting("DONOT.INC", platform::OpenMode::readOnly, file);
  EXPECT_TRUE(reading.status.ok());
  if (!reading.status.ok()) return {reading.status, {}};
  Findings findings("/board");
  ListAnswer answer{
      checkExclusionList(std::make_unique<ScannedFile>(std::move(file)), reading, findings), {}};
  for (const Finding& finding : findings.take()) answer.lines.push_back(finding.line());
  return answer;
}

// The findings on DONOT.INC holding `list`, as --check prints them.
std::vector<std::string> findingsOn(platform::FileSystem& files, const std::string& list) {
  ListAnswer answer = checkList(files, list);
  EXPECT_TRUE(answer.status.ok());
  return answer.lines;
}

const std::string utf8Name = "Jos\xC3\xA9";

std::string utf8Finding(int line) {
  return "DONOT.INC:" + std::to_string(line) + ": problem: the name \"" + utf8Name +
         "\" is typed in UTF-8, but the board's records are code page 437, so it never matches "
         "a caller (on the board it reads \"Jos\xE2\x94\x9C\xE2\x8C\x90\"); fix: give it again "
         "with mossbell-install --force --exclude on a UTF-8 terminal, which converts it";
}

std::string spacesFinding(int line) {
  return "DONOT.INC:" + std::to_string(line) +
         ": note: the name \"Bob \" ends in 1 space; names are compared exactly, so it excludes "
         "only a caller whose record has them too; fix: remove them unless the board's records "
         "hold them";
}

// A list whose lines alternate a plain name, a UTF-8 name and a name with a
// space, `each` of a kind; what --check says of it.
struct ManyCase {
  std::string name;
  int each;
  std::string after;              // lines after them
  std::vector<std::string> tail;  // the findings after the first ten of each kind
  friend void PrintTo(const ManyCase& c, std::ostream* out) { *out << c.name; }
};

class ManyNames : public support::BoardCaseTest<ManyCase> {};

// The first ten names of each kind are named one by one, in file order; the
// rest of a kind make one finding at the first of them.
TEST_P(ManyNames, NameTheFirstTenOfEachKind) {
  const ManyCase& c = GetParam();
  std::string list;
  for (int i = 0; i < c.each; ++i) list += "SYSOP\r\n" + utf8Name + "\r\nBob \r\n";
  std::vector<std::string> expected;
  for (int i = 0; i < std::min(c.each, 10); ++i) {
    expected.push_back(utf8Finding(3 * i + 2));
    expected.push_back(spacesFinding(3 * i + 3));
  }
  expected.insert(expected.end(), c.tail.begin(), c.tail.end());
  EXPECT_EQ(findingsOn(files_, list + c.after), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ManyNames,
    ::testing::Values(
        ManyCase{"TenOfEach", 10, "", {}},
        ManyCase{"ElevenOfEach",
                 11,
                 "",
                 {"DONOT.INC:32: problem: 1 more name typed in UTF-8 (the first on this line) "
                  "never matches a caller either; fix: give them again with mossbell-install "
                  "--force --exclude on a UTF-8 terminal, which converts them",
                  "DONOT.INC:33: note: 1 more name (the first on this line) ends in spaces and "
                  "excludes only a caller whose record has them too; fix: remove the spaces "
                  "unless the board's records hold them"}},
        ManyCase{"ManyOfEachThenALongLine",
                 30000,
                 "SYSOP\r\n" + std::string(40000, 'L') + "\r\n",
                 {"DONOT.INC:32: problem: 29990 more names typed in UTF-8 (the first on this "
                  "line) never match a caller either; fix: give them again with "
                  "mossbell-install --force --exclude on a UTF-8 terminal, which converts them",
                  "DONOT.INC:33: note: 29990 more names (the first on this line) end in spaces "
                  "and exclude only a caller whose record has them too; fix: remove the spaces "
                  "unless the board's records hold them",
                  "DONOT.INC:90002: problem: the line is " + lineTooLong + ", or cannot be read; " +
                      exclusionEnd + "; fix: shorten or remove the line"}}),
    support::CaseName());

// A close the system refuses is the list's one answer, whatever its bytes
// would have said, and nothing is found in it.
using ExclusionList = support::BoardTest;

TEST_F(ExclusionList, ARefusedCloseIsItsAnswer) {
  for (const std::string& list : {std::string(), std::string("SYSOP\n"), utf8Name + "\r\n"}) {
    support::FaultyFileSystem files;
    files.failOn("close", 1, platform::ErrorKind::deviceError);
    ListAnswer answer = checkList(files, list);
    EXPECT_EQ(answer.status.kind, platform::ErrorKind::deviceError);
    EXPECT_EQ(answer.lines, std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace mossbell::install::check
