/*
 * Checks the colour table in two parts. The first compares the sequence of each PC colour from 0
 * to 15 with its literal bytes. The second relies on those results and only compares entries with
 * each other, showing that a number outside the range gets the sequence of its low four bits.
 */
#include "bulletin/colour_table.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/board_test.h"

namespace mossbell {
namespace {

// One PC colour and the exact sequence that switches an ANSI screen to it.
struct SequenceCase {
  std::string name;
  ColourIndex colour;
  std::string sequence;
  // GoogleTest calls this to print a failing parameter, so the report shows the case's name
  // instead of raw escape bytes.
  friend void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.name; }
};

class ColourSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(ColourSequenceTest, ResetsThenSetsTheColour) {
  // The temporary table lives until the end of the full expression, so the returned reference is
  // still valid while it is compared.
  EXPECT_EQ(ColourTable().colourSequence(GetParam().colour), GetParam().sequence);
}

// PC and ANSI order the colour bits oppositely: 1 and 4 change places, as do 3 and 6, while 0, 2,
// 5 and 7 keep their digit. Colours 8 to 15 repeat the digits of 0 to 7 with bold added.
INSTANTIATE_TEST_SUITE_P(Colours, ColourSequenceTest,
                         ::testing::Values(SequenceCase{"Black", 0, "\x1b[0m\x1b[30m"},
                                           SequenceCase{"Blue", 1, "\x1b[0m\x1b[34m"},
                                           SequenceCase{"Green", 2, "\x1b[0m\x1b[32m"},
                                           SequenceCase{"Cyan", 3, "\x1b[0m\x1b[36m"},
                                           SequenceCase{"Red", 4, "\x1b[0m\x1b[31m"},
                                           SequenceCase{"Magenta", 5, "\x1b[0m\x1b[35m"},
                                           SequenceCase{"Brown", 6, "\x1b[0m\x1b[33m"},
                                           SequenceCase{"LightGrey", 7, "\x1b[0m\x1b[37m"},
                                           SequenceCase{"DarkGrey", 8, "\x1b[0m\x1b[1m\x1b[30m"},
                                           SequenceCase{"LightBlue", 9, "\x1b[0m\x1b[1m\x1b[34m"},
                                           SequenceCase{"LightGreen", 10, "\x1b[0m\x1b[1m\x1b[32m"},
                                           SequenceCase{"LightCyan", 11, "\x1b[0m\x1b[1m\x1b[36m"},
                                           SequenceCase{"LightRed", 12, "\x1b[0m\x1b[1m\x1b[31m"},
                                           SequenceCase{"LightMagenta", 13,
                                                        "\x1b[0m\x1b[1m\x1b[35m"},
                                           SequenceCase{"Yellow", 14, "\x1b[0m\x1b[1m\x1b[33m"},
                                           SequenceCase{"White", 15, "\x1b[0m\x1b[1m\x1b[37m"}),
                         support::CaseName());

// A number outside 0-15 and the colour whose sequence it gets: its low four bits.
struct OutOfRangeCase {
  std::string name;
  ColourIndex colour;
  ColourIndex lowBits;
  friend void PrintTo(const OutOfRangeCase& c, std::ostream* out) { *out << c.name; }
};

class OutOfRangeColourTest : public ::testing::TestWithParam<OutOfRangeCase> {};

TEST_P(OutOfRangeColourTest, UsesTheLowFourBits) {
  ColourTable table;
  EXPECT_EQ(table.colourSequence(GetParam().colour), table.colourSequence(GetParam().lowBits));
}

// The cases sit at the edges of a 16-bit number: 32767 ends in four one bits and gives 15, while
// -32768 and -16 end in four zero bits and give 0.
INSTANTIATE_TEST_SUITE_P(
    Numbers, OutOfRangeColourTest,
    ::testing::Values(OutOfRangeCase{"Sixteen", 16, 0}, OutOfRangeCase{"ThirtyOne", 31, 15},
                      OutOfRangeCase{"MinusOne", -1, 15}, OutOfRangeCase{"MinusSixteen", -16, 0},
                      OutOfRangeCase{"Largest", 32767, 15}, OutOfRangeCase{"Smallest", -32768, 0}),
    support::CaseName());

}  // namespace
}  // namespace mossbell
