// Fuzzes the configuration reader over any file.
#include <cstddef>
#include <cstdint>

#include "core/stage_failure.h"
#include "fuzz_support.h"
#include "inputs/configuration.h"
#include "support/memory_file_system.h"

using namespace mossbell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  support::MemoryFileSystem files;
  files.files[std::string(configurationFileName)] =
      std::string(reinterpret_cast<const char*>(data), size);
  try {
    BulletinSettings settings = readBulletinSettings(files);
    fuzzing::require(settings.titleText.size() == titleWidth, "the title is 55 bytes");
    fuzzing::require(settings.callerRecordPath.size() <= 32766, "paths fit a line");
  } catch (const StageFailure&) {
  }
  fuzzing::require(files.openHandles() == 0, "the configuration file is released");
  return 0;
}
