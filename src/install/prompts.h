// Asking the sysop for each board item on the terminal.
#pragma once

#include "install/board_files.h"
#include "platform/platform.h"

namespace mossbell::install {

// Asks for every item in turn, showing the current value in brackets as the
// default; an empty answer keeps it. Asks again after an answer that would
// make a run fail. Returns false when the input ends before all are answered.
bool askForChoices(platform::Terminal& terminal, BoardChoices& choices);

}  // namespace mossbell::install
