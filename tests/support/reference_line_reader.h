// A line reader that takes one byte at a time under the same rules as
// TextLineReader: the plain reference the real reader is compared with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/text.h"
#include "fileio/text_line_reader.h"
#include "platform/platform.h"

namespace mossbell::support {

// Reads a text file from its start towards its end. The end of the data is
// the physical end or the first byte 26, whichever comes first; nothing from
// a byte 26 on is ever delivered. Every failure is a StageFailure, and no
// file is ever changed. The file is released when the reader is closed or
// destroyed.
class ReferenceLineReader {
 public:
  // Opens an existing regular file for reading; fails when it is missing,
  // cannot be opened, or the path is empty.
  ReferenceLineReader(platform::FileSystem& files, std::string_view path);
  // Reads a file already open for reading; fails at once when there is none.
  explicit ReferenceLineReader(platform::FileHandle file);

  // The next line, without its line end. Fails at the end of the data, on a
  // line over 32,766 bytes, on one that takes up more than maxRawLineBytes
  // as stored (zero bytes included, its ending 13 not) and on a read error.
  Text readLine();
  // The next comma-, space- or line-delimited field as a signed 16-bit
  // number. Fails at the end of the data, on a value out of range, on a
  // type mark that breaks its condition and on a field that takes up more
  // than maxRawLineBytes as stored (with the spaces and comma around it).
  std::int16_t readIntegerField();
  // True exactly when no byte can be delivered any more; consumes nothing.
  bool atEnd();
  // Releases the file; fails when the system refuses the close.
  void close();

 private:
  std::optional<unsigned char> takeByte();
  void putBack(unsigned char byte);
  void countRaw();
  void handleFieldDelimiter(unsigned char delimiter);

  platform::FileHandle file_;
  bool endReached_ = false;
  std::optional<unsigned char> putBack_;
  std::int64_t fileOffset_ = 0;
  std::string block_;
  std::size_t blockPos_ = 0;
  std::size_t itemRaw_ = 0;  // raw bytes the line or field being read has taken up
};

}  // namespace mossbell::support
