#include "fileio/byte_record_file.h"

#include "run/stage_failure.h"

namespace mossbell {

using platform::ErrorKind;
using platform::OpenMode;

ByteRecordFile::ByteRecordFile(platform::FileSystem& files, std::string_view path) : files_(files) {
  if (path.empty()) throw StageFailure();
  platform::Status status = files_.openExisting(path, OpenMode::readWrite, file_);
  if (status.kind == ErrorKind::notFound) {
    // A missing file (not a missing directory) is created empty, then opened.
    if (!files_.createEmpty(path).ok()) throw StageFailure();
    status = files_.openExisting(path, OpenMode::readWrite, file_);
  }
  if (status.kind == ErrorKind::accessDenied) {
    status = files_.openExisting(path, OpenMode::readOnly, file_);
  }
  if (!status.ok()) throw StageFailure();
  open_ = true;
}

ByteRecordFile::~ByteRecordFile() {
  // Released at the end of a failed stage; nothing was written, so a refused
  // close loses nothing.
  if (open_) (void)files_.close(file_);
}

unsigned char ByteRecordFile::readByte(std::int32_t position) {
  if (!open_ || position < 1) throw StageFailure();
  char byte = 0;
  std::size_t got = 0;
  if (!files_.readAt(file_, position - 1, &byte, 1, got).ok()) throw StageFailure();
  currentByte_ = got == 1 ? static_cast<unsigned char>(byte) : 0;
  return currentByte_;
}

void ByteRecordFile::close() {
  if (!open_) return;
  open_ = false;
  if (!files_.close(file_).ok()) throw StageFailure();
}

}  // namespace mossbell
