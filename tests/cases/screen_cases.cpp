// Screen cases that both screen test programs run (screen_board.h): the
// built mossbell on a terminal that held old text, and what the emulator's
// screen shows afterwards.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cases/screen_board.h"
#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/emulated_screen.h"
#include "support/expectations.h"

namespace mossbell::cases {
namespace {

using support::bannerLine;
using support::bannerText;
using support::configurationLines;
using support::EmulatedScreen;
using support::excludedLead;
using support::expectLightCyanRows;
using support::RowsCase;
using support::rowsOf;

TEST_P(ScreenRows, ClearsTheScreenAndDrawsEveryRowInLightCyan) {
  const RowsCase& c = GetParam();
  if (!c.listedCaller.empty()) writeListedCaller(c.listedCaller);
  EmulatedScreen screen(25, c.columns);
  screen.feed("old text\r\nmore old text\r\n");
  EXPECT_EQ(screen.run(onTerminal()), c.status);
  expectLightCyanRows(screen, c.rows);
}

const std::string name50(50, 'N');

INSTANTIATE_TEST_SUITE_P(
    Runs, ScreenRows,
    ::testing::Values(
        RowsCase{"NoConfiguration", 80, "", 1, rowsOf(bannerLine + configurationLines)},
        RowsCase{"WrapsAtTheTerminalWidth", 40, "", 1,
                 rowsOf(bannerText.substr(0, 40) + "\r\n" + bannerText.substr(40) + "\r\n" +
                        configurationLines)},
        RowsCase{"ListedNameOf50BytesOnItsOwnRow", 80, name50, 0,
                 rowsOf(bannerLine + excludedLead + "\r\n" + name50 + "\r\n")},
        RowsCase{"ListedNameOf90BytesWraps", 80, std::string(80, 'A') + std::string(10, 'B'), 0,
                 rowsOf(bannerLine + excludedLead + "\r\n" + std::string(80, 'A') + "\r\n" +
                        std::string(10, 'B') + "\r\n")},
        // Box lines, accents, a face, the house and an escape sequence in a
        // name: each byte is drawn as its code page 437 glyph, and the
        // escape sequence is not obeyed (the banner stays).
        RowsCase{"GlyphsOfANameInCodePage437", 80,
                 "\xC9\xCD\xBB J\x81rgen \xA5\xA3\xA4"
                 "ez \x01\x7f\x1b[2J",
                 0,
                 rowsOf(bannerLine + excludedLead +
                        "\u2554\u2550\u2557 J\u00fcrgen \u00d1\u00fa\u00f1"
                        "ez \u263A\u2302\u2190[2J\r\n")},
        // ESC shows as a left arrow, the bell sounds, 0x01 is a face, 0x9B a
        // cent sign; the screen is not cleared by the name.
        RowsCase{"EscapeInANameIsDrawnAndNotObeyed", 80,
                 "EVIL\x1b[2J\x1b]0;t\x07\x01\x9b"
                 "1mX",
                 0,
                 rowsOf(bannerLine + excludedLead +
                        "EVIL\u2190[2J\u2190]0;t\u263A\u00A2"
                        "1mX\r\n")}),
    support::CaseName());

// A line that fills its row exactly (the 31 bytes of the lead and a name of
// 49) leaves the cursor at the start of the next row, not one further: the
// terminal has moved there already when the row filled.
TEST_F(Screen, AFullRowIsNotFollowedByABlankRow) {
  writeListedCaller(std::string(49, 'N'));
  EmulatedScreen screen(25, 80);
  EXPECT_EQ(screen.run(onTerminal()), 0);
  expectLightCyanRows(screen, rowsOf(bannerLine + excludedLead + std::string(49, 'N') + "\r\n"));
  EXPECT_EQ(screen.cursor(), std::make_pair(3, 1)) << screen.text();
}

// With standard output in a file, the terminal itself is still cleared.
TEST_F(Screen, RedirectedOutputStillClearsTheTerminal) {
  EmulatedScreen screen(25, 80);
  screen.feed("old text\r\nmore old text");
  support::Launch launch = onTerminal();
  launch.out = support::Stream::file(dir_.path() + "/console.txt");
  EXPECT_EQ(screen.run(launch), 1);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(screen.row(r), "") << "row " << r;
  EXPECT_EQ(support::readFile("console.txt"), bannerLine + configurationLines);
}

// Children that leave the cursor somewhere on the row, and where "Done." goes.
struct DoneCase {
  std::string name;
  std::string converterPrints;
  bool converterEndsLine;
  std::string compilerPrints;
  bool compilerEndsLine;
  std::vector<std::string> rows;  // from row 1
  friend void PrintTo(const DoneCase& c, std::ostream* out) { *out << c.name; }
};

class DoneRow : public ScreenTest, public ::testing::WithParamInterface<DoneCase> {};

TEST_P(DoneRow, ContinuesWhereTheChildrenLeftTheCursor) {
  const DoneCase& c = GetParam();
  writeStandIn("ansi2mec", c.converterPrints, c.converterEndsLine);
  writeStandIn("mecca", c.compilerPrints, c.compilerEndsLine);
  support::writeBoard();
  EmulatedScreen screen(25, 80);
  EXPECT_EQ(screen.run(onTerminal()), 0);
  for (std::size_t r = 0; r < c.rows.size(); ++r) {
    EXPECT_EQ(screen.row(static_cast<int>(r) + 1), c.rows[r]) << "row " << r + 1 << "\n"
                                                              << screen.text();
  }
  // The last line is ended: the cursor waits at the start of the row below.
  EXPECT_EQ(screen.cursor(), std::make_pair(static_cast<int>(c.rows.size()), 1));
}

INSTANTIATE_TEST_SUITE_P(
    Cursors, DoneRow,
    ::testing::Values(
        DoneCase{"StandInsEndTheirLines", "ansi2mec stand-in", true, "mecca stand-in", true,
                 rowsOf(bannerLine + "ansi2mec stand-in\r\nmecca stand-in\r\nDone.\r\n")},
        DoneCase{"RoomLeftOnTheRow", "converted ", false, "compiled ", false,
                 rowsOf(bannerLine + "converted compiled Done.\r\n")},
        // The cursor was left at column 78: too little room for "Done.".
        DoneCase{"TooLittleRoomLeft", std::string(77, '0'), false, "", false,
                 rowsOf(bannerLine + std::string(77, '0') + "\r\nDone.\r\n")},
        // The row was filled to its last column.
        DoneCase{"RowFilled", std::string(80, '0'), false, "", false,
                 rowsOf(bannerLine + std::string(80, '0') + "\r\nDone.\r\n")}),
    support::CaseName());

}  // namespace
}  // namespace mossbell::cases
