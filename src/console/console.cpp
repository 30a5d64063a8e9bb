#include "console/console.h"

#include "console/cp437.h"
#include "core/colour_digit.h"
#include "platform/console_sequences.h"

namespace mossbell {
namespace {

using platform::ScreenCommand;
using platform::sequenceOf;

constexpr int defaultWidth = 80;
constexpr int cursorAnswerTimeoutMs = 1000;

// The ANSI colour (0-15) of a PC colour; a number outside 0-15 uses its
// low four bits, as a PC text attribute would.
int ansiColour(ColourIndex colour) {
  return (colour & 8) | ansiColourDigit(colour);
}

// The sequence for a PC foreground and background.
std::string colourSequence(ColourIndex foreground, ColourIndex background) {
  return platform::colourSequence(ansiColour(foreground), ansiColour(background));
}

// The sequence that blanks the screen and puts the cursor at the top left.
std::string clearAndHome() {
  return std::string(sequenceOf(ScreenCommand::clear)) +
         std::string(sequenceOf(ScreenCommand::home));
}

int nextTabColumn(int column) {
  return ((column - 1) / 8 + 1) * 8 + 1;
}

}  // namespace

Console::Console(platform::Terminal& terminal)
    : terminal_(terminal),
      screen_(terminal.stdoutIsTerminal() && terminal.takesEscapes()),
      charset_(terminal.screenCharset()),
      escapes_(terminal.takesEscapes()),
      width_(terminal.width() > 0 ? terminal.width() : defaultWidth) {
  if (!screen_) width_ = defaultWidth;
}

void Console::clearConsole() {
  column_ = 1;
  if (!screen_) {
    if (escapes_) terminal_.clearControllingTerminal();  // a dumb terminal gets no escapes
    return;
  }
  terminal_.writeOut(colourSequence(foreground_, background_) + clearAndHome());
}

void Console::setConsoleColour(ColourIndex foreground, ColourIndex background) {
  foreground_ = foreground;
  background_ = background;
  if (screen_) terminal_.writeOut(colourSequence(foreground, background));
}

void Console::printText(std::string_view text) {
  output(text);
}

void Console::printLine(std::string_view text) {
  output(text);
  std::string out;
  if (screen_) {
    screenLineEnd(out);
  } else {
    out = "\r\n";
    column_ = 1;
  }
  terminal_.writeOut(out);
}

void Console::continueAfterChildProcess() {
  if (!screen_) return;  // a child's output does not move the stream's column
  column_ = terminal_.cursorColumn(cursorAnswerTimeoutMs).value_or(1);
}

void Console::output(std::string_view text) {
  std::string out;
  auto n = static_cast<long long>(text.size());
  if (column_ != 1 && n > width_ - column_ + 1) {
    if (screen_) {
      screenLineEnd(out);
    } else {
      out += "\r\n";
      column_ = 1;
    }
  }
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (screen_) {
      screenByte(byte, out);
    } else {
      streamByte(byte, out);
    }
  }
  terminal_.writeOut(out);
}

void Console::streamByte(unsigned char byte, std::string& out) {
  if (byte == 10 || byte == 13) {
    out += "\r\n";
    column_ = 1;
    return;
  }
  out.push_back(static_cast<char>(byte));
  if (byte == 11 || byte == 12) {
    column_ = 1;
  } else if (byte == 9) {
    column_ = nextTabColumn(column_);
  } else {
    ++column_;
  }
}

// Carries out the control bytes the PC screen obeys; draws every other byte.
void Console::screenByte(unsigned char byte, std::string& out) {
  switch (byte) {
    case 7:
      out += "\a";
      return;
    case 9:
      do {
        screenCell(" ", out);
      } while (!atTabStop());
      return;
    case 10:
    case 13:
      screenLineEnd(out);
      return;
    case 11:
      out += sequenceOf(ScreenCommand::home);
      column_ = 1;
      return;
    case 12:
      out += clearAndHome();
      column_ = 1;
      return;
    case 28:
      if (column_ < width_) {
        out += sequenceOf(ScreenCommand::right);
        ++column_;
      }
      return;
    case 29:
      column_ = column_ > width_ ? width_ : column_;
      if (column_ > 1) {
        out += sequenceOf(ScreenCommand::left);
        --column_;
      }
      return;
    case 30:
      out += sequenceOf(ScreenCommand::up);
      return;
    case 31:
      out += sequenceOf(ScreenCommand::down);
      return;
    default: {
      // A glyph the terminal cannot draw, and a byte that a terminal of
      // another character set would take as a control, show as '?'.
      char c = static_cast<char>(byte);
      screenCell(renderCp437(std::string_view(&c, 1), {.charset = charset_}), out);
    }
  }
}

// Whether a tab has reached its stop: the next column of the eight-column
// grid, or the end of the row on a screen too narrow to hold a second stop.
bool Console::atTabStop() const {
  if (width_ < 8 && column_ > width_) return true;
  return (column_ - 1) % 8 == 0;
}

// Draws one character, wrapping to the next row first when the cursor has
// passed the last column.
void Console::screenCell(std::string_view glyph, std::string& out) {
  if (column_ > width_) screenLineEnd(out);
  out += glyph;
  ++column_;
}

void Console::screenLineEnd(std::string& out) {
  out += "\r\n";
  column_ = 1;
}

}  // namespace mossbell
