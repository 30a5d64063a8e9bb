// Drawing the bulletin a board would show now, on the sysop's terminal.
#pragma once

#include <optional>

#include "install/current_board.h"
#include "install/problem.h"
#include "platform/platform.h"

namespace mossbell::install {

// The columns the bulletin's frame needs on the terminal.
inline constexpr int previewColumns = 67;

// Draws the bulletin the board would show now, from its configuration and
// history as a run reads them (`board`, a reading for BoardUse::preview,
// which leaves the exclusion list unopened; the history is not updated and
// nothing is written): the eleven lines after the
// clear-screen line, code page 437 glyphs as UTF-8 (a control byte of the
// title as its glyph too: no byte of the board's reaches the terminal as a
// command), the configured colours as ANSI sequences, and a reset at the
// end (before the last line end when standard output is not a terminal, so
// the output ends with a line end). Where TERM is dumb or NO_COLOR is set,
// plain text: no escape sequence at all. Returns nothing when drawn. A
// terminal narrower than 67 columns, or a board whose configuration or
// history a run cannot read, is the problem returned, with nothing drawn.
std::optional<Problem> previewBulletin(const BoardReading& board, platform::Terminal& terminal);

}  // namespace mossbell::install
