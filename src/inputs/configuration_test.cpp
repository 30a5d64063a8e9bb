/*
 * Tests the configuration reading at three depths: centreTitle on plain strings,
 * readBulletinSettings for the settings it gives or the StageFailure it throws, and
 * readConfigurationFile for the items, line numbers and cause behind either outcome. The
 * parameterized file tests put MossBell.Cfg in place, read it through the fixture's files_ and
 * then expect no file left open, after success and failure alike. The last test uses file systems
 * that fail a chosen operation, to reach a refused read or close.
 */
#include "inputs/configuration.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/stage_failure.h"
#include "support/board_dir.h"
#include "support/board_test.h"

namespace mossbell {
namespace {

using support::FileCase;
using support::writeFile;

// A title of `length` letters and the spaces expected on each side of it; both counts are 0 once
// the title fills the width.
struct TitleCase {
  std::size_t length;
  std::size_t before;
  std::size_t after;
  std::string name() const { return "Length" + std::to_string(length); }
  friend void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.name(); }
};

class CentreTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(CentreTitleTest, PadsOrCutsTo55) {
  const TitleCase& c = GetParam();
  Text title(c.length, 'T');
  Text centred = centreTitle(title);
  // A wrong width ends the test here, so a mismatch in the comparison below means the split of
  // spaces or the kept letters are wrong.
  ASSERT_EQ(centred.size(), 55u);
  // A title over the width is cut, so a length of 60 expects 55 letters.
  std::size_t kept = std::min<std::size_t>(c.length, 55);
  EXPECT_EQ(centred, Text(c.before, ' ') + Text(kept, 'T') + Text(c.after, ' '));
}

// An even length leaves an odd number of spaces, and the extra one goes in front: 8 leaves 47,
// split into (47 + 1) / 2 = 24 and 23, while 11 leaves 44, split into 22 and 22. Lengths 54, 55
// and 60 stand around the point where padding gives way to the cut.
INSTANTIATE_TEST_SUITE_P(Lengths, CentreTitleTest,
                         ::testing::Values(TitleCase{0, 28, 27}, TitleCase{1, 27, 27},
                                           TitleCase{8, 24, 23}, TitleCase{10, 23, 22},
                                           TitleCase{11, 22, 22}, TitleCase{53, 1, 1},
                                           TitleCase{54, 1, 0}, TitleCase{55, 0, 0},
                                           TitleCase{60, 0, 0}),
                         support::CaseName());

TEST(CentreTitle, KeepsTheTitlesOwnSpaces) {
  // The title's own spaces count towards its width: 3 bytes leave 52, so 26 go on each side.
  EXPECT_EQ(centreTitle(" A "), Text(26, ' ') + " A " + Text(26, ' '));
  // At 56 bytes the title loses just its last one, the z.
  EXPECT_EQ(centreTitle(Text(54, 'x') + "yz"), Text(54, 'x') + "y");
}

struct SettingsCase {
  std::string name;
  std::string file;
  // In file order: frame, title, heading, name, middle, right.
  std::vector<int> colours;
  std::string title;  // before centring
  std::string recordPath;
  std::string base;
  friend void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }
};

using ReadSettingsTest = support::BoardCaseTest<SettingsCase>;

TEST_P(ReadSettingsTest, ReadsTheNineItems) {
  const SettingsCase& c = GetParam();
  writeFile("MossBell.Cfg", c.file);
  BulletinSettings s = readBulletinSettings(files_);
  EXPECT_EQ((std::vector<int>{s.frameColour, s.titleColour, s.headingColour, s.nameColour,
                              s.middleColour, s.rightColour}),
            c.colours);
  // The expected title goes through centreTitle too, so this shows which line became the title and
  // that it was centred; the split of spaces is left to CentreTitleTest.
  EXPECT_EQ(s.titleText, centreTitle(c.title));
  EXPECT_EQ(s.callerRecordPath, c.recordPath);
  EXPECT_EQ(s.bulletinBase, c.base);
  // Some cases hold data after the ninth item, so closing the file must not depend on having read
  // to its end.
  EXPECT_EQ(files_.openFiles(), 0u);
}

// The three line items, for cases that vary just the colours or what follows them.
const std::string tail = "My Board\r\nC:\\BBS\\USER.DAT\r\nC:\\BBS\\LAST\r\n";
const std::vector<int> usual = {9, 15, 14, 11, 10, 12};

