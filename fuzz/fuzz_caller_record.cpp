// Fuzzes the caller record extraction over any record bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "inputs/caller_record.h"
#include "support/memory_file_system.h"

using namespace mossbell;

// Nothing is caught here, so an exception leaving readCallerRecord ends the fuzzer as a finding,
// whatever the size of the record, empty included.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  support::MemoryFileSystem files;
  // The length is passed along so that zero bytes in the input stay in the record instead of
  // ending it.
  std::string record(reinterpret_cast<const char*>(data), size);
  files.files["USER.BBS"] = record;
  CallerEntry entry = readCallerRecord(files, "USER.BBS");
  fuzzing::require(entry.name.size() <= 142, "a name is at most 142 bytes");
  fuzzing::require(entry.name.find('\0') == std::string::npos, "a name holds no zero byte");
  fuzzing::require(entry.name.empty() || entry.name[0] != ' ', "a name starts with no space");
  fuzzing::require(entry.middleText.size() == 10, "the middle text is 10 bytes");
  fuzzing::require(entry.rightText.size() == 5, "the right text is 5 bytes");
  // Compared with the copy taken before the read.
  fuzzing::require(files.files["USER.BBS"] == record, "the record is never changed");
  fuzzing::require(files.openHandles() == 0, "the record is released");
  return 0;
}
