// Reads a text file item by item: whole lines, or whole-number fields.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/text.h"
#include "platform/platform.h"

namespace mossbell {

// The longest line the reader delivers.
inline constexpr std::size_t maxLineLength = 32766;

// Why a reader stopped delivering items.
enum class ReadFailure : std::uint8_t {
  none,
  unopened,          // no file was handed over
  unreadable,        // the system refused a read (systemStatus() says why)
  endOfData,         // an item was asked for where the data had ended
  overLong,          // a line or field over maxLineLength, or an item over maxRawLineBytes stored
  numberOutOfRange,  // a number field outside -32,768 to 32,767, or a type mark broken
  closeRefused,      // the system refused the close (systemStatus() says why)
};

// One number field as read: its bytes (without the spaces before it, its
// delimiter and the bytes dropped), its value, and whether the delimiter
// taken after it ended the line.
struct NumberField {
  Text text;
  std::int16_t value = 0;
  bool endsLine = false;
};

// Reads a text file from its start towards its end. The end of the data is
// the physical end or the first byte 26, whichever comes first; nothing from
// a byte 26 on is ever delivered. A hole of the file (see
// platform::File::nextData) is the zero bytes it holds, dropped and counted
// as any others, but it is not read. No file is ever changed. The file is
// released when the reader is closed or destroyed.
//
// Each item is read in one of two ways: nextLine, nextNumberField and
// finish answer false on a failure and keep its cause (failure()); every
// later item then fails too. readLine, readIntegerField, holdsLine and close
// throw StageFailure instead, for the run's stages.
class TextLineReader {
 public:
  // Opens an existing regular file for reading; fails when it is missing,
  // cannot be opened, or the path is empty.
  TextLineReader(platform::FileSystem& files, std::string_view path);
  // Reads a file already open for reading; fails at once when there is none.
  explicit TextLineReader(platform::FileHandle file);

  // The next line, without its line end. Fails at the end of the data, on a
  // line over 32,766 bytes, on a line that takes up more than
  // maxRawLineBytes as stored (its zero bytes included, its ending 13 not),
  // and on a read error.
  Text readLine();
  // As readLine, into `line` (its old bytes replaced), so that one buffer
  // serves every line of a long file.
  void readLineInto(Text& line);
  // The next comma-, space- or line-delimited field as a signed 16-bit
  // number. Fails at the end of the data, on a value out of range, on a
  // type mark that breaks its condition, and on a field that takes up more
  // than maxRawLineBytes as stored (with the spaces and comma around it).
  std::int16_t readIntegerField();
  // As readLine and readIntegerField, false on a failure (see failure()).
  bool nextLine(Text& line);
  bool nextNumberField(NumberField& field);
  // Reads every line that is left and tells whether one of them equals
  // `name`, byte for byte: what reading line after line until atEnd()
  // would tell, failing as that would. Most lines are compared where they
  // lie, without being copied.
  bool holdsLine(std::string_view name);
  // True exactly when no byte can be delivered any more, also once the
  // reader failed; consumes nothing. A read that fails here is kept as the
  // failure.
  bool atEnd();
  // Releases the file; fails when the system refuses the close.
  void close();
  // As close, false when the system refuses it (see failure()).
  bool finish();

  // The first failure; none while every item was delivered.
  ReadFailure failure() const { return failure_; }
  // What the system said about a refused read or close.
  const platform::Status& systemStatus() const { return systemStatus_; }

 private:
  std::optional<unsigned char> takeByte();
  void putBack(unsigned char byte);
  bool countRaw(std::size_t bytes);
  bool refill();
  bool drained();
  bool dropHole();
  bool skipPlainLines(std::string_view name, bool& found);
  bool takePlainLines(std::string_view name, bool& found);
  bool checkLineLengths(const char* start, std::size_t lastReturn);
  bool takeLineByte(unsigned char byte, Text& line, bool& afterLineFeed);
  bool takeFieldDelimiter(unsigned char delimiter);
  // Keeps the first failure and ends the data; always false.
  bool fail(ReadFailure cause);
  bool ok() const { return failure_ == ReadFailure::none; }

  platform::FileHandle file_;
  bool endReached_ = false;
  std::optional<unsigned char> putBack_;
  std::int64_t fileOffset_ = 0;
  std::int64_t holeLeft_ = 0;  // zero bytes of a hole, not read, before the next block
  bool zeroEnded_ = false;     // the last block ended in a zero byte: a hole may follow
  std::size_t readLimit_ = 0;  // since a hole, the most the next read takes (0: the block)
  std::unique_ptr<char[]> block_;
  std::size_t blockCapacity_ = 0;
  std::size_t blockLength_ = 0;
  std::size_t blockPos_ = 0;
  std::size_t itemRaw_ = 0;
  ReadFailure failure_ = ReadFailure::none;
  platform::Status systemStatus_;  // raw bytes the line or field being read has taken up
};

}  // namespace mossbell
