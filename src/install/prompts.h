// Asking the sysop for each board item on the terminal.
#pragma once

#include <optional>
#include <string_view>

#include "install/board_files.h"
#include "platform/platform.h"

namespace mossbell::install {

// Which items to ask for, and how typed text is taken.
struct Questions {
  bool configuration = true;  // the colours, the title and the two paths
  bool names = true;          // the excluded names
  bool utf8 = false;          // typed text is UTF-8: put the title and names in code page 437
};

// Asks for the items of `questions` in turn, showing the current value in
// brackets as the default; an empty answer keeps it. Says what each column
// of the bulletin holds. Asks again after an answer that would make a run
// fail or that code page 437 cannot show. Returns false when the input
// ends before all are answered.
bool askForChoices(platform::Terminal& terminal, BoardChoices& choices, const Questions& questions);

// The colour a typed answer names: a number (spaces around it allowed) or a
// name of colourNames, in any letter case. Nothing for anything else; a
// number outside 0-15 is returned as it is.
std::optional<int> colourOfAnswer(std::string_view answer);

}  // namespace mossbell::install
