/*
 * Builds the console's escape sequences and reads them back. One table serves both directions:
 * sequenceOf looks up a command in it, and readScreenSequence compares whole sequences with it.
 * Sequences ending in m take another path, where stepsOf splits the parameters and stepOf maps
 * each number, and a single unknown number refuses the whole sequence.
 */
#include "platform/console_sequences.h"

namespace mossbell::platform {
namespace {

// Each command's parameters and final byte, as sequenceOf builds it.
struct Form {
  ScreenCommand command;
  std::string_view sequence;
};

// The colour entry serves sequenceOf alone, since reading handles a final m before it comes to
// this table.
constexpr std::array<Form, 7> forms = {{
    {ScreenCommand::colour, "\x1b[0m"},
    {ScreenCommand::clear, "\x1b[2J"},
    {ScreenCommand::home, "\x1b[H"},
    {ScreenCommand::up, "\x1b[A"},
    {ScreenCommand::down, "\x1b[B"},
    {ScreenCommand::right, "\x1b[C"},
    {ScreenCommand::left, "\x1b[D"},
}};

// The step of one colour parameter; nothing for a number outside the contract.
std::optional<ColourStep> stepOf(int value) {
  using Kind = ColourStep::Kind;
  if (value == 0) return ColourStep{Kind::reset};
  if (value == 1) return ColourStep{Kind::bold};
  if (value >= 30 && value <= 37) return ColourStep{Kind::foreground, value - 30};
  // Bright colours continue the numbering at 8: 96 gives 96 - 90 + 8 = 14.
  if (value >= 90 && value <= 97) return ColourStep{Kind::foreground, value - 90 + 8};
  if (value >= 40 && value <= 47) return ColourStep{Kind::background, value - 40};
  if (value >= 100 && value <= 107) return ColourStep{Kind::background, value - 100 + 8};
  return std::nullopt;
}

// The steps of colour parameters ("0;96;40"; empty is a reset); nothing
// when one of them is no number of the contract.
std::optional<std::vector<ColourStep>> stepsOf(std::string_view parameters) {
  std::vector<ColourStep> steps;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = parameters.find(';', start);
    std::string_view number = parameters.substr(start, end - start);
    // Three digits are enough for 107 and keep `value` far from overflow; "0030" is refused
    // although it equals 30.
    if (number.size() > 3) return std::nullopt;
    // An empty parameter leaves this at 0, a reset, so "31;;40" gives foreground 1, reset,
    // background 0.
    int value = 0;
    for (char c : number) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    std::optional<ColourStep> step = stepOf(value);
    if (!step) return std::nullopt;
    steps.push_back(*step);
    if (end == std::string_view::npos) return steps;
    start = end + 1;
  }
}

}  // namespace

std::string_view sequenceOf(ScreenCommand command) {
  for (const Form& form : forms) {
    if (form.command == command) return form.sequence;
  }
  return {};
}

std::string colourSequence(int foreground, int background) {
  int fg = foreground & 15;
  int bg = background & 15;
  int fgCode = fg < 8 ? 30 + fg : 90 + fg - 8;
  int bgCode = bg < 8 ? 40 + bg : 100 + bg - 8;
  return "\x1b[0;" + std::to_string(fgCode) + ";" + std::to_string(bgCode) + "m";
}

std::size_t sequenceLength(std::string_view bytes) {
  if (bytes.size() < 2) return 0;
  if (bytes[1] != '[') return 2;
  // The first byte that is neither digit nor semicolon is the final one, whatever it is; whether
  // the contract has it is decided in readScreenSequence.
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    char c = bytes[i];
    if ((c < '0' || c > '9') && c != ';') return i + 1;
  }
  return 0;
}

std::optional<ScreenSequence> readScreenSequence(std::string_view sequence) {
  if (sequence.size() < 3 || sequence.substr(0, 2) != "\x1b[") return std::nullopt;
  // Refuses a sequence cut short, whose length is 0, and one with text after it: "\x1b[Ax"
  // measures 3 of 4 bytes.
  if (sequenceLength(sequence) != sequence.size()) return std::nullopt;
  if (sequence.back() == 'm') {
    std::optional<std::vector<ColourStep>> steps = stepsOf(sequence.substr(2, sequence.size() - 3));
    if (!steps) return std::nullopt;
    return ScreenSequence{ScreenCommand::colour, std::move(*steps)};
  }
  for (const Form& form : forms) {
    if (form.sequence == sequence) return ScreenSequence{form.command, {}};
  }
  return std::nullopt;
}

}  // namespace mossbell::platform
