#include "install/byte_scan.h"

#include <memory>

#include "core/board_facts.h"

namespace mossbell::install {
namespace {

constexpr std::size_t blockSize = std::size_t{64} * 1024;

// Takes in the bytes one at a time, remembering only what the facts need.
class Scanner {
 public:
  // False once the bytes since the last 13 are over the raw bound: nothing
  // after them is taken.
  bool take(unsigned char byte) {
    sinceReturn_ = byte == 13 ? 0 : sinceReturn_ + 1;
    if (sinceReturn_ > maxRawLineBytes) {
      facts_.rawLongLine = line_;
      return false;
    }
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

  ByteFacts finish() {
    if (returnPending_) bareLineEnd(returnLine_);
    return facts_;
  }

 private:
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
  std::int64_t line_ = 1;
  std::int64_t returnLine_ = 0;
  std::size_t sinceReturn_ = 0;
};

// Feeds `count` bytes to the scanner; false once it takes no more.
bool feed(Scanner& scanner, const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!scanner.take(static_cast<unsigned char>(bytes[i]))) return false;
  }
  return true;
}

}  // namespace

std::optional<ByteFacts> scanOpenFile(platform::File& file, platform::Status& status) {
  // Never filled with zeros: only the bytes read are looked at.
  auto block = std::make_unique_for_overwrite<char[]>(blockSize);
  Scanner scanner;
  for (std::int64_t offset = 0;;) {
    std::size_t got = 0;
    status = file.readAt(offset, block.get(), blockSize, got);
    if (!status.ok()) return std::nullopt;
    if (got == 0) break;
    if (!feed(scanner, block.get(), got)) break;
    offset += static_cast<std::int64_t>(got);
  }
  ByteFacts facts = scanner.finish();
  if (facts.rawLongLine != 0) {
    status = file.size(facts.size);
    if (!status.ok()) return std::nullopt;
  }
  return facts;
}

}  // namespace mossbell::install
