#include "fileio/byte_record_file.h"

#include "core/stage_failure.h"

namespace mossbell {

using platform::ErrorKind;
using platform::OpenMode;

// A record file left open by a failed stage is released by its handle;
// nothing was written, so a refused close loses nothing.
ByteRecordFile::ByteRecordFile(platform::FileSystem& files, std::string_view path) {
  if (path.empty()) throw StageFailure();
  platform::Status status = files.openExisting(path, OpenMode::readWrite, file_);
  if (status.kind == ErrorKind::notFound) {
    // A missing file (not a missing directory) is created empty, then opened.
    if (!files.createEmpty(path).ok()) throw StageFailure();
    status = files.openExisting(path, OpenMode::readWrite, file_);
  }
  if (status.kind == ErrorKind::accessDenied) {
    status = files.openExisting(path, OpenMode::readOnly, file_);
  }
  if (!status.ok()) throw StageFailure();
}

unsigned char ByteRecordFile::readByte(std::int32_t position) {
  if (!file_ || position < 1) throw StageFailure();
  char byte = 0;
  std::size_t got = 0;
  if (!file_->readAt(position - 1, &byte, 1, got).ok()) throw StageFailure();
  currentByte_ = got == 1 ? static_cast<unsigned char>(byte) : 0;
  return currentByte_;
}

Text ByteRecordFile::readBytes(std::int32_t position, std::size_t count) {
  if (!file_ || position < 1) throw StageFailure();
  Text bytes(count, '\0');
  for (std::size_t filled = 0; filled < count;) {
    std::size_t got = 0;
    std::int64_t offset = position - 1 + static_cast<std::int64_t>(filled);
    if (!file_->readAt(offset, bytes.data() + filled, count - filled, got).ok()) {
      throw StageFailure();
    }
    if (got == 0) break;  // the end of the file: the rest stays 0
    filled += got;
  }
  return bytes;
}

void ByteRecordFile::close() {
  if (!file_) return;
  platform::FileHandle file = std::move(file_);
  if (!file->close().ok()) throw StageFailure();
}

}  // namespace mossbell
