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
  // The same bytes are read twice, by the reader that reports its result and by the stage that
  // throws, so the two can be held against each other.
  ConfigurationReading reading = readConfigurationFile(files);
  fuzzing::require(!reading.complete() || reading.items.size() == configurationItemCount,
                   "a complete reading holds the nine items");
  // Set only once readBulletinSettings has returned, so it stays false when the stage throws.
  bool stageRead = false;
  try {
    BulletinSettings settings = readBulletinSettings(files);
    stageRead = true;
    // A broken promise aborts rather than throws, so the catch below cannot swallow it. Passing
    // this check also makes items.back() below safe to use.
    fuzzing::require(reading.complete(), "the stage fails exactly where the reader does");
    fuzzing::require(settings.titleText.size() == titleWidth, "the title is 55 bytes");
    fuzzing::require(settings.callerRecordPath.size() <= 32766, "paths fit a line");
    fuzzing::require(settings.bulletinBase == reading.items.back().bytes,
                     "the stage reads what the reader reads");
  } catch (const StageFailure&) {
  }
  // Covers the direction the check inside the try cannot see: a stage that threw although the
  // reader completed.
  fuzzing::require(stageRead == reading.complete(),
                   "the stage fails exactly where the reader does");
  fuzzing::require(files.openHandles() == 0, "the configuration file is released");
  return 0;
}
