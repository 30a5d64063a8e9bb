#include "fileio/text_line_writer.h"

#include <algorithm>

#include "run/stage_failure.h"

namespace mossbell {
namespace {

constexpr char endOfText = 26;
constexpr std::int64_t appendWindow = 128;

// The position where appending starts: the first byte 26 among the last 128
// bytes, else the end of the file.
std::int64_t appendPosition(platform::FileSystem& files, platform::FileId file) {
  std::int64_t size = 0;
  if (!files.size(file, size).ok()) throw StageFailure();
  std::int64_t start = std::max<std::int64_t>(size - appendWindow, 0);
  std::string tail(static_cast<std::size_t>(size - start), '\0');
  std::size_t got = 0;
  if (!tail.empty() && !files.readAt(file, start, tail.data(), tail.size(), got).ok()) {
    throw StageFailure();
  }
  std::size_t marker = tail.substr(0, got).find(endOfText);
  return marker == std::string::npos ? size : start + static_cast<std::int64_t>(marker);
}

}  // namespace

std::optional<platform::Status>& lateCloseFailure() {
  static std::optional<platform::Status> failure;
  return failure;
}

TextLineWriter::~TextLineWriter() {
  closeAtEndOfRun();
}

void TextLineWriter::openTruncate(std::string_view path) {
  if (path.empty() || !files_.openTruncated(path, file_).ok()) throw StageFailure();
  open_ = true;
  position_ = 0;
  buffer_.clear();
  buffer_.reserve(bufferSize);
}

void TextLineWriter::openAppend(std::string_view path) {
  if (path.empty() || !files_.openOrCreateReadWrite(path, file_).ok()) throw StageFailure();
  open_ = true;
  buffer_.clear();
  buffer_.reserve(bufferSize);
  try {
    position_ = appendPosition(files_, file_);
  } catch (const StageFailure&) {
    failAndClose();
  }
}

void TextLineWriter::write(std::string_view text) {
  if (!open_) throw StageFailure();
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
  if (!open_) throw StageFailure();
  handOverBuffer();
  if (!files_.flushToDisk(file_).ok()) failAndClose();
}

void TextLineWriter::close() {
  if (!open_) throw StageFailure();
  handOverBuffer();
  open_ = false;
  if (!files_.close(file_).ok()) throw StageFailure();
}

void TextLineWriter::handOverBuffer() {
  if (buffer_.empty()) return;
  handOver(buffer_);
  buffer_.clear();
}

void TextLineWriter::handOver(std::string_view bytes) {
  std::size_t written = 0;
  platform::Status status = files_.writeAt(file_, position_, bytes.data(), bytes.size(), written);
  position_ += static_cast<std::int64_t>(written);
  if (!status.ok()) failAndClose();
}

// Closes the file at once, keeping what it accepted, and fails the stage.
void TextLineWriter::failAndClose() {
  open_ = false;
  buffer_.clear();
  (void)files_.close(file_);  // the stage fails already; this close adds nothing to report
  throw StageFailure();
}

void TextLineWriter::closeAtEndOfRun() {
  if (!open_) return;
  open_ = false;
  std::size_t written = 0;
  platform::Status status = platform::Status::success();
  if (!buffer_.empty()) {
    status = files_.writeAt(file_, position_, buffer_.data(), buffer_.size(), written);
  }
  platform::Status closed = files_.close(file_);
  if (!status.ok()) {
    lateCloseFailure() = status;
  } else if (!closed.ok()) {
    lateCloseFailure() = closed;
  }
}

}  // namespace mossbell
