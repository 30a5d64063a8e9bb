// What --check needs to know about a file's raw bytes, read in blocks so
// that a file of any size is looked at in bounded memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace mossbell::install {

// Lines are counted as an editor counts them: line n follows the (n-1)th
// byte 10. A line number of 0 means "nowhere".
struct ByteFacts {
  std::int64_t size = 0;
  std::optional<unsigned char> firstByte;  // nothing for an empty file
  bool bareLineFeed = false;               // a byte 10 not right after a 13, anywhere
  std::int64_t bareLineFeedLine = 0;       // the line the first such byte 10 ends
  // The data: the bytes before the first byte 26, which is all a run reads.
  std::optional<std::int64_t> endOfText;  // where the first byte 26 is
  std::int64_t endOfTextLine = 0;         // the line it is on
  bool zeroInData = false;
  bool bareLineEndInData = false;  // a 10 not after a 13, or a 13 not before a 10
  std::int64_t oddDataLine = 0;    // the line of the first zero byte or bare line end
  // Where more than maxRawLineBytes follow one another without a byte 13:
  // a run's reader fails on that line if it gets there, so the scan stops
  // there too (the facts above are then about the bytes before it).
  std::int64_t rawLongLine = 0;
};

// Reads the open `file` from its start, block by block, to its end or to
// the first stretch of more than maxRawLineBytes without a byte 13 (`size`
// is still the file's size), by offset, so that a reader can take the file
// from its start after it. Nothing when it cannot be read; `status` then
// says why. The file stays open.
std::optional<ByteFacts> scanOpenFile(platform::File& file, platform::Status& status);

}  // namespace mossbell::install
