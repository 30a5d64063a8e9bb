// What --check needs to know about a file's raw bytes, read in blocks so
// that a file of any size is looked at in bounded memory, and read once:
// the bytes a reader of the same file reads are scanned as it reads them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace mossbell::install {

// Lines are counted as an editor counts them: line n follows the (n-1)th
// byte 10. A line number of 0 means "nowhere".
struct ByteFacts {
  std::int64_t size = 0;
  std::optional<unsigned char> firstByte;  // nothing for an empty file
  bool bareLineFeed = false;               // a byte 10 not right after a 13, anywhere
  std::int64_t bareLineFeedLine = 0;       // the line the first such byte 10 ends
  // The data: the bytes before the first byte 26, which is all a run reads.
  std::optional<std::int64_t> endOfText;  // where the first byte 26 is
  std::int64_t endOfTextLine = 0;         // the line it is on
  bool zeroInData = false;
  bool bareLineEndInData = false;  // a 10 not after a 13, or a 13 not before a 10
  std::int64_t oddDataLine = 0;    // the line of the first zero byte or bare line end
  // Where more than maxRawLineBytes follow one another without a byte 13:
  // a run's reader fails on that line if it gets there, so the scan stops
  // there too (the facts above are then about the bytes before it).
  std::int64_t rawLongLine = 0;

  bool operator==(const ByteFacts&) const = default;
};

class ByteScanner;

// An open file whose bytes are scanned from its start, in order, each read
// once: first the bytes one reader reads through reader(), then, in
// finish(), the rest, to the end or to the first stretch of more than
// maxRawLineBytes without a byte 13. Holes are not read: a hole is taken
// as the zero bytes it holds. The scan must outlive its reader.
class ScannedFile {
 public:
  explicit ScannedFile(platform::FileHandle file);
  ~ScannedFile();
  ScannedFile(const ScannedFile&) = delete;
  ScannedFile& operator=(const ScannedFile&) = delete;

  // The file for one reader from its start: its reads and its questions
  // reach the file, and the bytes they cover are scanned as they pass. Its
  // close releases nothing (finish closes the file); writing through it is
  // refused.
  platform::FileHandle reader();
  // Scans what the reader left and closes the file. The facts (`size` is
  // the file's size); nothing when a read, the reader's too, or the close
  // failed, `status` then saying which (the first).
  std::optional<ByteFacts> finish(platform::Status& status);

 private:
  friend class ScanReader;

  platform::Status readAt(std::int64_t offset, char* buffer, std::size_t count, std::size_t& got);
  platform::Status nextData(std::int64_t offset, std::int64_t& dataOffset);
  platform::Status keep(platform::Status status);
  void feed(std::int64_t offset, const char* bytes, std::size_t count);
  void takeHole(std::int64_t dataOffset);
  bool scanTo(std::int64_t until);

  platform::FileHandle file_;
  std::unique_ptr<ByteScanner> scanner_;
  std::int64_t scanned_ = 0;  // the bytes from the start scanned so far
  bool zeroEnded_ = false;    // the last byte scanned was a zero: a hole may follow
  bool endSeen_ = false;      // a read at scanned_ found the end
  platform::Status failure_;  // the first operation on the file that failed
  std::unique_ptr<char[]> block_;
};

}  // namespace mossbell::install
