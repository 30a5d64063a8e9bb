#include "install/byte_scan.h"

#include <algorithm>
#include <limits>

#include "core/board_facts.h"

namespace mossbell::install {

// Takes in the bytes one at a time, remembering only what the facts need.
class ByteScanner {
 public:
  // False once the bytes since the last 13 are over the raw bound: nothing
  // after them is taken.
  bool take(unsigned char byte) {
    if (stopped_) return false;
    sinceReturn_ = byte == 13 ? 0 : sinceReturn_ + 1;
    if (sinceReturn_ > maxRawLineBytes) return stop();
    if (!facts_.firstByte) facts_.firstByte = byte;
    if (byte == 10 && previous_ != 13 && !facts_.bareLineFeed) {
      facts_.bareLineFeed = true;
      facts_.bareLineFeedLine = line_;
    }
    if (!facts_.endOfText) takeData(byte);
    if (byte == 10) ++line_;
    previous_ = byte;
    ++facts_.size;
    return true;
  }

  // Takes `count` zero bytes at once, as take would one by one: after the
  // first, a zero changes nothing but the counts.
  bool takeZeros(std::int64_t count) {
    if (count <= 0) return !stopped_;
    if (!take(0)) return false;
    auto room = static_cast<std::int64_t>(maxRawLineBytes - sinceReturn_);
    std::int64_t more = std::min(count - 1, room);
    sinceReturn_ += static_cast<std::size_t>(more);
    facts_.size += more;
    return more == count - 1 || stop();
  }

  bool stopped() const { return stopped_; }

  ByteFacts finish() {
    if (returnPending_) bareLineEnd(returnLine_);
    return facts_;
  }

 private:
  bool stop() {
    facts_.rawLongLine = line_;
    stopped_ = true;
    return false;
  }

  void takeData(unsigned char byte) {
    if (returnPending_ && byte != 10) bareLineEnd(returnLine_);
    returnPending_ = false;
    if (byte == 26) {
      facts_.endOfText = facts_.size;
      facts_.endOfTextLine = line_;
      return;
    }
    if (byte == 0) {
      facts_.zeroInData = true;
      markOdd(line_);
    }
    if (byte == 10 && previous_ != 13) bareLineEnd(line_);
    if (byte == 13) {
      returnPending_ = true;
      returnLine_ = line_;
    }
  }

  void bareLineEnd(std::int64_t line) {
    facts_.bareLineEndInData = true;
    markOdd(line);
  }
  void markOdd(std::int64_t line) {
    if (facts_.oddDataLine == 0) facts_.oddDataLine = line;
  }

  ByteFacts facts_;
  int previous_ = -1;
  bool returnPending_ = false;
  bool stopped_ = false;
  std::int64_t line_ = 1;
  std::int64_t returnLine_ = 0;
  std::size_t sinceReturn_ = 0;
};

namespace {

constexpr std::size_t blockSize = std::size_t{64} * 1024;
// What the scan reads first after a hole, doubling while the reads come
// back full: a sparse file's islands of data are mostly one file-system
// block, with a hole after it.
constexpr std::size_t blockAfterHole = std::size_t{4} * 1024;
constexpr std::int64_t toTheEnd = std::numeric_limits<std::int64_t>::max();

platform::Status closedView(const char* operation) {
  return platform::Status::failure(platform::ErrorKind::other, operation, "file already closed");
}

}  // namespace

// The reader's view of a scanned file; closed, or once the scan has
// finished, it answers nothing.
class ScanReader final : public platform::File {
 public:
  explicit ScanReader(ScannedFile& scan) : scan_(scan) {}

  platform::Status size(std::int64_t& bytes) override {
    if (closed_ || !scan_.file_) return closedView("fstat");
    return scan_.keep(scan_.file_->size(bytes));
  }
  platform::Status readAt(std::int64_t offset, char* buffer, std::size_t count,
                          std::size_t& got) override {
    got = 0;
    if (closed_ || !scan_.file_) return closedView("read");
    return scan_.readAt(offset, buffer, count, got);
  }
  platform::Status nextData(std::int64_t offset, std::int64_t& dataOffset) override {
    dataOffset = offset;
    if (closed_ || !scan_.file_) return closedView("seek");
    return scan_.nextData(offset, dataOffset);
  }
  platform::Status writeAt(std::int64_t, const char*, std::size_t, std::size_t& written) override {
    written = 0;
    return platform::Status::failure(platform::ErrorKind::accessDenied, "write",
                                     "the file is open for reading");
  }
  platform::Status flushToDisk() override { return platform::Status::success(); }
  platform::Status close() override {
    if (closed_) return closedView("close");
    closed_ = true;
    return platform::Status::success();
  }

