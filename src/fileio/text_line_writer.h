// Writes byte strings and CR LF line ends to a file, through a 512-byte
// buffer; a text of 512 bytes or more is handed over at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace mossbell {

// Where a writer that is destroyed while still open (its stage ended by a
// failure elsewhere) reports a refused hand-over or close. The run owns one
// for the whole run, hands it to every writer and reads it at every end.
struct LateClose {
  std::optional<platform::Status> failure;
};

// Writes the bytes it is given and a CR LF when asked; never wraps,
// translates or adds an end-of-file byte. A refused or short hand-over
// closes the file at once and is a StageFailure; the bytes accepted before
// stay in the file. A writer still open when it is destroyed hands over its
// waiting bytes and closes the file, reporting a failure into `late`.
class TextLineWriter {
 public:
  TextLineWriter(platform::FileSystem& files, LateClose& late) : files_(files), late_(late) {}
  ~TextLineWriter();
  TextLineWriter(const TextLineWriter&) = delete;
  TextLineWriter& operator=(const TextLineWriter&) = delete;

  // Opens for writing from scratch: creates a missing file, empties an
  // existing one. Fails on an empty path or when the file may not be written.
  void openTruncate(std::string_view path);
  // Opens for appending at the first byte 26 among the last 128 bytes, else
  // at the end; creates a missing file. Fails when the file cannot be opened
  // for both reading and writing.
  void openAppend(std::string_view path);
  // Writes from the start of a new, empty file already open for writing;
  // fails when there is none.
  void adopt(platform::FileHandle file);
  void write(std::string_view text);
  void writeLine(std::string_view text);
  // Hands over the waiting bytes and closes the file.
  void close();
  // Hands over the waiting bytes and flushes the file to the disk.
  void flushToDisk();

  static constexpr std::size_t bufferSize = 512;

 private:
  void handOver(std::string_view bytes);
  void handOverBuffer();
  void failAndClose();
  void closeAtEndOfRun() noexcept;

  platform::FileSystem& files_;
  LateClose& late_;
  platform::FileHandle file_;
  std::int64_t position_ = 0;
  std::string buffer_;
};

}  // namespace mossbell
