#include "bulletin/colour_table.h"

#include <gtest/gtest.h>

namespace mossbell {
namespace {

TEST(ColourTable, EverySequenceExactly) {
  const char* expected[16] = {
      "\x1b[0m\x1b[30m",        "\x1b[0m\x1b[34m",        "\x1b[0m\x1b[32m",
      "\x1b[0m\x1b[36m",        "\x1b[0m\x1b[31m",        "\x1b[0m\x1b[35m",
      "\x1b[0m\x1b[33m",        "\x1b[0m\x1b[37m",        "\x1b[0m\x1b[1m\x1b[30m",
      "\x1b[0m\x1b[1m\x1b[34m", "\x1b[0m\x1b[1m\x1b[32m", "\x1b[0m\x1b[1m\x1b[36m",
      "\x1b[0m\x1b[1m\x1b[31m", "\x1b[0m\x1b[1m\x1b[35m", "\x1b[0m\x1b[1m\x1b[33m",
      "\x1b[0m\x1b[1m\x1b[37m"};
  ColourTable table;
  for (ColourIndex c = 0; c < 16; ++c) {
    EXPECT_EQ(table.colourSequence(c), expected[c]) << "colour " << c;
    EXPECT_EQ(table.colourSequence(c).size(), c < 8 ? 9u : 13u);
  }
}

TEST(ColourTable, OutOfRangeUsesTheLowFourBits) {
  ColourTable table;
  EXPECT_EQ(table.colourSequence(16), table.colourSequence(0));
  EXPECT_EQ(table.colourSequence(31), table.colourSequence(15));
  EXPECT_EQ(table.colourSequence(-1), table.colourSequence(15));
  EXPECT_EQ(table.colourSequence(-16), table.colourSequence(0));
  EXPECT_EQ(table.colourSequence(32767), table.colourSequence(15));
  EXPECT_EQ(table.colourSequence(-32768), table.colourSequence(0));
}

TEST(ColourTable, ClearScreenIsFourBytes) {
  EXPECT_EQ(clearScreen, "\x1b[2J");
}

}  // namespace
}  // namespace mossbell
