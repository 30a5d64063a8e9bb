// What --check needs to know about a file's raw bytes, read in blocks so
// that a file of any size is looked at in bounded memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace mossbell::install {

struct ByteFacts {
  std::int64_t size = 0;
  std::optional<unsigned char> firstByte;  // nothing for an empty file
  bool bareLineFeed = false;               // a byte 10 not right after a 13, anywhere
  // The data: the bytes before the first byte 26, which is all a run reads.
  std::optional<std::int64_t> endOfText;  // where the first byte 26 is
  bool zeroInData = false;
  bool bareLineEndInData = false;  // a 10 not after a 13, or a 13 not before a 10
};

// Reads the whole file at `name` once, block by block. Nothing when it
// cannot be opened or read.
std::optional<ByteFacts> scanFile(platform::FileSystem& files, std::string_view name);

}  // namespace mossbell::install
