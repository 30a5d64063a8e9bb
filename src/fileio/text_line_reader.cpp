#include "fileio/text_line_reader.h"

#include <cstring>

#include "core/board_facts.h"
#include "core/stage_failure.h"
#include "fileio/number_field.h"
#include "fileio/special_bytes.h"

namespace mossbell {
namespace {

constexpr unsigned char endOfText = 26;
// Large enough that a long list is read in few reads; small enough to come
// from the ordinary heap.
constexpr std::size_t blockSize = std::size_t{64} * 1024;

}  // namespace

// A reader left open by a failed stage is released by its handle; it holds
// no data, so nothing is lost when the system refuses that close.
TextLineReader::TextLineReader(platform::FileSystem& files, std::string_view path) {
  if (path.empty()) throw StageFailure();
  if (!files.openExisting(path, platform::OpenMode::readOnly, file_).ok()) throw StageFailure();
}

TextLineReader::TextLineReader(platform::FileHandle file) : file_(std::move(file)) {
  if (!file_) throw StageFailure();
}

void TextLineReader::close() {
  if (!file_) return;
  platform::FileHandle file = std::move(file_);
  if (!file->close().ok()) throw StageFailure();
}

// Reads the next block; false at the physical end (the end of the data).
bool TextLineReader::refill() {
  block_.resize(blockSize);
  std::size_t got = 0;
  if (!file_ || !file_->readAt(fileOffset_, block_.data(), blockSize, got).ok()) {
    throw StageFailure();
  }
  block_.resize(got);
  blockPos_ = 0;
  fileOffset_ += static_cast<std::int64_t>(got);
  if (got == 0) endReached_ = true;
  return got != 0;
}

// Delivers the byte put back, else the next byte of the data; nothing at the
// end of the data, which is also the first byte 26.
std::optional<unsigned char> TextLineReader::takeByte() {
  if (putBack_) {
    unsigned char byte = *putBack_;
    putBack_.reset();
    return byte;
  }
  if (endReached_) return std::nullopt;
  if (blockPos_ == block_.size() && !refill()) return std::nullopt;
  auto byte = static_cast<unsigned char>(block_[blockPos_++]);
  if (byte == endOfText) {
    endReached_ = true;
    return std::nullopt;
  }
  return byte;
}

void TextLineReader::putBack(unsigned char byte) {
  putBack_ = byte;
}

// Counts `bytes` more raw bytes of the item being read; fails once the item
// takes up more than the raw bound.
void TextLineReader::countRaw(std::size_t bytes) {
  itemRaw_ += bytes;
  if (itemRaw_ > maxRawLineBytes) throw StageFailure();
}

Text TextLineReader::readLine() {
  Text line;
  readLineInto(line);
  return line;
}

// Takes one byte of a line that is not plain data: true when it ends the
// line. A 13 ends the line unless it comes right after a 10 (then it is
// data), and takes a 10 after it along; a zero byte is dropped.
bool TextLineReader::takeLineByte(unsigned char byte, Text& line, bool& afterLineFeed) {
  if (byte == 13 && !afterLineFeed) {
    std::optional<unsigned char> next = takeByte();
    if (next && *next != 10) putBack(*next);
    return true;
  }
  countRaw(1);
  afterLineFeed = byte == 10;
  if (byte == 0) return false;
  if (line.size() == maxLineLength) throw StageFailure();
  line.push_back(static_cast<char>(byte));
  return false;
}

// Plain runs of data (no byte 0, 10, 13 or 26) are found and copied in bulk;
// only the bytes that end or change a line go through takeLineByte.
void TextLineReader::readLineInto(Text& line) {
  line.clear();
  itemRaw_ = 0;
  std::optional<unsigned char> first = takeByte();
  if (!first) throw StageFailure();
  bool afterLineFeed = false;
  if (takeLineByte(*first, line, afterLineFeed)) return;
  // A byte put back was taken as `first`; within a line a byte is put back
  // only as the line ends, so none waits here.
  for (;;) {
    if (endReached_ || (blockPos_ == block_.size() && !refill())) return;
    const char* data = block_.data() + blockPos_;
    std::size_t plain = findSpecialByte(data, block_.size() - blockPos_);
    if (plain > 0) {
      countRaw(plain);
      if (line.size() + plain > maxLineLength) throw StageFailure();
      line.append(data, plain);
      blockPos_ += plain;
      afterLineFeed = false;
    }
    if (blockPos_ == block_.size()) continue;
    auto byte = static_cast<unsigned char>(block_[blockPos_++]);
    if (byte == endOfText) {
      endReached_ = true;
      return;
    }
    if (takeLineByte(byte, line, afterLineFeed)) return;
  }
}

bool TextLineReader::holdsLine(std::string_view name) {
  Text line;  // one buffer for the lines that take the general path
  readLineInto(line);
  bool found = line == name;
  for (;;) {
    bool dataWaits = !putBack_ && !endReached_ && blockPos_ < block_.size() &&
                     static_cast<unsigned char>(block_[blockPos_]) != endOfText;
    if (dataWaits) {
      if (skipPlainLines(name, found)) continue;
    } else if (atEnd()) {
      return found;
    }
    readLineInto(line);
    found = found || line == name;
  }
}

// Takes the lines that lie wholly in the block as plain bytes, each ended by
// a 13 (and the 10 after it, if any), comparing each with `name` where it
// lies. Stops before the first line that is anything else, which
// readLineInto then reads; false when it took no line at all.
bool TextLineReader::skipPlainLines(std::string_view name, bool& found) {
  const char* const start = block_.data() + blockPos_;
  const char* const end = block_.data() + block_.size();
  const char* at = start;
  while (at < end) {
    std::size_t length = findSpecialByte(at, static_cast<std::size_t>(end - at));
    const char* stop = at + length;
    if (stop + 1 >= end || *stop != 13 || length > maxLineLength) break;
    auto after = static_cast<unsigned char>(stop[1]);
    if (after == endOfText) break;
    found = found || (length == name.size() && std::memcmp(at, name.data(), length) == 0);
    at = stop + 1 + (after == 10 ? 1 : 0);
    if (at < end && static_cast<unsigned char>(*at) == endOfText) break;
  }
  blockPos_ += static_cast<std::size_t>(at - start);
  return at != start;
}

// The raw bound counts the spaces before the field, the field, and its
// delimiter with the spaces and comma after it; not a 13 that ends the line.
std::int16_t TextLineReader::readIntegerField() {
  itemRaw_ = 0;
  std::optional<unsigned char> byte = takeByte();
  for (; byte && *byte == 32; byte = takeByte()) countRaw(1);
  if (!byte) throw StageFailure();
  Text field;
  bool afterLineFeed = false;
  for (; byte; byte = takeByte()) {
    unsigned char b = *byte;
    if (b == 13 && !afterLineFeed) break;
    countRaw(1);
    if (b == 44 || b == 32) break;
    afterLineFeed = b == 10;
    if (b == 0 || b == 13) continue;  // a 13 here follows a 10 and is dropped
    if (field.size() == maxLineLength) throw StageFailure();
    field.push_back(static_cast<char>(b));
  }
  if (byte) handleFieldDelimiter(*byte);
  std::optional<std::int16_t> value = convertNumberField(field);
  if (!value) throw StageFailure();
  return *value;
}

// Consumes what ends a field: a comma; spaces with an optional comma or line
// end after them; or a line end. Anything else is put back for the next item.
void TextLineReader::handleFieldDelimiter(unsigned char delimiter) {
  if (delimiter == 44) return;
  std::optional<unsigned char> next = takeByte();
  if (delimiter == 32) {
    for (; next && *next == 32; next = takeByte()) countRaw(1);
    if (next && *next == 44) countRaw(1);
    if (!next || *next == 44) return;
    if (*next != 13) {
      putBack(*next);
      return;
    }
    next = takeByte();
  }
  if (next && *next != 10) putBack(*next);
}

bool TextLineReader::atEnd() {
  if (putBack_) return false;
  if (endReached_) return true;
  std::optional<unsigned char> byte = takeByte();
  if (!byte) return true;
  putBack(*byte);
  return false;
}

}  // namespace mossbell
