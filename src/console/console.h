// The program's own console output: the banner, the messages and "Done.".
#pragma once

#include <string>
#include <string_view>

#include "core/records.h"
#include "platform/platform.h"

namespace mossbell {

// Prints the program's console lines to one of two targets, chosen once:
// the screen when standard output is a terminal, else the stream (a file or
// pipe). The stream gets the bytes with CR LF line ends and never an escape
// or colour byte. The screen is driven with ANSI sequences of the program's
// own: every byte of a printed text is drawn as its code page 437 glyph,
// except the few control bytes (7, 9, 10, 13, 11, 12, 28 to 31) that are
// carried out as cursor commands, so no printed byte ever reaches the
// terminal as a control or escape sequence. Console output never fails.
class Console {
 public:
  explicit Console(platform::Terminal& terminal);

  // Blanks the screen (the controlling terminal when standard output is a
  // stream) and puts the cursor at the top left; writes nothing to a stream.
  void clearConsole();
  // The colour of text drawn on the screen from now on; nothing on a stream.
  void setConsoleColour(ColourIndex foreground, ColourIndex background);
  // The bytes of `text`, started on a fresh line when they do not fit in the
  // rest of the current one.
  void printText(std::string_view text);
  // As printText, followed by a line end.
  void printLine(std::string_view text);
  // Takes the column from where a child process left the cursor.
  void continueAfterChildProcess();

 private:
  void output(std::string_view text);
  void streamByte(unsigned char byte, std::string& out);
  void screenByte(unsigned char byte, std::string& out);
  bool atTabStop() const;
  void screenCell(std::string_view glyph, std::string& out);
  void screenLineEnd(std::string& out);

  platform::Terminal& terminal_;
  bool screen_;
  platform::ScreenCharset charset_;
  bool escapes_;
  int width_;
  int column_ = 1;
  ColourIndex foreground_ = 7;
  ColourIndex background_ = 0;
};

}  // namespace mossbell
