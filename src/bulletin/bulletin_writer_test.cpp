#include "bulletin/bulletin_writer.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <vector>

#include "core/stage_failure.h"
#include "support/board_dir.h"
#include "support/fake_platform.h"

namespace mossbell {
namespace {

using support::BoardDir;
using support::readFile;

BulletinSettings settings(ColourIndex base) {
  BulletinSettings s;
  s.frameColour = base;
  s.titleColour = static_cast<ColourIndex>(base + 1);
  s.headingColour = static_cast<ColourIndex>(base + 2);
  s.nameColour = static_cast<ColourIndex>(base + 3);
  s.middleColour = static_cast<ColourIndex>(base + 4);
  s.rightColour = static_cast<ColourIndex>(base + 5);
  s.titleText = std::string(24, ' ') + "My Board" + std::string(23, ' ');
  s.bulletinBase = "LAST";
  return s;
}

CallerHistory fullHistory() {
  CallerHistory h;
  for (int i = 0; i < 5; ++i) h.entries[i] = {"Caller " + std::to_string(i), "Hometown  ", "12:00"};
  return h;
}

std::vector<std::string> linesOf(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = file.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(file.substr(start, end - start));
  }
  EXPECT_EQ(start, file.size()) << "the file must end with a line end";
  return lines;
}

// The columns a line takes on an ANSI screen: its bytes less escape sequences.
std::size_t screenColumns(const std::string& line) {
  return std::regex_replace(line, std::regex("\x1b\\[[0-9;]*[mJ]"), "").size();
}

std::string writeAndRead(const BulletinSettings& s, const CallerHistory& h) {
  support::FaultyFileSystem files;
  LateClose late;
  writeBulletin(files, s, h, ColourTable(), late);
  EXPECT_EQ(files.openFiles(), 0u);
  return readFile(s.bulletinBase + ".ans");
}

TEST(Bulletin, ExactBytesOfEveryLine) {
  BoardDir dir;
  std::string file = writeAndRead(settings(1), fullHistory());
  const std::string F = "\x1b[0m\x1b[34m", T = "\x1b[0m\x1b[32m", H = "\x1b[0m\x1b[36m",
                    N = "\x1b[0m\x1b[31m", M = "\x1b[0m\x1b[35m", R = "\x1b[0m\x1b[33m",
                    G = "\x1b[0m\x1b[1m\x1b[30m";
  const std::string margin(10, ' '), rule(55, '\xCD'), bar = "\xBA";
  std::string expected = "\x1b[2J\r\n";
  expected += F + margin + "\xC9" + rule + "\xBB\r\n";
  expected += F + margin + bar + T + std::string(24, ' ') + "My Board" + std::string(23, ' ') + F +
              bar + "\r\n";
  expected += F + margin + bar + H + std::string(18, ' ') + " Moss Bell Callers" +
              std::string(14, ' ') + F + "     " + bar + "\r\n";
  expected += F + margin + "\xCC" + rule + "\xB9\r\n";
  for (int i = 0; i < 5; ++i) {
    expected += F + margin + bar + "    " + N + "Caller " + std::to_string(i) +
                std::string(18, ' ') + M + "Hometown       " + R + "12:00     " + F + bar + "\r\n";
  }
  expected += F + margin + "\xC8" + rule + "\xBC\r\n";
  expected += G + std::string(24, ' ') + std::string(creditText) + "\r\n";
  EXPECT_EQ(file, expected);
}

TEST(Bulletin, SizesWithDarkAndBrightColours) {
  BoardDir dir;
  EXPECT_EQ(writeAndRead(settings(0), fullHistory()).size(), 1041 + creditText.size());
  EXPECT_EQ(writeAndRead(settings(8), fullHistory()).size(), 1177 + creditText.size());
}

TEST(Bulletin, EveryFramedRowEndsAtColumn67OnAFreshBoard) {
  BoardDir dir;
  CallerHistory fresh;
  fresh.entries[0] = {"NEWCOMER", std::string("Town\0\0\0\0\0\0", 10), "1:00 "};
  std::vector<std::string> lines = linesOf(writeAndRead(settings(9), fresh));
  ASSERT_EQ(lines.size(), 12u);
  for (std::size_t i = 1; i <= 10; ++i) {
    EXPECT_EQ(screenColumns(lines[i]), 67u) << "line " << i + 1;
    EXPECT_EQ(lines[i].back(), i == 1 ? '\xBB' : i == 4 ? '\xB9' : i == 10 ? '\xBC' : '\xBA');
  }
}

struct ColumnCase {
  std::string text;
  std::size_t width;
  std::string shown;
};

class ColumnTextTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnTextTest, FillsCutsAndBlanksControls) {
  EXPECT_EQ(columnText(GetParam().text, GetParam().width), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnTextTest,
    ::testing::Values(ColumnCase{"Bob", 26, "Bob" + std::string(23, ' ')},
                      ColumnCase{std::string(26, 'x'), 26, std::string(26, 'x')},
                      ColumnCase{std::string(40, 'y'), 26, std::string(26, 'y')},
                      ColumnCase{"", 26, std::string(26, ' ')},
                      ColumnCase{"", 10, std::string(10, ' ')},
                      ColumnCase{"abcdefghijkl", 10, "abcdefghij"}, ColumnCase{"ab", 5, "ab   "},
                      ColumnCase{"\x1b[2J\x1a\r\n\a\x7f", 10, " [2J      "},
                      ColumnCase{std::string("\0\0", 2), 5, "     "},
                      ColumnCase{"\x80\xff\xc9", 5, "\x80\xff\xc9  "}));

TEST(Bulletin, HostileNameShowsSpacesInItsRow) {
  BoardDir dir;
  CallerHistory h = fullHistory();
  h.entries[0].name = "EVIL\x1b[2J\x1aX\rY";
  std::vector<std::string> lines = linesOf(writeAndRead(settings(1), h));
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_NE(lines[5].find("EVIL [2J X Y"), std::string::npos);
  EXPECT_EQ(screenColumns(lines[5]), 67u);
}

TEST(Bulletin, WriteFailureFailsTheStageAndKeepsAcceptedBytes) {
  BoardDir dir;
  support::FaultyFileSystem files;
  LateClose late;
  files.failOn("write", 2, platform::ErrorKind::diskFull, true);
  EXPECT_THROW(writeBulletin(files, settings(1), fullHistory(), ColourTable(), late), StageFailure);
  EXPECT_EQ(readFile("LAST.ans").size(), 512u + 256u);
  EXPECT_EQ(files.openFiles(), 0u);
}

TEST(Bulletin, OpenAndCloseFailuresFailTheStage) {
  BoardDir dir;
  for (const char* operation : {"open", "close"}) {
    support::FaultyFileSystem files;
    LateClose late;
    files.failOn(operation, 1);
    EXPECT_THROW(writeBulletin(files, settings(1), fullHistory(), ColourTable(), late),
                 StageFailure)
        << operation;
  }
}

}  // namespace
}  // namespace mossbell
