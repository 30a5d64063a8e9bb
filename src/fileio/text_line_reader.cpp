#include "fileio/text_line_reader.h"

#include <algorithm>
#include <cstring>

#include "core/board_facts.h"
#include "core/stage_failure.h"
#include "fileio/number_field.h"
#include "fileio/special_bytes.h"

namespace mossbell {
namespace {

constexpr unsigned char endOfText = 26;
// The first block is small, enough for the configuration and the history
// in one read without a large allocation; a file that fills it is read on
// in blocks large enough that a long list takes few reads, small enough to
// stay in the processor's cache while it is searched.
constexpr std::size_t smallBlock = std::size_t{4} * 1024;
constexpr std::size_t largeBlock = std::size_t{256} * 1024;

// Whether `name` can be looked for in a stretch of plain lines: not empty,
// no longer than a line, and holding none of the bytes that end or change
// a line (such a name takes the general path).
bool searchable(std::string_view name) {
  return !name.empty() && name.size() <= maxLineLength &&
         findSpecialByte(name.data(), name.size()) == name.size();
}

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
  if (!finish()) throw StageFailure();
}

bool TextLineReader::finish() {
  if (!file_) return true;
  platform::FileHandle file = std::move(file_);
  platform::Status status = file->close();
  if (status.ok()) return true;
  systemStatus_ = std::move(status);
  return fail(ReadFailure::closeRefused);
}

bool TextLineReader::fail(ReadFailure cause) {
  if (failure_ == ReadFailure::none) failure_ = cause;
  endReached_ = true;
  putBack_.reset();
  return false;
}

// Makes the next bytes available once the block is used up: a hole of zero
// bytes (holeLeft_), or the next block; false at the physical end (the end
// of the data) and when a read fails (a failure, kept). Holes are looked for
// only after a block that ended in a zero byte. After a hole the reads start
// small and double while they come back full, so that the islands of data
// of a sparse file, and the holes after them, cost a few small reads.
// The block is allocated once (twice for a file larger than the small
// block) and never filled with zeros: only the bytes read are looked at.
bool TextLineReader::refill() {
  if (!file_) return fail(ReadFailure::unopened);
  if (zeroEnded_) {
    zeroEnded_ = false;
    std::int64_t data = fileOffset_;
    platform::Status status = file_->nextData(fileOffset_, data);
    if (!status.ok()) {
      systemStatus_ = std::move(status);
      return fail(ReadFailure::unreadable);
    }
    if (data > fileOffset_) {
      holeLeft_ = data - fileOffset_;
      fileOffset_ = data;
      readLimit_ = smallBlock;
      return true;
    }
  }
  if (blockCapacity_ == 0 || (blockLength_ == blockCapacity_ && blockCapacity_ < largeBlock)) {
    blockCapacity_ = blockCapacity_ == 0 ? smallBlock : largeBlock;
    block_ = std::make_unique_for_overwrite<char[]>(blockCapacity_);
  }
  std::size_t want = readLimit_ == 0 ? blockCapacity_ : std::min(blockCapacity_, readLimit_);
  std::size_t got = 0;
  platform::Status status = file_->readAt(fileOffset_, block_.get(), want, got);
  if (!status.ok()) {
    systemStatus_ = std::move(status);
    return fail(ReadFailure::unreadable);
  }
  if (got == want && readLimit_ != 0) readLimit_ = want < largeBlock / 2 ? want * 2 : 0;
  blockLength_ = got;
  blockPos_ = 0;
  fileOffset_ += static_cast<std::int64_t>(got);
  zeroEnded_ = got != 0 && block_[got - 1] == 0;
  if (got == 0) endReached_ = true;
  return got != 0;
}

// Whether no byte waits in the block or a hole, and none can be had: the
// end of the data, or a failure.
bool TextLineReader::drained() {
  return holeLeft_ == 0 && blockPos_ == blockLength_ && !refill();
}

// Drops the zero bytes left of a hole, counted against the raw bound as
// the zero bytes they stand for; false (a failure) once it is passed.
bool TextLineReader::dropHole() {
  std::int64_t zeros = holeLeft_;
  holeLeft_ = 0;
  constexpr auto past = static_cast<std::int64_t>(maxRawLineBytes) + 1;
  return countRaw(static_cast<std::size_t>(std::min(zeros, past)));
}

// Delivers the byte put back, else the next byte of the data; nothing at the
// end of the data, which is also the first byte 26.
std::optional<unsigned char> TextLineReader::takeByte() {
  if (putBack_) {
    unsigned char byte = *putBack_;
    putBack_.reset();
    return byte;
  }
  if (endReached_ || drained()) return std::nullopt;
  if (holeLeft_ > 0) {
    --holeLeft_;
    return 0;
  }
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

// Counts `bytes` more raw bytes of the item being read; false (a failure)
// once the item takes up more than the raw bound.
bool TextLineReader::countRaw(std::size_t bytes) {
  itemRaw_ += bytes;
  return itemRaw_ <= maxRawLineBytes || fail(ReadFailure::overLong);
}

Text TextLineReader::readLine() {
  Text line;
  readLineInto(line);
  return line;
}

void TextLineReader::readLineInto(Text& line) {
  if (!nextLine(line)) throw StageFailure();
}

// Takes one byte of a line that is not plain data: true when it ends the
// line or the reader failed. A 13 ends the line unless it comes right after a 10 (then it is
// data), and takes a 10 after it along; a zero byte is dropped.
bool TextLineReader::takeLineByte(unsigned char byte, Text& line, bool& afterLineFeed) {
  if (byte == 13 && !afterLineFeed) {
    std::optional<unsigned char> next = takeByte();
    if (next && *next != 10) putBack(*next);
    return true;
  }
  if (!countRaw(1)) return true;
  afterLineFeed = byte == 10;
  if (byte == 0) return false;
  if (line.size() == maxLineLength) return !fail(ReadFailure::overLong);
  line.push_back(static_cast<char>(byte));
  return false;
}

// Plain runs of data (no byte 0, 10, 13 or 26) are found and copied in bulk;
// only the bytes that end or change a line go through takeLineByte.
bool TextLineReader::nextLine(Text& line) {
  line.clear();
  itemRaw_ = 0;
  std::optional<unsigned char> first = takeByte();
  if (!first) return fail(ReadFailure::endOfData);
  bool afterLineFeed = false;
  if (takeLineByte(*first, line, afterLineFeed)) return ok();
  // A byte put back was taken as `first`; within a line a byte is put back
  // only as the line ends, so none waits here.
  for (;;) {
    if (endReached_ || drained()) return ok();
    if (holeLeft_ > 0) {
      // A hole is a run of zero bytes, dropped as one.
      if (!dropHole()) return false;
      afterLineFeed = false;
      continue;
    }
    const char* data = block_.get() + blockPos_;
    std::size_t plain = findSpecialByte(data, blockLength_ - blockPos_);
    if (plain > 0) {
      if (!countRaw(plain)) return false;
      if (line.size() + plain > maxLineLength) return fail(ReadFailure::overLong);
      line.append(data, plain);
      blockPos_ += plain;
      afterLineFeed = false;
    }
    if (blockPos_ == blockLength_) continue;
    if (block_[blockPos_] == 0) {
      // A run of zero bytes is dropped whole; it ends a run of 10s as one
      // zero byte does.
      std::size_t zeros = zeroRunLength(data + plain, blockLength_ - blockPos_);
      if (!countRaw(zeros)) return false;
      blockPos_ += zeros;
      afterLineFeed = false;
      continue;
    }
    auto byte = static_cast<unsigned char>(block_[blockPos_++]);
    if (byte == endOfText) {
      endReached_ = true;
      return true;
    }
    if (takeLineByte(byte, line, afterLineFeed)) return ok();
  }
}

// Lines that lie wholly in the block are taken in bulk where they can be:
// by takePlainLines for most names, else by skipPlainLines; whatever those
// leave (a line across blocks, a zero byte, a line end of 10 alone, the end
// of the data) goes through readLineInto.
bool TextLineReader::holdsLine(std::string_view name) {
  const bool bulk = searchable(name);
  Text line;           // one buffer for the lines that take the general path
  readLineInto(line);  // a failure of the bulk paths below fails the next line too
  bool found = line == name;
  for (;;) {
    bool dataWaits = !putBack_ && !endReached_ && blockPos_ < blockLength_ &&
                     static_cast<unsigned char>(block_[blockPos_]) != endOfText;
    if (dataWaits) {
      if (bulk ? takePlainLines(name, found) : skipPlainLines(name, found)) continue;
    } else if (atEnd()) {
      if (!ok()) throw StageFailure();
      return found;
    }
    readLineInto(line);
    found = found || line == name;
  }
}

// Takes, from a line's start, the stretch of the block in which every line
// ends in 13 or 13 10 and no byte is dropped or ends the data, up to its
// last line whose end lies wholly in the block. Fails as readLineInto
// would on a line there over the line limit (false, the failure kept);
// looks for `name` (searchable) unless it was found already. False when it
// took no line at all.
bool TextLineReader::takePlainLines(std::string_view name, bool& found) {
  const char* const start = block_.get() + blockPos_;
  const std::size_t readable = blockLength_ - blockPos_;
  std::size_t nameEnd = readable;
  const std::size_t plain =
      found ? plainLinesLength(start, readable) : plainLinesAndName(start, readable, name, nameEnd);
  if (plain < 2) return false;
  // The last 13 with a byte after it in the stretch: that byte tells
  // whether a 10 belongs to the line end.
  const std::size_t lastReturn = findLastReturn(start, plain - 1);
  if (lastReturn == plain - 1) return false;
  if (!checkLineLengths(start, lastReturn)) return false;
  found = found || nameEnd <= lastReturn;
  blockPos_ += lastReturn + 1 + (start[lastReturn + 1] == 10 ? 1 : 0);
  return true;
}

// In a stretch of plain lines up to the 13 at `lastReturn`, every line ends
// in 13 within maxLineLength bytes of its start, else the stretch holds a
// line over the limit: a failure (false). Looks at a few bytes a line
// length apart, not at every line.
bool TextLineReader::checkLineLengths(const char* start, std::size_t lastReturn) {
  std::size_t lineStart = 0;
  while (lastReturn - lineStart > maxLineLength) {
    std::size_t end = findLastReturn(start + lineStart, maxLineLength + 1);
    if (end == maxLineLength + 1) return fail(ReadFailure::overLong);
    lineStart += end + 1;
    if (start[lineStart] == 10) ++lineStart;
  }
  return true;
}

// Takes the lines that lie wholly in the block as plain bytes, each ended by
// a 13 (and the 10 after it, if any), comparing each with `name` where it
// lies. Stops before the first line that is anything else, which
// readLineInto then reads; false when it took no line at all.
bool TextLineReader::skipPlainLines(std::string_view name, bool& found) {
  const char* const start = block_.get() + blockPos_;
  const char* const end = block_.get() + blockLength_;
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

std::int16_t TextLineReader::readIntegerField() {
  NumberField field;
  if (!nextNumberField(field)) throw StageFailure();
  return field.value;
}

// The raw bound counts the spaces before the field, the field, and its
// delimiter with the spaces and comma after it; not a 13 that ends the line.
bool TextLineReader::nextNumberField(NumberField& field) {
  field = NumberField{};
  itemRaw_ = 0;
  std::optional<unsigned char> byte = takeByte();
  for (; byte && *byte == 32; byte = takeByte()) {
    if (!countRaw(1)) return false;
  }
  if (!byte) return fail(ReadFailure::endOfData);
  bool afterLineFeed = false;
  for (; byte; byte = takeByte()) {
    unsigned char b = *byte;
    if (b == 13 && !afterLineFeed) break;
    if (!countRaw(1)) return false;
    if (b == 44 || b == 32) break;
    afterLineFeed = b == 10;
    if (b == 0 && !dropHole()) return false;  // the rest of a hole this zero began
    if (b == 0 || b == 13) continue;          // a 13 here follows a 10 and is dropped
    if (field.text.size() == maxLineLength) return fail(ReadFailure::overLong);
    field.text.push_back(static_cast<char>(b));
  }
  if (byte) field.endsLine = takeFieldDelimiter(*byte);
  if (!ok()) return false;  // a read failed within the field or its delimiter
  std::optional<std::int16_t> value = convertNumberField(field.text);
  if (!value) return fail(ReadFailure::numberOutOfRange);
  field.value = *value;
  return true;
}

// Consumes what ends a field: a comma; spaces with an optional comma or line
// end after them; or a line end. Anything else is put back for the next item.
// True when a line end was consumed.
bool TextLineReader::takeFieldDelimiter(unsigned char delimiter) {
  if (delimiter == 44) return false;
  std::optional<unsigned char> next = takeByte();
  if (delimiter == 32) {
    for (; next && *next == 32; next = takeByte()) {
      if (!countRaw(1)) return false;
    }
    if (next && *next == 44) (void)countRaw(1);
    if (!next || *next == 44) return false;
    if (*next != 13) {
      putBack(*next);
      return false;
    }
    next = takeByte();
  }
  if (next && *next != 10) putBack(*next);
  return true;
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
