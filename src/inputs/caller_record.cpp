#include "inputs/caller_record.h"

#include "fileio/byte_record_file.h"

namespace mossbell {
namespace {

constexpr std::int32_t nameEnd = 142;
constexpr std::int32_t middleEnd = 152;
constexpr std::int32_t recordEnd = 157;

}  // namespace

CallerEntry readCallerRecord(platform::FileSystem& files, std::string_view path) {
  ByteRecordFile record(files, path);
  CallerEntry entry;
  for (std::int32_t position = 1; position <= recordEnd; ++position) {
    unsigned char byte = record.readByte(position);
    if (position > middleEnd) {
      entry.rightText.push_back(static_cast<char>(byte));
    } else if (position > nameEnd) {
      entry.middleText.push_back(static_cast<char>(byte));
    } else if (byte != 0) {
      entry.name.push_back(static_cast<char>(byte));
    } else {
      position = nameEnd;  // the name ends at its first zero byte
    }
  }
  record.close();
  entry.name.erase(0, entry.name.find_first_not_of(' '));
  return entry;
}

}  // namespace mossbell
