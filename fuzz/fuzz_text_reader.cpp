// Fuzzes the text reader: lines and number fields in any order over any bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/stage_failure.h"
#include "fileio/number_field.h"
#include "fileio/text_line_reader.h"
#include "fuzz_support.h"
#include "support/memory_file_system.h"

using namespace mossbell;

namespace {

// What reading line after line until the end tells of `name`: "listed",
// "not listed", or "failed".
std::string listedLineByLine(support::MemoryFileSystem& files, const std::string& name) {
  try {
    TextLineReader reader(files, "input");
    bool listed = false;
    do {
      listed = reader.readLine() == name || listed;
    } while (!reader.atEnd());
    return listed ? "listed" : "not listed";
  } catch (const StageFailure&) {
    return "failed";
  }
}

std::string listedInBulk(support::MemoryFileSystem& files, const std::string& name) {
  try {
    TextLineReader reader(files, "input");
    return reader.holdsLine(name) ? "listed" : "not listed";
  } catch (const StageFailure&) {
    return "failed";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  (void)convertNumberField(bytes);
  support::MemoryFileSystem files;
  files.files["input"] = bytes;
  unsigned script = data[0] | (data[1] << 8);  // two bits per call
  try {
    TextLineReader reader(files, "input");
    for (int call = 0; call < 64; ++call) {
      unsigned kind = (script >> ((call % 8) * 2)) & 3;
      if (kind == 0) {
        Text line = reader.readLine();
        fuzzing::require(line.size() <= maxLineLength, "a line is at most 32,766 bytes");
        fuzzing::require(line.find('\0') == std::string::npos, "a line holds no zero byte");
        fuzzing::require(line.find('\x1a') == std::string::npos, "a line holds no byte 26");
      } else if (kind == 1) {
        (void)reader.readIntegerField();
      } else {
        bool end = reader.atEnd();
        fuzzing::require(end == reader.atEnd(), "atEnd consumes nothing");
        if (end) break;
      }
    }
    reader.close();
  } catch (const StageFailure&) {
  }
  // The bulk search agrees with reading every line, for a name taken from
  // the input's first line (cut at its first 13) when the script says so.
  if ((data[1] & 0x80) != 0) {
    std::string name = bytes.substr(0, std::min(bytes.find('\r'), std::size_t{40}));
    fuzzing::require(listedInBulk(files, name) == listedLineByLine(files, name),
                     "holdsLine answers as reading every line does");
  }
  fuzzing::require(files.openHandles() == 0, "the reader releases its file");
  fuzzing::require(files.files["input"] == bytes, "the reader changes no file");
  return 0;
}
