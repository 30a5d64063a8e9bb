// Reading the configuration file.
#pragma once

#include <string_view>

#include "core/records.h"
#include "platform/platform.h"

namespace mossbell {

// Reads the six colour numbers and three lines of the configuration file in
// the current directory and centres the title. Fails when the file is
// missing, ends before the ninth item, or holds a number out of range.
BulletinSettings readConfiguration(platform::FileSystem& files);

// Brings a title to exactly titleWidth (55) bytes: spaces added before and after in turn
// while it is shorter, then cut to its first 55 bytes.
Text centreTitle(const Text& title);

}  // namespace mossbell
