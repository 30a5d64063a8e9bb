#include "inputs/caller_record.h"

#include "fileio/byte_record_file.h"

namespace mossbell {
CallerEntry readCallerRecord(platform::FileSystem& files, std::string_view path) {
  ByteRecordFile record(files, path);
  CallerEntry entry;
  for (std::int32_t position = 1; position <= recordEnd; ++position) {
    unsigned char byte = record.readByte(position);
    if (position > recordMiddleEnd) {
      entry.rightText.push_back(static_cast<char>(byte));
    } else if (position > recordNameEnd) {
      entry.middleText.push_back(static_cast<char>(byte));
    } else if (byte != 0) {
      entry.name.push_back(static_cast<char>(byte));
    } else {
      position = recordNameEnd;  // the name ends at its first zero byte
    }
  }
  record.close();
  entry.name.erase(0, entry.name.find_first_not_of(' '));
  return entry;
}

}  // namespace mossbell