 private:
  ScannedFile& scan_;
  bool closed_ = false;
};

ScannedFile::ScannedFile(platform::FileHandle file)
    : file_(std::move(file)), scanner_(std::make_unique<ByteScanner>()) {}

ScannedFile::~ScannedFile() = default;

platform::FileHandle ScannedFile::reader() {
  return std::make_unique<ScanReader>(*this);
}

platform::Status ScannedFile::keep(platform::Status status) {
  if (!status.ok() && failure_.ok()) failure_ = status;
  return status;
}

// Scans the bytes read at `offset` that lie past the ones scanned.
void ScannedFile::feed(std::int64_t offset, const char* bytes, std::size_t count) {
  if (offset > scanned_) return;
  auto skip = static_cast<std::size_t>(scanned_ - offset);
  for (std::size_t i = skip; i < count;) {
    // A run of zero bytes (a hole read, say) is taken at once.
    std::size_t zeros = 0;
    while (i + zeros < count && bytes[i + zeros] == 0) ++zeros;
    bool more = zeros > 0 ? scanner_->takeZeros(static_cast<std::int64_t>(zeros))
                          : scanner_->take(static_cast<unsigned char>(bytes[i]));
    if (!more) break;
    i += std::max<std::size_t>(zeros, 1);
  }
  if (count > skip) {
    scanned_ += static_cast<std::int64_t>(count - skip);
    zeroEnded_ = bytes[count - 1] == 0;
  }
}

// Scans the hole from where the scan stands up to `dataOffset`, where data
// stands.
void ScannedFile::takeHole(std::int64_t dataOffset) {
  if (dataOffset <= scanned_) return;
  (void)scanner_->takeZeros(dataOffset - scanned_);
  scanned_ = dataOffset;
  zeroEnded_ = false;
}

platform::Status ScannedFile::readAt(std::int64_t offset, char* buffer, std::size_t count,
                                     std::size_t& got) {
  got = 0;
  if (offset > scanned_ && !scanTo(offset)) return failure_;
  platform::Status status = keep(file_->readAt(offset, buffer, count, got));
  if (!status.ok()) return status;
  if (got == 0 && offset <= scanned_) endSeen_ = true;
  feed(offset, buffer, got);
  return status;
}

platform::Status ScannedFile::nextData(std::int64_t offset, std::int64_t& dataOffset) {
  dataOffset = offset;
  if (offset > scanned_ && !scanTo(offset)) return failure_;
  platform::Status status = keep(file_->nextData(offset, dataOffset));
  if (status.ok()) takeHole(dataOffset);
  return status;
}

// Reads and scans the file itself from where the scan stands up to `until`
// (or its end), holes skipped, unless the scan has stopped: false when an
// operation fails (kept).
bool ScannedFile::scanTo(std::int64_t until) {
  std::size_t limit = blockSize;
  while (!scanner_->stopped() && !endSeen_ && scanned_ < until) {
    if (zeroEnded_) {
      zeroEnded_ = false;
      std::int64_t data = scanned_;
      if (!keep(file_->nextData(scanned_, data)).ok()) return false;
      if (data > scanned_) {
        takeHole(std::min(data, until));
        zeroEnded_ = data > until;  // the hole goes on past `until`
        limit = blockAfterHole;
        continue;
      }
    }
    if (!block_) block_ = std::make_unique_for_overwrite<char[]>(blockSize);
    auto want =
        static_cast<std::size_t>(std::min(until - scanned_, static_cast<std::int64_t>(limit)));
    std::size_t got = 0;
    if (!keep(file_->readAt(scanned_, block_.get(), want, got)).ok()) return false;
    if (got == 0) endSeen_ = true;
    if (got == limit) limit = std::min(limit * 2, blockSize);
    feed(scanned_, block_.get(), got);
  }
  return true;
}

std::optional<ByteFacts> ScannedFile::finish(platform::Status& status) {
  if (!file_) {
    status = closedView("close");  // finished already
    return std::nullopt;
  }
  if (failure_.ok()) (void)scanTo(toTheEnd);
  ByteFacts facts = scanner_->finish();
  if (failure_.ok() && facts.rawLongLine != 0) (void)keep(file_->size(facts.size));
  platform::FileHandle file = std::move(file_);
  if (failure_.ok()) (void)keep(file->close());
  status = failure_;
  if (!status.ok()) return std::nullopt;
  return facts;
}

}  // namespace mossbell::install
