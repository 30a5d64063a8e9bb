#include "fileio/text_line_writer.h"

#include <algorithm>

#include "core/stage_failure.h"

namespace mossbell {
namespace {

constexpr char endOfText = 26;
constexpr std::int64_t appendWindow = 128;

// The position where appending starts: the first byte 26 among the last 128
// bytes, else the end of the file.
std::int64_t appendPosition(platform::File& file) {
  std::int64_t size = 0;
  if (!file.size(size).ok()) throw StageFailure();
  std::int64_t start = std::max<std::int64_t>(size - appendWindow, 0);
  std::string tail(static_cast<std::size_t>(size - start), '\0');
  std::size_t got = 0;
  if (!tail.empty() && !file.readAt(start, tail.data(), tail.size(), got).ok()) {
    throw StageFailure();
  }
  std::size_t marker = tail.substr(0, got).find(endOfText);
  return marker == std::string::npos ? size : start + static_cast<std::int64_t>(marker);
}

}  // namespace

TextLineWriter::~TextLineWriter() {
  closeAtEndOfRun();
}

void TextLineWriter::openTruncate(std::string_view path) {
  if (path.empty() || !files_.openTruncated(path, file_).ok()) throw StageFailure();
  position_ = 0;
  buffer_.clear();
  buffer_.reserve(bufferSize);
}

void TextLineWriter::adopt(platform::FileHandle file) {
  if (!file) throw StageFailure();
  file_ = std::move(file);
  position_ = 0;
  buffer_.clear();
  buffer_.reserve(bufferSize);
}

void TextLineWriter::openAppend(std::string_view path) {
  if (path.empty() || !files_.openOrCreateReadWrite(path, file_).ok()) throw StageFailure();
  buffer_.clear();
  buffer_.reserve(bufferSize);
  try {
    position_ = appendPosition(*file_);
  } catch (const StageFailure&) {
    failAndClose();
  }
}

void TextLineWriter::write(std::string_view text) {
  if (!file_) throw StageFailure();
  if (text.size() >= bufferSize) {
    // A long text goes to the file in one hand-over, after the bytes
    // waiting before it: the file's content is the same as through the buffer.
    handOverBuffer();
    handOver(text);
    return;
  }
  while (!text.empty()) {
    std::size_t room = bufferSize - buffer_.size();
    std::size_t taken = std::min(room, text.size());
    buffer_.append(text.substr(0, taken));
    text.remove_prefix(taken);
    if (buffer_.size() == bufferSize) handOverBuffer();
  }
}

void TextLineWriter::writeLine(std::string_view text) {
  write(text);
  write("\r\n");
}

void TextLineWriter::flushToDisk() {
  if (!file_) throw StageFailure();
  handOverBuffer();
  if (!file_->flushToDisk().ok()) failAndClose();
}

void TextLineWriter::close() {
  if (!file_) throw StageFailure();
  handOverBuffer();
  platform::FileHandle file = std::move(file_);
  if (!file->close().ok()) throw StageFailure();
}

void TextLineWriter::handOverBuffer() {
  if (buffer_.empty()) return;
  handOver(buffer_);
  buffer_.clear();
}

void TextLineWriter::handOver(std::string_view bytes) {
  std::size_t written = 0;
  platform::Status status = file_->writeAt(position_, bytes.data(), bytes.size(), written);
  position_ += static_cast<std::int64_t>(written);
  if (!status.ok()) failAndClose();
}

// Closes the file at once, keeping what it accepted, and fails the stage.
void TextLineWriter::failAndClose() {
  buffer_.clear();
  platform::FileHandle file = std::move(file_);
  (void)file->close();  // the stage fails already; this close adds nothing to report
  throw StageFailure();
}

// Runs while a failure unwinds, so it never throws: what the report needs
// is the kind of failure, which is recorded without allocating anything.
void TextLineWriter::closeAtEndOfRun() noexcept {
  if (!file_) return;
  platform::FileHandle file = std::move(file_);
  platform::ErrorKind failed = platform::ErrorKind::none;
  try {
    std::size_t written = 0;
    platform::Status status = platform::Status::success();
    if (!buffer_.empty())
      status = file->writeAt(position_, buffer_.data(), buffer_.size(), written);
    platform::Status closed = file->close();
    failed = status.ok() ? closed.kind : status.kind;
  } catch (...) {
    failed = platform::ErrorKind::other;  // the handle still closes the file
  }
  if (failed == platform::ErrorKind::none) return;
  late_.failure.emplace();
  late_.failure->kind = failed;
}

}  // namespace mossbell
