// The console's byte contract: the only escape sequences the console code
// sends to a screen, built here, and the reading of them back, used by a
// screen that carries them out itself (the Windows console functions). A
// sequence that readScreenSequence does not accept is one no screen code
// has to obey.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mossbell::platform {

// What one screen sequence asks of the screen.
enum class ScreenCommand {
  colour,  // ESC [ parameters m: the colours of text drawn from now on
  clear,   // ESC [ 2 J: blank the screen in the current colours
  home,    // ESC [ H: the cursor to the top left
  up,      // ESC [ A: the cursor one row up, not past the top
  down,    // ESC [ B: one row down, not past the bottom
  right,   // ESC [ C: one column right, not past the last
  left,    // ESC [ D: one column left, not past the first
};

// Every command of the contract, for code and tests that go over all of them.
inline constexpr std::array<ScreenCommand, 7> screenCommands = {
    ScreenCommand::colour, ScreenCommand::clear, ScreenCommand::home, ScreenCommand::up,
    ScreenCommand::down,   ScreenCommand::right, ScreenCommand::left,
};

// The sequence that carries out `command`; for colour, the reset to the
// screen's own colours (light grey on black): ESC [ 0 m.
std::string_view sequenceOf(ScreenCommand command);

// The colours of text drawn from now on, after a reset: `foreground` and
// `background` are ANSI colours 0-15 (0-7 the ANSI digits, 8-15 their
// bright forms); only their low four bits count. "ESC[0;96;40m" is bright
// cyan on black.
std::string colourSequence(int foreground, int background);

// One parameter of a colour sequence, as the screen carries it out.
struct ColourStep {
  enum class Kind {
    reset,       // 0: light grey on black
    bold,        // 1: the bright form of the foreground
    foreground,  // 30-37, 90-97
    background,  // 40-47, 100-107
  };
  Kind kind;
  int colour = 0;  // foreground and background: the ANSI colour 0-15
};

// A sequence read back.
struct ScreenSequence {
  ScreenCommand command;
  std::vector<ColourStep> colours;  // colour: its parameters in order
};

// The length of the escape sequence at the start of `bytes`, which starts
// with ESC: a control sequence ESC [ digits-and-semicolons final up to its
// final byte, or ESC and the one byte after it. 0 when `bytes` ends first.
std::size_t sequenceLength(std::string_view bytes);

// What a whole sequence asks, when it is one of the contract's (the forms
// that sequenceOf and colourSequence build, a colour sequence with any of
// its parameters); nothing for every other sequence.
std::optional<ScreenSequence> readScreenSequence(std::string_view sequence);

}  // namespace mossbell::platform
