// What the platform files share about a held lock: it is handed out as a
// File so that its holder owns it like any other handle, but it holds no
// data. Each platform file derives its lock from HeldLock and says how
// closing releases it.
#pragma once

#include "platform/platform.h"

namespace mossbell::platform {

class HeldLock : public File {
 public:
  // Every data operation fails: a lock holds no data.
  Status size(std::int64_t&) final { return notAFile("size"); }
  Status readAt(std::int64_t, char*, std::size_t, std::size_t& got) final {
    got = 0;
    return notAFile("read");
  }
  Status nextData(std::int64_t offset, std::int64_t& dataOffset) final {
    dataOffset = offset;
    return notAFile("seek");
  }
  Status writeAt(std::int64_t, const char*, std::size_t, std::size_t& written) final {
    written = 0;
    return notAFile("write");
  }
  Status flushToDisk() final { return notAFile("flush"); }

 private:
  static Status notAFile(const char* operation) {
    return Status::failure(ErrorKind::other, operation, "a lock holds no data");
  }
};

}  // namespace mossbell::platform
