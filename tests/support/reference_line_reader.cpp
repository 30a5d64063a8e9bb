#include "support/reference_line_reader.h"

#include "core/board_facts.h"
#include "core/stage_failure.h"
#include "fileio/number_field.h"
#include "fileio/text_line_reader.h"

namespace mossbell::support {
namespace {

constexpr unsigned char endOfText = 26;
constexpr std::size_t blockSize = 4096;

}  // namespace

// A reader left open by a failed stage is released by its handle; it holds
// no data, so nothing is lost when the system refuses that close.
ReferenceLineReader::ReferenceLineReader(platform::FileSystem& files, std::string_view path) {
  if (path.empty()) throw StageFailure();
  if (!files.openExisting(path, platform::OpenMode::readOnly, file_).ok()) throw StageFailure();
}

ReferenceLineReader::ReferenceLineReader(platform::FileHandle file) : file_(std::move(file)) {
  if (!file_) throw StageFailure();
}

void ReferenceLineReader::close() {
  if (!file_) return;
  platform::FileHandle file = std::move(file_);
  if (!file->close().ok()) throw StageFailure();
}

// Delivers the byte put back, else the next byte of the data; nothing at the
// end of the data, which is also the first byte 26.
std::optional<unsigned char> ReferenceLineReader::takeByte() {
  if (putBack_) {
    unsigned char byte = *putBack_;
    putBack_.reset();
    return byte;
  }
  if (endReached_) return std::nullopt;
  if (blockPos_ == block_.size()) {
    block_.resize(blockSize);
    std::size_t got = 0;
    if (!file_ || !file_->readAt(fileOffset_, block_.data(), blockSize, got).ok()) {
      throw StageFailure();
    }
    block_.resize(got);
    blockPos_ = 0;
    fileOffset_ += static_cast<std::int64_t>(got);
    if (got == 0) {
      endReached_ = true;
      return std::nullopt;
    }
  }
  auto byte = static_cast<unsigned char>(block_[blockPos_++]);
  if (byte == endOfText) {
    endReached_ = true;
    return std::nullopt;
  }
  return byte;
}

void ReferenceLineReader::putBack(unsigned char byte) {
  putBack_ = byte;
}

// Counts one more raw byte of the item being read; fails past the raw bound.
void ReferenceLineReader::countRaw() {
  if (++itemRaw_ > maxRawLineBytes) throw StageFailure();
}

Text ReferenceLineReader::readLine() {
  itemRaw_ = 0;
  std::optional<unsigned char> byte = takeByte();
  if (!byte) throw StageFailure();
  Text line;
  bool afterLineFeed = false;  // the last byte taken was a 10
  for (; byte; byte = takeByte()) {
    if (*byte == 13 && !afterLineFeed) {
      std::optional<unsigned char> next = takeByte();
      if (next && *next != 10) putBack(*next);
      return line;
    }
    countRaw();
    afterLineFeed = *byte == 10;
    if (*byte == 0) continue;
    if (line.size() == maxLineLength) throw StageFailure();
    line.push_back(static_cast<char>(*byte));
  }
  return line;
}

// Every byte the field takes counts toward the raw bound, but for a 13 that
// ends the line and what follows it.
std::int16_t ReferenceLineReader::readIntegerField() {
  itemRaw_ = 0;
  std::optional<unsigned char> byte = takeByte();
  while (byte && *byte == 32) {
    countRaw();
    byte = takeByte();
  }
  if (!byte) throw StageFailure();
  Text field;
  bool afterLineFeed = false;
  for (; byte; byte = takeByte()) {
    unsigned char b = *byte;
    if (b == 13 && !afterLineFeed) break;
    countRaw();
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
void ReferenceLineReader::handleFieldDelimiter(unsigned char delimiter) {
  if (delimiter == 44) return;
  std::optional<unsigned char> next = takeByte();
  if (delimiter == 32) {
    while (next && *next == 32) {
      countRaw();
      next = takeByte();
    }
    if (next && *next == 44) countRaw();
    if (!next || *next == 44) return;
    if (*next != 13) {
      putBack(*next);
      return;
    }
    next = takeByte();
  }
  if (next && *next != 10) putBack(*next);
}

bool ReferenceLineReader::atEnd() {
  if (putBack_) return false;
  if (endReached_) return true;
  std::optional<unsigned char> byte = takeByte();
  if (!byte) return true;
  putBack(*byte);
  return false;
}

}  // namespace mossbell::support
