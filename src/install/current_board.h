// What an existing board directory holds now, as the installer's defaults.
#pragma once

#include <string_view>

#include "install/board_files.h"
#include "platform/platform.h"

namespace mossbell::install {

// The board's three files as they are: which exist, and the values a run
// reads from them. Where a file is missing or a run cannot read it, `values`
// keeps the installer's defaults for its items.
struct CurrentBoard {
  bool configurationPresent = false;
  bool exclusionPresent = false;
  bool historyPresent = false;
  bool configurationRead = false;  // the colours, title and paths are the file's
  bool exclusionRead = false;      // the names are the file's
  BoardChoices values;
};

// Whether anything has the name, a link (even one leading nowhere) included.
bool exists(platform::FileSystem& files, platform::BoardInspection& inspection,
            std::string_view name);

// Reads the board files of the current directory with mossbell's own
// readers: the configuration's colours and paths as a run reads them, its
// title line as the sysop wrote it (not centred), and the exclusion list's
// non-empty lines. Never fails: a file a run cannot read leaves the defaults.
CurrentBoard readCurrentBoard(platform::FileSystem& files, platform::BoardInspection& inspection);

}  // namespace mossbell::install
