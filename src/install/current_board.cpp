#include "install/current_board.h"

#include <string>

namespace mossbell::install {
namespace {

// Opens `name` once, for its scan; nothing with `file.status` saying why.
std::unique_ptr<ScannedFile> openBoardFile(platform::FileSystem& files,
                                           platform::BoardInspection& inspection,
                                           std::string_view name, BoardFileReading& file) {
  platform::FileHandle handle;
  file.status = files.openExisting(name, platform::OpenMode::readOnly, handle);
  file.present = file.status.kind != platform::ErrorKind::notFound || inspection.isLink(name);
  if (!file.status.ok()) return nullptr;
  return std::make_unique<ScannedFile>(std::move(handle));
}

// Reads the file of `scan` once: `read` takes it (nothing when it did not
// open) and its bytes are scanned as it reads, then to the end, into `file`.
// What `read` gives, or what it gives of no file when the file could not
// be read or closed as a whole.
template <typename Read>
auto readOnce(std::unique_ptr<ScannedFile> scan, BoardFileReading& file, Read read) {
  if (!scan) return read(nullptr);
  auto result = read(scan->reader());
  file.bytes = scan->finish(file.status);
  if (!file.bytes) return read(nullptr);
  return result;
}

// Reads `file` line by line as a run reads it, handing each line to `take`
// until it answers false (the rest is then not read); the failure where a
// line does not read (the end of the data is none), unopened without a file.
template <typename Take>
LinesReading readLines(platform::FileHandle file, Take take) {
  LinesReading reading;
  if (!file) {
    reading.failure = ReadFailure::unopened;
    return reading;
  }
  TextLineReader reader(std::move(file));
  Text line;
  bool more = true;
  while (more && !reader.atEnd()) {
    if (!reader.nextLine(line)) break;
    more = take(line, reading.lines);
  }
  if (reader.failure() == ReadFailure::none) (void)reader.finish();
  reading.failure = reader.failure();
  reading.status = reader.systemStatus();
  return reading;
}

// Up to the fifteen lines of the history a run reads.
LinesReading readHistory(platform::FileHandle file) {
  return readLines(std::move(file), [](const Text& line, std::vector<Text>& lines) {
    lines.push_back(line);
    return lines.size() < historyLines;
  });
}

// The list's non-empty lines, as many as the installer holds.
NamesReading readNames(platform::FileHandle file) {
  NamesReading names;
  std::size_t held = 0;
  names.read = readLines(std::move(file), [&](const Text& line, std::vector<Text>& lines) {
    if (line.empty()) return true;
    if (lines.size() == maxHeldNames || line.size() > maxHeldNameBytes - held) {
      names.overLimit = true;
      return false;
    }
    held += line.size();
    lines.push_back(line);
    return true;
  });
  return names;
}

// Why the installer cannot write back the names of a list longer than it holds.
Problem namesNotHeld() {
  return {Problem::Level::problem, std::string(exclusionFileName),
          "holds more names than the installer keeps (" + std::to_string(maxHeldNames) + ", or " +
              std::to_string(maxHeldNameBytes >> 20) +
              " MiB in all); give the whole list with --force --exclude, or edit the file "
              "itself; nothing was written"};
}

}  // namespace

BoardReading readBoard(platform::FileSystem& files, platform::BoardInspection& inspection,
                       BoardUse use) {
  BoardReading reading;
  std::unique_ptr<ScannedFile> configuration =
      openBoardFile(files, inspection, configurationFileName, reading.configurationFile);
  std::unique_ptr<ScannedFile> list;
  if (use != BoardUse::preview) {
    list = openBoardFile(files, inspection, exclusionFileName, reading.exclusionFile);
  }
  std::unique_ptr<ScannedFile> history =
      openBoardFile(files, inspection, historyFileName, reading.historyFile);
  reading.configuration =
      readOnce(std::move(configuration), reading.configurationFile, [&](platform::FileHandle file) {
        if (file) return readConfigurationFrom(std::move(file));
        ConfigurationReading unread;
        unread.failure = ConfigurationFailure::unopenable;
        unread.status = reading.configurationFile.status;
        return unread;
      });
  if (use == BoardUse::check) reading.exclusionList = std::move(list);
  if (use == BoardUse::install) {
    reading.exclusion = readOnce(std::move(list), reading.exclusionFile, readNames);
  }
  reading.history = readOnce(std::move(history), reading.historyFile, readHistory);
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
  const NamesReading& names = reading.exclusion;
  if (names.overLimit) board.namesNotHeld = namesNotHeld();
  board.exclusionRead =
      reading.exclusionFile.bytes && !names.overLimit && names.read.failure == ReadFailure::none;
  if (board.exclusionRead) board.values.excluded = names.read.lines;
  return board;
}

}  // namespace mossbell::install
