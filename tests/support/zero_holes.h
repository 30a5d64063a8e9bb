// A file system whose files keep every run of zero bytes as a hole, as a
// file system may: each file answers nextData with the first byte at or
// after the offset that is not zero (the size when none is), so readers
// skip every zero byte they can. Reads are the target's.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/forwarding.h"

namespace mossbell::support {

class ZeroRunsAsHoles final : public platform::FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;

  platform::Status openExisting(std::string_view path, platform::OpenMode mode,
                                platform::FileHandle& file) override {
    platform::Status opened = FileSystemWrapper::openExisting(path, mode, file);
    if (opened.ok()) file = std::make_unique<File>(std::move(file), skipped_);
    return opened;
  }

  // The zero bytes the files' answers have let readers skip so far.
  std::int64_t skipped() const { return skipped_; }

 private:
  class File final : public platform::FileWrapper {
   public:
    File(platform::FileHandle target, std::int64_t& skipped)
        : FileWrapper(std::move(target)), skipped_(skipped) {}
    platform::Status nextData(std::int64_t offset, std::int64_t& dataOffset) override {
      dataOffset = offset;
      std::string block(4096, '\0');
      for (std::size_t got = block.size(); got != 0;) {
        platform::Status status = readAt(dataOffset, block.data(), block.size(), got);
        if (!status.ok()) return status;
        std::size_t data = std::string_view(block.data(), got).find_first_not_of('\0');
        dataOffset += static_cast<std::int64_t>(std::min(data, got));
        if (data < got) break;
      }
      skipped_ += dataOffset - offset;
      return platform::Status::success();
    }

   private:
    std::int64_t& skipped_;
  };

  std::int64_t skipped_ = 0;
};

}  // namespace mossbell::support
