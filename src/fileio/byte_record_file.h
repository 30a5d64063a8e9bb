// Random access to a file of raw bytes, one byte per record, positions from 1.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/text.h"
#include "platform/platform.h"

namespace mossbell {

// Reads single bytes of a file the board software writes. Never writes a
// byte; opening creates a missing file empty. Every failure is a
// StageFailure. The file is released when closed or destroyed.
class ByteRecordFile {
 public:
  // Opens for reading and writing without locks, falling back to reading
  // only when writing is refused; a missing file is created empty first.
  // Fails on an empty path, a missing directory or a refused read access.
  ByteRecordFile(platform::FileSystem& files, std::string_view path);

  // The byte at `position` (counted from 1); 0 past the end of the file.
  // Fails on a position below 1 and on a read error.
  unsigned char readByte(std::int32_t position);
  // The `count` bytes from `position` (counted from 1) on, 0 for each past
  // the end of the file, in one read where the system delivers them so.
  // Fails on a position below 1 and on a read error.
  Text readBytes(std::int32_t position, std::size_t count);
  void close();

 private:
  platform::FileHandle file_;
  unsigned char currentByte_ = 0;
};

}  // namespace mossbell
