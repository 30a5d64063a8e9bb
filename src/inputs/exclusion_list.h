// The list of names that are never added to the history.
#pragma once

#include <string_view>

#include "core/board_facts.h"
#include "platform/platform.h"

namespace mossbell {

// Whether a whole line of the exclusion list in the current directory equals
// `name`, byte for byte. Reads every line. Fails when the file is missing or
// empty, or holds a line over 32,766 bytes.
bool isExcluded(platform::FileSystem& files, std::string_view name);

}  // namespace mossbell
