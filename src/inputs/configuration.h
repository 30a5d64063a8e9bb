// Reading the configuration file.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/configuration_items.h"
#include "core/records.h"
#include "platform/platform.h"

namespace mossbell {

// One item as the file holds it.
struct ConfigurationValue {
  std::int64_t line = 0;   // the line it stands on (1 for the first)
  Text bytes;              // a colour's field as written, or the whole line
  ColourIndex colour = 0;  // a colour item's number
};

// Why the reading stopped before the ninth item was taken.
enum class ConfigurationFailure : std::uint8_t {
  none,
  unopenable,        // the file could not be opened (`status` says why)
  endedEarly,        // the data ended before the item
  numberOutOfRange,  // a colour outside -32,768 to 32,767, or a type mark broken
  overLong,          // the item's line is over the line limit, or takes too much as stored
  unreadable,        // the system refused a read or the close (`status` says why)
};

// The configuration as a run reads it: the items in file order, as far as
// they were read, and the first failure. Lines are the reader's: a line
// ends at a 13 (with a 10 after it) or where the data ends.
struct ConfigurationReading {
  std::vector<ConfigurationValue> items;  // all nine exactly when failure is none
  ConfigurationFailure failure = ConfigurationFailure::none;
  platform::Status status;      // the system's words for unopenable and unreadable
  std::int64_t lineCount = 0;   // the lines that held an item read (all of them once complete)
  std::int64_t failedLine = 0;  // the line of the first item not read, after a failure
  BulletinSettings settings;    // a complete reading's settings, the title centred

  bool complete() const { return failure == ConfigurationFailure::none; }
};

// Reads the configuration from `file` (open for reading, taken over and
// closed). Never throws; a file that does not read gives its failure.
ConfigurationReading readConfigurationFrom(platform::FileHandle file);
// As readConfigurationFrom, opening the configuration file in the current
// directory first.
ConfigurationReading readConfigurationFile(platform::FileSystem& files);

// The configuration stage: reads the six colour numbers and three lines of
// the configuration file in the current directory and centres the title.
// Throws StageFailure when the reading fails in any way.
BulletinSettings readBulletinSettings(platform::FileSystem& files);

// Brings a title to exactly titleWidth (55) bytes: spaces added before and after in turn
// while it is shorter, then cut to its first 55 bytes.
Text centreTitle(const Text& title);

}  // namespace mossbell
