/*
 * Checks the bulletin's bytes, column widths and failure behaviour. Most tests build settings and
 * a caller history, write the bulletin through writeAndRead, then compare the file read back,
 * whole or split by linesOf. The refusal and write failure tests instead call the writer directly
 * on the fixture's file system, where a fault has been set. Line indexes are the same throughout:
 * 0 clears the screen, 1 to 4 are the frame's head, 5 to 9 the callers, 10 the bottom edge and 11
 * the credit.
 */
#include "bulletin/bulletin_writer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <sstream>
#include <vector>

#include "core/stage_failure.h"
#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/fake_platform.h"

namespace mossbell {
namespace {

using support::readFile;

// Gives the six roles consecutive colours, so a swapped role changes the bytes. The title is 24 +
// 8 + 23 = 55 columns, exactly the frame's inner width.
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
  // Text after the last CR LF is never added to the result; the check below the loop reports it,
  // since `start` then falls short of the file's size.
  for (std::size_t end; (end = file.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(file.substr(start, end - start));
  }
  EXPECT_EQ(start, file.size()) << "the file must end with a line end";
  return lines;
}

// The columns a line takes on an ANSI screen: its bytes less escape sequences.
std::size_t screenColumns(const std::string& line) {
  // Every remaining byte counts as one column, so an escape sequence ending in anything but m or J
  // would be counted and make the row look too wide.
  return std::regex_replace(line, std::regex("\x1b\\[[0-9;]*[mJ]"), "").size();
}

std::string writeAndRead(const BulletinSettings& s, const CallerHistory& h) {
  support::FaultyFileSystem files;
  LateClose late;
  writeBulletin(files, s, h, ColourTable(), late);
  // Checked before the file is read back, so a writer that leaves its handle open is caught here.
  EXPECT_EQ(files.openFiles(), 0u);
  return readFile(s.bulletinBase + ".ans");
}

using Bulletin = support::BoardTest;

TEST_F(Bulletin, ExactBytesOfEveryLine) {
  // With base 1 the roles get colours 1 to 6. The letters below are their sequences, and G is dark
  // grey, colour 8, which the settings don't choose.
  std::string file = writeAndRead(settings(1), fullHistory());
  const std::string F = "\x1b[0m\x1b[34m", T = "\x1b[0m\x1b[32m", H = "\x1b[0m\x1b[36m",
                    N = "\x1b[0m\x1b[31m", M = "\x1b[0m\x1b[35m", R = "\x1b[0m\x1b[33m",
                    G = "\x1b[0m\x1b[1m\x1b[30m";
  const std::string margin(10, ' '), rule(55, '\xCD'), bar = "\xBA";
  std::string expected = "\x1b[2J\r\n";
  expected += F + margin + "\xC9" + rule + "\xBB\r\n";
  expected += F + margin + bar + T + std::string(24, ' ') + "My Board" + std::string(23, ' ') + F +
              bar + "\r\n";
  // The frame colour returns before the last 5 blanks, not at the bar: 18 + 18 + 14 + 5 = 55
  // columns.
  expected += F + margin + bar + H + std::string(18, ' ') + " Moss Bell Callers" +
              std::string(14, ' ') + F + "     " + bar + "\r\n";
  expected += F + margin + "\xCC" + rule + "\xB9\r\n";
  // Each row fills the 55 inner columns: 4 blanks, 26 for the name, 10 + 5 for the middle and 5 +
  // 5 for the right.
  for (int i = 0; i < 5; ++i) {
    expected += F + margin + bar + "    " + N + "Caller " + std::to_string(i) +
                std::string(18, ' ') + M + "Hometown       " + R + "12:00     " + F + bar + "\r\n";
  }
  expected += F + margin + "\xC8" + rule + "\xBC\r\n";
  expected += G + std::string(24, ' ') + std::string(creditText) + "\r\n";
  EXPECT_EQ(file, expected);
}

// The file and the preview share one layout: the file is the lines, each
// ended by CR LF.
TEST_F(Bulletin, FileHoldsTheBulletinLinesEachEndedByCrLf) {
  CallerHistory h = fullHistory();
  h.entries[2].name = "EVIL\x1b[2J";
  std::vector<std::string> lines = bulletinLines(settings(9), h, ColourTable());
  // An assertion that stops the test, because the lines are indexed below.
  ASSERT_EQ(lines.size(), bulletinLineCount);
  EXPECT_EQ(linesOf(writeAndRead(settings(9), h)), lines);
  EXPECT_EQ(lines[0], "\x1b[2J");
  EXPECT_EQ(lines[7], "\x1b[0m\x1b[1m\x1b[34m" + std::string(10, ' ') + "\xBA    " +
                          "\x1b[0m\x1b[1m\x1b[31mEVIL [2J" + std::string(18, ' ') +
                          "\x1b[0m\x1b[1m\x1b[35mHometown       \x1b[0m\x1b[1m\x1b[33m12:00     " +
                          "\x1b[0m\x1b[1m\x1b[34m\xBA");
  for (std::size_t i = 1; i <= 10; ++i) {
    EXPECT_EQ(screenColumns(lines[i]), bulletinColumns) << "line " << i + 1;
  }
}

// Colours 0 to 7 take 9 bytes a sequence, 8 to 15 take 13: the bulletin's
// size with six colours from one half or the other.
struct SizeCase {
  std::string name;
  ColourIndex firstColour;
  // The size without the credit text. The bulletin holds 34 sequences chosen by the settings, each
  // 4 bytes longer when bright: 1041 + 34 * 4 = 1177. The credit's own colour is the same in both
  // cases.
  std::size_t size;
  friend void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }
};

using BulletinSizeTest = support::BoardCaseTest<SizeCase>;

TEST_P(BulletinSizeTest, GrowsWithTheColourSequences) {
  EXPECT_EQ(writeAndRead(settings(GetParam().firstColour), fullHistory()).size(),
            GetParam().size + creditText.size());
}

INSTANTIATE_TEST_SUITE_P(Colours, BulletinSizeTest,
                         ::testing::Values(SizeCase{"Dark", 0, 1041}, SizeCase{"Bright", 8, 1177}),
                         support::CaseName());

TEST_F(Bulletin, EveryFramedRowEndsAtColumn67OnAFreshBoard) {
  CallerHistory fresh;
  // The length is passed because a plain literal would end at its first zero byte. The other four
  // entries stay as CallerHistory makes them, and their rows must still reach the right edge.
  fresh.entries[0] = {"NEWCOMER", std::string("Town\0\0\0\0\0\0", 10), "1:00 "};
  std::vector<std::string> lines = linesOf(writeAndRead(settings(9), fresh));
  ASSERT_EQ(lines.size(), 12u);
  for (std::size_t i = 1; i <= 10; ++i) {
    EXPECT_EQ(screenColumns(lines[i]), 67u) << "line " << i + 1;
    // The last byte shows the row's kind: top corner, divider, bottom corner, or the plain bar of
    // the other rows.
    EXPECT_EQ(lines[i].back(), i == 1 ? '\xBB' : i == 4 ? '\xB9' : i == 10 ? '\xBC' : '\xBA');
  }
}

struct ColumnCase {
  std::string name;
  std::string text;
  std::size_t width;
  std::string shown;
  friend void PrintTo(const ColumnCase& c, std::ostream* out) { *out << c.name; }
};

class ColumnTextTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnTextTest, FillsCutsAndBlanksControls) {
  // Controls are replaced one for one before the width is filled: the 9 bytes of
  // ControlBytesBlanked keep their places and one blank is added to reach 10. Bytes from 0x80 up
  // pass through, since the frame's character set draws them.
  EXPECT_EQ(columnText(GetParam().text, GetParam().width), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnTextTest,
    ::testing::Values(ColumnCase{"ShortNameFilled", "Bob", 26, "Bob" + std::string(23, ' ')},
                      ColumnCase{"NameExactly", std::string(26, 'x'), 26, std::string(26, 'x')},
                      ColumnCase{"LongNameCut", std::string(40, 'y'), 26, std::string(26, 'y')},
                      ColumnCase{"EmptyName", "", 26, std::string(26, ' ')},
                      ColumnCase{"EmptyMiddle", "", 10, std::string(10, ' ')},
                      ColumnCase{"LongMiddleCut", "abcdefghijkl", 10, "abcdefghij"},
                      ColumnCase{"ShortRightFilled", "ab", 5, "ab   "},
                      ColumnCase{"ControlBytesBlanked", "\x1b[2J\x1a\r\n\a\x7f", 10, " [2J      "},
                      ColumnCase{"ZeroBytesBlanked", std::string("\0\0", 2), 5, "     "},
                      ColumnCase{"HighBytesKept", "\x80\xff\xc9", 5, "\x80\xff\xc9  "}),
    support::CaseName());

TEST_F(Bulletin, HostileNameShowsSpacesInItsRow) {
  CallerHistory h = fullHistory();
  h.entries[0].name = "EVIL\x1b[2J\x1aX\rY";
  std::vector<std::string> lines = linesOf(writeAndRead(settings(1), h));
  ASSERT_EQ(lines.size(), 12u);
  // Each control byte leaves exactly one space, so the bytes around it keep their columns.
  EXPECT_NE(lines[5].find("EVIL [2J X Y"), std::string::npos);
  EXPECT_EQ(screenColumns(lines[5]), 67u);
}

TEST_F(Bulletin, WriteFailureFailsTheStageAndKeepsAcceptedBytes) {
  LateClose late;
  // The fault strikes the second write. The whole bulletin is over 1041 bytes, so the 768 expected
  // below are a cut file that is left in place.
  files_.failOn("write", 2, platform::ErrorKind::diskFull, true);
  EXPECT_THROW(writeBulletin(files_, settings(1), fullHistory(), ColourTable(), late),
               StageFailure);
  EXPECT_EQ(readFile("LAST.ans").size(), 512u + 256u);
  EXPECT_EQ(files_.openFiles(), 0u);
}

// An open or close refused: the stage fails and no file is left open.
struct RefusalCase {
  std::string name;
  std::string operation;
  // A refused open creates nothing; a refused close comes after the file was made, so the file
  // remains.
  bool fileLeft;
  friend void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }
};

using BulletinRefusalTest = support::BoardCaseTest<RefusalCase>;

TEST_P(BulletinRefusalTest, FailsTheStage) {
  LateClose late;
  files_.failOn(GetParam().operation, 1);
  EXPECT_THROW(writeBulletin(files_, settings(1), fullHistory(), ColourTable(), late),
               StageFailure);
  EXPECT_EQ(support::fileExists("LAST.ans"), GetParam().fileLeft);
  EXPECT_EQ(files_.openFiles(), 0u);
  // The exception alone carries the failure; it must not be reported a second time through `late`.
  EXPECT_FALSE(late.failure.has_value());
}

INSTANTIATE_TEST_SUITE_P(Operations, BulletinRefusalTest,
                         ::testing::Values(RefusalCase{"Open", "open", false},
                                           RefusalCase{"Close", "close", true}),
                         support::CaseName());

}  // namespace
}  // namespace mossbell
