// The plain records that pass from stage to stage.
#pragma once

#include <cstdint>

#include "fileio/text.h"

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
  Text titleText;         // exactly 55 bytes once centred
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

}  // namespace mossbell
