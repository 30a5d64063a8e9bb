// A terminal emulator on the master side of a pseudo-terminal: the screen
// tests run a program on the terminal and read the emulator's screen back
// cell by cell.
#pragma once

#include <vterm.h>

#include <chrono>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/program.h"

namespace mossbell::support {

// The emulator's palette index for bright cyan (the console's light cyan).
constexpr int lightCyan = 14;

class EmulatedScreen {
 public:
  EmulatedScreen(int rows, int cols);
  ~EmulatedScreen();
  EmulatedScreen(const EmulatedScreen&) = delete;
  EmulatedScreen& operator=(const EmulatedScreen&) = delete;

  // Draws `bytes` as if the terminal had received them (old text on the screen).
  void feed(const std::string& bytes);

  // Runs `launch` on a pseudo-terminal of this screen's size, with `typed`
  // waiting in the terminal's input, until it exits or 30 s have passed.
  // Returns its exit status; -1 when it was killed at the end of the time or
  // `typed` could not be sent. Throws as Child::start does when it cannot
  // be started.
  int run(Launch launch, const std::string& typed = "");

  // One step of a conversation: once the terminal has received `prompt`
  // (after the previous step's prompt), `typed` is typed.
  struct Answer {
    std::string prompt;
    std::string typed;
  };
  // As run, but types each answer only once its prompt has appeared, as a
  // sysop would, so the screen does not depend on how fast the program is.
  // A prompt that never comes leaves the program to the 30 s limit.
  int converse(Launch launch, const std::vector<Answer>& answers);

  // The text of a row (counted from 1), trailing blanks removed.
  std::string row(int r) const;

  // Every row, each ended by a line end: the screen as a failure report shows it.
  std::string text() const;

  // The UTF-8 text of the cell at row r, column c (from 1); a blank is a space.
  std::string cellText(int r, int c) const;

  // The palette index of the cell's foreground, or -1 when it is not indexed.
  int foreground(int r, int c) const;

  // The palette index of the cell's background: 0 for the default
  // background, -1 when it is not indexed.
  int background(int r, int c) const;

  // The row and column (from 1) of the cursor.
  std::pair<int, int> cursor() const;

  std::string raw;  // every byte the terminal received
  // How long the terminal takes to answer a query (a slow link or terminal).
  std::chrono::milliseconds answerDelay{0};

 private:
  // Queues the terminal's replies (the cursor position report) to the
  // program, to be sent once `answerDelay` has passed.
  static void answer(const char* bytes, std::size_t length, void* user);
  // Sends the replies whose time has come; a reply the terminal refuses is dropped.
  void sendDueAnswers();
  VTermScreenCell cellAt(int r, int c) const;

  std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> pending_;

  int rows_;
  int cols_;
  VTerm* vt_;
  VTermScreen* screen_;
  int master_ = -1;
};

// The rows a screen shows for `lines` (CR LF lines, none wider than the
// screen), trailing blanks removed, and then one blank row.
std::vector<std::string> rowsOf(const std::string& lines);

// The number of cells a UTF-8 row of single-width characters takes.
int cellsOf(const std::string& row);

// Expects rows 1 to rows.size() of `screen` to be `rows`, every character
// drawn light cyan on black (as the console draws its own lines).
void expectLightCyanRows(const EmulatedScreen& screen, const std::vector<std::string>& rows);

// A run on a screen that held old text, and every row it leaves, from row 1.
struct RowsCase {
  std::string name;
  int columns;
  std::string listedCaller;  // empty: the board has no files at all
  int status;
  std::vector<std::string> rows;
  friend void PrintTo(const RowsCase& c, std::ostream* out) { *out << c.name; }
};

}  // namespace mossbell::support