INSTANTIATE_TEST_SUITE_P(
    Layouts, ReadSettingsTest,
    ::testing::Values(SettingsCase{"OnePerLine", "9\r\n15\r\n14\r\n11\r\n10\r\n12\r\n" + tail,
                                   usual, "My Board", "C:\\BBS\\USER.DAT", "C:\\BBS\\LAST"},
                      SettingsCase{"Commas", "9,15,14,11,10,12\r\n" + tail, usual, "My Board",
                                   "C:\\BBS\\USER.DAT", "C:\\BBS\\LAST"},
                      SettingsCase{"Spaces", "9 15 14 11 10 12\r\n" + tail, usual, "My Board",
                                   "C:\\BBS\\USER.DAT", "C:\\BBS\\LAST"},
                      SettingsCase{"CommaShiftsLines", "9,15,14,11,10,12,\r\n" + tail, usual, "",
                                   "My Board", "C:\\BBS\\USER.DAT"},
                      SettingsCase{"TextAfterSixthNumber", "9,15,14,11,10,12 x\r\n" + tail, usual,
                                   "x", "My Board", "C:\\BBS\\USER.DAT"},
                      SettingsCase{"RoundedAndTextColours",
                                   "7.5,8.5,abc,16,-1,&HF\r\n" + tail,
                                   {8, 8, 0, 16, -1, 15},
                                   "My Board",
                                   "C:\\BBS\\USER.DAT",
                                   "C:\\BBS\\LAST"},
                      SettingsCase{"TrailingSpaceInPathKept",
                                   "1,2,3,4,5,6\r\nT\r\nrec \r\n base \r\nextra",
                                   {1, 2, 3, 4, 5, 6},
                                   "T",
                                   "rec ",
                                   " base "},
                      SettingsCase{"LinesAfterTheNinthIgnored",
                                   "1,2,3,4,5,6\r\nT\r\nrec\r\nbase\r\n" + std::string(40000, 'x'),
                                   {1, 2, 3, 4, 5, 6},
                                   "T",
                                   "rec",
                                   "base"},
                      SettingsCase{"LastLineWithoutEnd",
                                   "1,2,3,4,5,6\r\nT\r\nrec\r\nbase",
                                   {1, 2, 3, 4, 5, 6},
                                   "T",
                                   "rec",
                                   "base"}),
    support::CaseName());

using BadSettingsTest = support::BoardCaseTest<FileCase>;

TEST_P(BadSettingsTest, Fails) {
  support::placeFile("MossBell.Cfg", GetParam());
  // The stage throws the same StageFailure whatever the cause; ConfigurationReadingTest tells the
  // causes apart.
  EXPECT_THROW(readBulletinSettings(files_), StageFailure);
  // A failed item returns before finish() is reached, so the reader itself has to release the
  // file.
  EXPECT_EQ(files_.openFiles(), 0u);
}

// A line end as the last bytes does not open another, empty line: EndsAfterTitle holds seven items
// and EndsAfterRecordPath eight. A 10 without a 13 ends no line, a byte 1a ends the data wherever
// it stands, and a title of 32,767 bytes is one over the line limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSettingsTest,
    ::testing::Values(FileCase{"Missing", std::nullopt}, FileCase{"Empty", ""},
                      FileCase{"FiveNumbers", "1,2,3,4,5"},
                      FileCase{"EndsAfterTitle", "1,2,3,4,5,6\r\nTitle\r\n"},
                      FileCase{"EndsAfterRecordPath", "1,2,3,4,5,6\r\nT\r\nrec\r\n"},
                      FileCase{"ColourOutOfRange", "40000,2,3,4,5,6\r\nT\r\nr\r\nb\r\n"},
                      FileCase{"LineFeedLineEnds", "9\n15\n14\n11\n10\n12\nT\nr\nb\n"},
                      FileCase{"TitleTooLong",
                               "1,2,3,4,5,6\r\n" + std::string(32767, 't') + "\r\nr\r\nb"},
                      FileCase{"EndOfTextEarly", "1,2,3,4,5,6\r\nT\r\n\x1arec\r\nb\r\n"}),
    support::CaseName());

// The reading: each item's line and bytes as far as the file reads, the
// cause of the first failure, the lines gone through and where it failed.
struct ReadingCase {
  std::string name;
  std::optional<std::string> file;  // nothing: missing
  ConfigurationFailure failure;
  // One entry for each item read, so items that share a line repeat its number.
  std::vector<std::int64_t> lines;
  std::vector<std::string> bytes;
  std::int64_t lineCount;
  // Compared after a failure only; complete cases carry a 0 here.
  std::int64_t failedLine;
  friend void PrintTo(const ReadingCase& c, std::ostream* out) { *out << c.name; }
};

using ConfigurationReadingTest = support::BoardCaseTest<ReadingCase>;

