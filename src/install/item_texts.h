// How the installer offers each configuration item: its option, the help
// line --help gives it and the question it asks. The items themselves (names,
// order, defaults) are core/configuration_items.h.
#pragma once

#include <array>
#include <string_view>

#include "core/configuration_items.h"

namespace mossbell::install {

struct ItemTexts {
  std::string_view option;     // "--frame-colour"
  std::string_view valueName;  // what --help calls its value: "N", "TEXT", "PATH"
  std::string_view help;       // the rest of its --help line (a colour's default is added)
  std::string_view question;   // what the installer asks for it
};

inline constexpr std::array<ItemTexts, configurationItemCount> itemTexts{{
    {"--frame-colour", "N", "colour of the box frame, 0-15", "Colour of the frame"},
    {"--title-colour", "N", "colour of the title", "Colour of the title"},
    {"--heading-colour", "N", "colour of the heading", "Colour of the heading"},
    {"--name-colour", "N", "colour of the caller names",
     "Colour of the name column (caller record bytes 1-142)"},
    {"--middle-colour", "N", "colour of the middle column",
     "Colour of the middle column (bytes 143-152)"},
    {"--right-colour", "N", "colour of the right column",
     "Colour of the right column (bytes 153-157)"},
    {"--title", "TEXT", "the bulletin's title, at most 55 bytes", "Title"},
    {"--caller-record", "PATH", "the board's record of its latest caller", "Caller record file"},
    {"--bulletin-base", "PATH",
     "path and base name of the bulletin (BASE.ans,\n"
     "                          BASE.mec), at most 111 characters",
     "Bulletin path and base name"},
}};

}  // namespace mossbell::install
