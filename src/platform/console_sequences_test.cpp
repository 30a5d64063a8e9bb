// The console's byte contract: what it builds reads back as the same
// command, and nothing outside it is read as a command.
#include "platform/console_sequences.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace mossbell::platform {
namespace {

using Kind = ColourStep::Kind;

TEST(ConsoleSequences, EveryCommandReadsBackAsItself) {
  for (ScreenCommand command : screenCommands) {
    std::string_view sequence = sequenceOf(command);
    // A command absent from the table gives an empty sequence. Stopping here also matters for the
    // messages below, as substr(1) throws on an empty view.
    ASSERT_FALSE(sequence.empty());
    // The messages leave out the escape byte, so a failure prints readable text and does not act
    // on the terminal that shows it.
    EXPECT_EQ(sequenceLength(sequence), sequence.size()) << sequence.substr(1);
    std::optional<ScreenSequence> read = readScreenSequence(sequence);
    ASSERT_TRUE(read) << sequence.substr(1);
    EXPECT_EQ(read->command, command) << sequence.substr(1);
  }
  std::optional<ScreenSequence> reset = readScreenSequence(sequenceOf(ScreenCommand::colour));
  ASSERT_TRUE(reset);
  ASSERT_EQ(reset->colours.size(), 1U);
  EXPECT_EQ(reset->colours[0].kind, Kind::reset);
}

// Every foreground and background: a reset, then the two colours.
TEST(ConsoleSequences, EveryColourPairReadsBackAsItsColours) {
  EXPECT_EQ(colourSequence(11, 0), "\x1b[0;93;40m");
  EXPECT_EQ(colourSequence(4, 15), "\x1b[0;34;107m");
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 16; ++bg) {
      std::string sequence = colourSequence(fg, bg);
      std::optional<ScreenSequence> read = readScreenSequence(sequence);
      ASSERT_TRUE(read) << sequence.substr(1);
      EXPECT_EQ(read->command, ScreenCommand::colour);
      // Has to stop the test on a mismatch, because the lines below index the three steps
      // directly.
      ASSERT_EQ(read->colours.size(), 3U) << sequence.substr(1);
      EXPECT_EQ(read->colours[0].kind, Kind::reset);
      EXPECT_EQ(read->colours[1].kind, Kind::foreground);
      EXPECT_EQ(read->colours[1].colour, fg);
      EXPECT_EQ(read->colours[2].kind, Kind::background);
      EXPECT_EQ(read->colours[2].colour, bg);
    }
  }
  // 19 & 15 is 3 and -1 & 15 is 15, so numbers out of range wrap and still build a valid sequence.
  EXPECT_EQ(colourSequence(16 + 3, -1), colourSequence(3, 15));  // the low four bits
}

struct ReadCase {
  const char* name;
  std::string sequence;
  std::optional<ScreenCommand> command;  // nothing: outside the contract
  friend void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }
};

class ConsoleSequenceReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ConsoleSequenceReadTest, ReadsOnlyTheContractsForms) {
  std::optional<ScreenSequence> read = readScreenSequence(GetParam().sequence);
  // Presence is compared first, so a case outside the contract ends here with both sides empty.
  // Only the command is checked after that, not the colour steps.
  ASSERT_EQ(read.has_value(), GetParam().command.has_value());
  if (read) {
    EXPECT_EQ(read->command, *GetParam().command);
  }
}

// The refused cases fail at different points. "2A", "5;1H", "J" and "3J" are well formed but equal
// no table entry, 5 and 38 map to no colour step, and "0030" has too many digits. "\x1b[0;3" has
// no final byte, and "\x1b[Ax" goes on after its own. "\x1b" and "c" are separate literals because
// c is a hex digit and would join the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleSequenceReadTest,
    ::testing::Values(ReadCase{"BoldAndColour", "\x1b[1;31m", ScreenCommand::colour},
                      ReadCase{"EmptyColourIsAReset", "\x1b[m", ScreenCommand::colour},
                      ReadCase{"BrightBackground", "\x1b[107m", ScreenCommand::colour},
                      ReadCase{"CursorQuestion", "\x1b[6n", std::nullopt},
                      ReadCase{"MoveByCount", "\x1b[2A", std::nullopt},
                      ReadCase{"HomeToARow", "\x1b[5;1H", std::nullopt},
                      ReadCase{"ClearBelow", "\x1b[J", std::nullopt},
                      ReadCase{"ClearScrollback", "\x1b[3J", std::nullopt},
                      ReadCase{"EraseLine", "\x1b[K", std::nullopt},
                      ReadCase{"Blink", "\x1b[5m", std::nullopt},
                      ReadCase{"PaletteColour", "\x1b[38;5;1m", std::nullopt},
                      ReadCase{"LongNumber", "\x1b[0030m", std::nullopt},
                      ReadCase{"EmptyParameterIsAReset", "\x1b[31;;40m", ScreenCommand::colour},
                      ReadCase{"NotAControlSequence", "\x1b" "c", std::nullopt},
                      ReadCase{"CutShort", "\x1b[0;3", std::nullopt},
                      ReadCase{"TextAfterTheFinal", "\x1b[Ax", std::nullopt}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// `length` counts from the escape byte through the final byte; 0 means that the bytes end before
// the sequence does.
struct LengthCase {
  const char* name;
  std::string bytes;
  std::size_t length;
  friend void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.name; }
};

class ConsoleSequenceLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ConsoleSequenceLengthTest, EndsAtTheFinalByte) {
  EXPECT_EQ(sequenceLength(GetParam().bytes), GetParam().length);
}

// "\x1b[0;93;40m" is two opening bytes, seven of parameters and the final m, 10 in all, and the
// text after it is not counted. An escape followed by anything but [ is 2 bytes long. An escape
// alone gives 0, as does a parameter list without a final byte, so a caller can tell an unfinished
// sequence from a whole one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleSequenceLengthTest,
    ::testing::Values(LengthCase{"Colour", "\x1b[0;93;40mText", 10},
                      LengthCase{"NoParameters", "\x1b[HText", 3},
                      LengthCase{"TwoBytesWhenNotAControlSequence", "\x1b" "cText", 2},
                      LengthCase{"EscapeAlone", "\x1b", 0},
                      LengthCase{"CutBeforeTheFinal", "\x1b[0;9", 0}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mossbell::platform
