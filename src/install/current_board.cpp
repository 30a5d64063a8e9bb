#include "install/current_board.h"

#include <cstdint>

namespace mossbell::install {
namespace {

// Opens `name` once and scans its bytes; the open file, left at its start
// for the item reader, or nothing with `file.status` saying why.
platform::FileHandle openAndScan(platform::FileSystem& files, platform::BoardInspection& inspection,
                                 std::string_view name, BoardFileReading& file) {
  platform::FileHandle handle;
  file.status = files.openExisting(name, platform::OpenMode::readOnly, handle);
  file.present = file.status.kind != platform::ErrorKind::notFound || inspection.isLink(name);
  if (!file.status.ok()) return nullptr;
  file.bytes = scanOpenFile(*handle, file.status);
  if (!file.bytes) return nullptr;
  return handle;
}

// Up to `most` lines of `file` as a run reads them; the failure where one
// does not read (the end of the data is none), unopened without a file.
LinesReading readLines(platform::FileHandle file, std::size_t most) {
  LinesReading reading;
  if (!file) {
    reading.failure = ReadFailure::unopened;
    return reading;
  }
  TextLineReader reader(std::move(file));
  Text line;
  while (reading.lines.size() < most && !reader.atEnd()) {
    if (!reader.nextLine(line)) break;
    reading.lines.push_back(line);
  }
  if (reader.failure() == ReadFailure::none) (void)reader.finish();
  reading.failure = reader.failure();
  reading.status = reader.systemStatus();
  return reading;
}

}  // namespace

BoardReading readBoard(platform::FileSystem& files, platform::BoardInspection& inspection) {
  BoardReading reading;
  BoardFileReading* parts[] = {&reading.configurationFile, &reading.exclusionFile,
                               &reading.historyFile};
  platform::FileHandle opened[std::size(parts)];
  const std::string_view names[] = {configurationFileName, exclusionFileName, historyFileName};
  for (std::size_t i = 0; i < std::size(parts); ++i)
    opened[i] = openAndScan(files, inspection, names[i], *parts[i]);
  reading.exclusion = readLines(std::move(opened[1]), SIZE_MAX);
  reading.history = readLines(std::move(opened[2]), historyLines);
  if (opened[0]) {
    reading.configuration = readConfigurationFrom(std::move(opened[0]));
  } else {
    reading.configuration.failure = ConfigurationFailure::unopenable;
    reading.configuration.status = reading.configurationFile.status;
  }
  return reading;
}

CurrentBoard currentBoardOf(const BoardReading& reading) {
  CurrentBoard board;
  board.configurationPresent = reading.configurationFile.present;
  board.exclusionPresent = reading.exclusionFile.present;
  board.historyPresent = reading.historyFile.present;
  const ConfigurationReading& items = reading.configuration;
  board.configurationRead = items.complete();
  if (board.configurationRead) {
    for (std::size_t i = 0; i < colourItemCount; ++i)
      board.values.colours[i] = items.items[i].colour;
    board.values.title = items.items[titleItem].bytes;
    board.values.callerRecord = items.items[callerRecordItem].bytes;
    board.values.bulletinBase = items.items[bulletinBaseItem].bytes;
  }
  board.exclusionRead =
      reading.exclusionFile.bytes && reading.exclusion.failure == ReadFailure::none;
  if (board.exclusionRead) {
    board.values.excluded.clear();
    for (const Text& line : reading.exclusion.lines) {
      if (!line.empty()) board.values.excluded.push_back(line);
    }
  }
  return board;
}

}  // namespace mossbell::install