TEST_P(ConfigurationReadingTest, GivesEachItemsLineAndBytes) {
  const ReadingCase& c = GetParam();
  support::placeFile("MossBell.Cfg", FileCase{c.name, c.file});
  ConfigurationReading reading = readConfigurationFile(files_);
  EXPECT_EQ(reading.failure, c.failure);
  // ConfigurationValue has no equality operator, so the items are taken apart into lists that can
  // be compared and printed.
  std::vector<std::int64_t> lines;
  std::vector<std::string> bytes;
  for (const ConfigurationValue& item : reading.items) {
    lines.push_back(item.line);
    bytes.push_back(item.bytes);
  }
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(bytes, c.bytes);
  EXPECT_EQ(reading.lineCount, c.lineCount);
  if (!reading.complete()) {
    EXPECT_EQ(reading.failedLine, c.failedLine);
  }
  EXPECT_EQ(files_.openFiles(), 0u);
}

using F = ConfigurationFailure;
const std::vector<std::int64_t> onePerLine = {1, 2, 3, 4, 5, 6, 7, 8, 9};

// The failing cases fix how lines are counted. In EndsEarly two lines have ended and the 3 leaves
// the third open, so both the count and the failed line are 3. In EndsInSpaces five lines have
// ended and the spaces open a sixth, where the item fails. In TitleTooLong the colour line has
// ended and nothing of the next was taken, so the count stays 1 while the failed line is 2. In
// SharedLines the space before a comma adds no empty field, and the unended last line still
// counts.
INSTANTIATE_TEST_SUITE_P(
    Files, ConfigurationReadingTest,
    ::testing::Values(
        ReadingCase{"OnePerLine",
                    "9\r\n15\r\n14\r\n11\r\n10\r\n12\r\nT\r\nr\r\nb\r\n",
                    F::none,
                    onePerLine,
                    {"9", "15", "14", "11", "10", "12", "T", "r", "b"},
                    9,
                    0},
        ReadingCase{"SharedLines",
                    "1, 2,3\r\n 4 5 ,x6\r\nT\r\nr\r\nb",
                    F::none,
                    {1, 1, 1, 2, 2, 2, 3, 4, 5},
                    {"1", "2", "3", "4", "5", "x6", "T", "r", "b"},
                    5,
                    0},
        ReadingCase{"TitleOnTheColourLine",
                    "1,2,3,4,5,6 My Title\r\nr\r\nb\r\n",
                    F::none,
                    {1, 1, 1, 1, 1, 1, 1, 2, 3},
                    {"1", "2", "3", "4", "5", "6", "My Title", "r", "b"},
                    3,
                    0},
        ReadingCase{"EndsEarly", "1\r\n2\r\n3", F::endedEarly, {1, 2, 3}, {"1", "2", "3"}, 3, 3},
        ReadingCase{"EndsAfterAComma",
                    "1,2,3,4,5,6,",
                    F::endedEarly,
                    {1, 1, 1, 1, 1, 1},
                    {"1", "2", "3", "4", "5", "6"},
                    1,
                    1},
        ReadingCase{"EndsInSpaces",
                    "1\r\n2\r\n3\r\n4\r\n5\r\n   ",
                    F::endedEarly,
                    {1, 2, 3, 4, 5},
                    {"1", "2", "3", "4", "5"},
                    6,
                    6},
        ReadingCase{"OutOfRange", "1,40000\r\n", F::numberOutOfRange, {1}, {"1"}, 1, 1},
        ReadingCase{"TitleTooLong",
                    "1,2,3,4,5,6\r\n" + std::string(32767, 't'),
                    F::overLong,
                    {1, 1, 1, 1, 1, 1},
                    {"1", "2", "3", "4", "5", "6"},
                    1,
                    2},
        ReadingCase{"Missing", std::nullopt, F::unopenable, {}, {}, 0, 0}),
    support::CaseName());

using ConfigurationReadingFaults = support::BoardTest;

TEST_F(ConfigurationReadingFaults, ARefusedReadOrCloseIsUnreadableWithTheSystemsWords) {
  // The file holds all nine items, so a failure below comes from the fault and not from the
  // content.
  writeFile("MossBell.Cfg", "1,2,3,4,5,6\r\nT\r\nr\r\nb\r\n");
  // The two faults reach the same cause by different ways: a read refused during an item goes
  // through failureOf, a close refused after the ninth item shows in finish().
  for (const char* operation : {"read", "close"}) {
    support::FaultyFileSystem files;
    files.failOn(operation, 1, platform::ErrorKind::deviceError);
    ConfigurationReading reading = readConfigurationFile(files);
    EXPECT_EQ(reading.failure, ConfigurationFailure::unreadable) << operation;
    EXPECT_EQ(reading.status.kind, platform::ErrorKind::deviceError) << operation;
    // The stage gets a file system and fault of its own, so nothing the first reading did can
    // affect it.
    support::FaultyFileSystem stage;
    stage.failOn(operation, 1, platform::ErrorKind::deviceError);
    EXPECT_THROW(readBulletinSettings(stage), StageFailure) << operation;
  }
}

}  // namespace
}  // namespace mossbell
