// Extracting the latest caller from the board's caller record.
#pragma once

#include <string_view>

#include "core/records.h"
#include "platform/platform.h"

namespace mossbell {

// Reads the caller record at `path`: the name from positions 1 to 142 up to
// the first zero byte, with its leading spaces removed; positions 143 to 152
// as the middle text and 153 to 157 as the right text, byte for byte. A
// missing file is created empty and yields an empty name. Fails when the file
// cannot be opened or read.
CallerEntry readCallerRecord(platform::FileSystem& files, std::string_view path);

}  // namespace mossbell
