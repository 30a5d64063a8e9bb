// The plain records that pass from stage to stage.
#pragma once

#include <array>
#include <cstdint>

#include "core/board_facts.h"
#include "core/text.h"

namespace mossbell {

// A PC text colour number, 0 to 15 in PC order; other values are kept as read.
using ColourIndex = std::int16_t;

// The settings read from the configuration file.
struct BulletinSettings {
  ColourIndex frameColour = 0;
  ColourIndex titleColour = 0;
  ColourIndex headingColour = 0;
  ColourIndex nameColour = 0;
  ColourIndex middleColour = 0;
  ColourIndex rightColour = 0;
  Text titleText;         // exactly titleWidth bytes once centred
  Text callerRecordPath;  // byte for byte as read
  Text bulletinBase;      // byte for byte as read; ".ans" and ".mec" are appended
};

// One caller: the name and the two short texts shown beside it.
struct CallerEntry {
  Text name;
  Text middleText;
  Text rightText;

  bool operator==(const CallerEntry&) const = default;
};

// The five latest callers, entry 0 the most recent.
struct CallerHistory {
  std::array<CallerEntry, historySize> entries;

  bool operator==(const CallerHistory&) const = default;
};

}  // namespace mossbell
