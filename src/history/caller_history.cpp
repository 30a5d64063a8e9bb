#include "history/caller_history.h"

#include "core/stage_failure.h"
#include "fileio/text_line_reader.h"

namespace mossbell {
namespace {

CallerHistory readHistory(platform::FileSystem& files) {
  TextLineReader reader(files, historyFileName);
  CallerHistory history;
  for (CallerEntry& entry : history.entries) {
    entry.name = reader.readLine();
    entry.middleText = reader.readLine();
    entry.rightText = reader.readLine();
  }
  reader.close();
  return history;
}

CallerHistory shiftedIn(const CallerHistory& old, const CallerEntry& caller) {
  CallerHistory updated;
  updated.entries[0] = caller;
  for (std::size_t k = 1; k < historySize; ++k) updated.entries[k] = old.entries[k - 1];
  for (CallerEntry& entry : updated.entries) {
    entry = {storedField(entry.name), storedField(entry.middleText), storedField(entry.rightText)};
  }
  return updated;
}

std::string directoryPrefix(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Fails the stage when the history may not be written, leaving it untouched.
void requireWritable(platform::FileSystem& files, std::string_view target) {
  platform::FileHandle probe;
  if (!files.openExisting(target, platform::OpenMode::writeOnly, probe).ok()) throw StageFailure();
  if (!probe->close().ok()) throw StageFailure();
}

void writeStoredHistory(platform::FileSystem& files, std::string_view path,
                        const CallerHistory& history, LateClose& late) {
  TextLineWriter writer(files, late);
  writer.openTruncate(path);
  for (const CallerEntry& entry : history.entries) {
    writer.writeLine(entry.name);
    writer.writeLine(entry.middleText);
    writer.writeLine(entry.rightText);
  }
  writer.flushToDisk();
  writer.close();
}

// Writes the history beside `target` and renames it over `target`.
void replaceHistory(platform::FileSystem& files, const std::string& target,
                    const CallerHistory& history, LateClose& late) {
  std::string temp = directoryPrefix(target) + std::string(historyTempName);
  if (!files.remove(temp).ok()) throw StageFailure();  // one left by a power cut
  try {
    writeStoredHistory(files, temp, history, late);
    if (!files.copyPermissions(target, temp).ok()) throw StageFailure();
    if (!files.rename(temp, target).ok()) throw StageFailure();
  } catch (const StageFailure&) {
    (void)files.remove(temp);  // best effort: the old history is still in place
    throw;
  }
  if (!files.flushDirectoryOf(target).ok()) throw StageFailure();
}

}  // namespace

Text storedField(std::string_view field) {
  Text stored(field);
  for (char& c : stored) {
    if (c == 0 || c == 10 || c == 13 || c == 26) c = ' ';
  }
  return stored;
}

CallerHistory updateCallerHistory(platform::FileSystem& files, const CallerEntry& caller,
                                  LateClose& late) {
  CallerHistory updated = shiftedIn(readHistory(files), caller);
  std::string target;
  if (!files.resolveLinks(historyFileName, target).ok()) throw StageFailure();
  requireWritable(files, target);
  replaceHistory(files, target, updated, late);
  return updated;
}

}  // namespace mossbell
