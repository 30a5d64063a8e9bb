/*
 * Cuts one fixed-size record into the three fields of a CallerEntry.
 */
#include "inputs/caller_record.h"

#include "fileio/byte_record_file.h"

namespace mossbell {
CallerEntry readCallerRecord(platform::FileSystem& files, std::string_view path) {
  ByteRecordFile record(files, path);
  Text bytes = record.readBytes(1, recordEnd);
  record.close();
  CallerEntry entry;
  // The name ends at its first zero byte.
  std::string_view name(bytes.data(), recordNameEnd);
  // Without a zero byte, find gives npos and the whole field is the name.
  entry.name = name.substr(0, name.find('\0'));
  entry.middleText = bytes.substr(recordNameEnd, recordMiddleEnd - recordNameEnd);
  entry.rightText = bytes.substr(recordMiddleEnd, recordEnd - recordMiddleEnd);
  // For a name of spaces only, npos erases everything.
  entry.name.erase(0, entry.name.find_first_not_of(' '));
  return entry;
}

}  // namespace mossbell
