#include "install/byte_scan.h"

#include <vector>

namespace mossbell::install {
namespace {

constexpr std::size_t blockSize = std::size_t{64} * 1024;

// Takes in the bytes one at a time, remembering only what the facts need.
class Scanner {
 public:
  void take(unsigned char byte) {
    if (!facts_.firstByte) facts_.firstByte = byte;
    if (byte == 10 && previous_ != 13) facts_.bareLineFeed = true;
    if (!facts_.endOfText) takeData(byte);
    previous_ = byte;
    ++facts_.size;
  }

  ByteFacts finish() {
    if (returnPending_) facts_.bareLineEndInData = true;
    return facts_;
  }

 private:
  void takeData(unsigned char byte) {
    if (returnPending_ && byte != 10) facts_.bareLineEndInData = true;
    returnPending_ = false;
    if (byte == 26) {
      facts_.endOfText = facts_.size;
      return;
    }
    if (byte == 0) facts_.zeroInData = true;
    if (byte == 10 && previous_ != 13) facts_.bareLineEndInData = true;
    if (byte == 13) returnPending_ = true;
  }

  ByteFacts facts_;
  int previous_ = -1;
  bool returnPending_ = false;
};

}  // namespace

std::optional<ByteFacts> scanFile(platform::FileSystem& files, std::string_view name) {
  platform::FileHandle file;
  if (!files.openExisting(name, platform::OpenMode::readOnly, file).ok()) return std::nullopt;
  std::vector<char> block(blockSize);
  Scanner scanner;
  for (std::int64_t offset = 0;;) {
    std::size_t got = 0;
    if (!file->readAt(offset, block.data(), block.size(), got).ok()) return std::nullopt;
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) scanner.take(static_cast<unsigned char>(block[i]));
    offset += static_cast<std::int64_t>(got);
  }
  if (!file->close().ok()) return std::nullopt;
  return scanner.finish();
}

}  // namespace mossbell::install
