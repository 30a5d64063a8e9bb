// A file system held in memory, in place of the disk, for fuzzing whole runs.
#pragma once

#include <map>
#include <string>

#include "platform/platform.h"

namespace mossbell::fuzzing {

// Files are byte strings by name; directories are not modelled, so a name
// with a slash in it does not exist unless put there.
class MemoryFileSystem final : public platform::FileSystem {
 public:
  std::map<std::string, std::string> files;

  std::size_t openHandles() const { return handles_.size(); }

  platform::Status openExisting(std::string_view path, platform::OpenMode mode,
                                platform::FileId& file) override;
  platform::Status openTruncated(std::string_view path, platform::FileId& file) override;
  platform::Status openOrCreateReadWrite(std::string_view path, platform::FileId& file) override;
  platform::Status createEmpty(std::string_view path) override;
  platform::Status size(platform::FileId file, std::int64_t& bytes) override;
  platform::Status readAt(platform::FileId file, std::int64_t offset, char* buffer,
                          std::size_t count, std::size_t& got) override;
  platform::Status writeAt(platform::FileId file, std::int64_t offset, const char* bytes,
                           std::size_t count, std::size_t& written) override;
  platform::Status flushToDisk(platform::FileId file) override;
  platform::Status close(platform::FileId file) override;
  platform::Status copyPermissions(std::string_view model, std::string_view path) override;
  platform::Status resolveLinks(std::string_view path, std::string& target) override;
  platform::Status rename(std::string_view from, std::string_view to) override;
  platform::Status remove(std::string_view path) override;
  platform::Status flushDirectoryOf(std::string_view path) override;
  platform::Status lockExclusive(std::string_view path, int timeoutMs) override;

 private:
  platform::FileId handOut(std::string_view path);
  std::map<platform::FileId, std::string> handles_;
  platform::FileId next_ = 3;
};

}  // namespace mossbell::fuzzing
