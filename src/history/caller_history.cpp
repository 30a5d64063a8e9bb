/*
 * Puts the latest caller on top of the stored history and swaps the whole file for a new one. The
 * old file is read to the end and closed before the new one is created, and the new one is flushed
 * and closed before the commit, so a failure at one of these steps throws with the old file still
 * in place.
 */
#include "history/caller_history.h"

#include "core/stage_failure.h"
#include "fileio/text_line_reader.h"

namespace mossbell {

CallerHistory readCallerHistory(platform::FileHandle file) {
  TextLineReader reader(std::move(file));
  CallerHistory history;
  for (CallerEntry& entry : history.entries) {
    entry.name = reader.readLine();
    entry.middleText = reader.readLine();
    entry.rightText = reader.readLine();
  }
  reader.close();
  return history;
}

namespace {

// Entry k takes old entry k - 1, so the last old entry is dropped. The old entries are cleaned
// along with the new one, which makes the returned history equal to the stored one.
CallerHistory shiftedIn(const CallerHistory& old, const CallerEntry& caller) {
  CallerHistory updated;
  updated.entries[0] = caller;
  for (std::size_t k = 1; k < historySize; ++k) updated.entries[k] = old.entries[k - 1];
  for (CallerEntry& entry : updated.entries) {
    entry = {storedField(entry.name), storedField(entry.middleText), storedField(entry.rightText)};
  }
  return updated;
}

void writeStoredHistory(platform::FileSystem& files, platform::FileHandle file,
                        const CallerHistory& history, LateClose& late) {
  TextLineWriter writer(files, late);
  writer.adopt(std::move(file));
  for (const CallerEntry& entry : history.entries) {
    writer.writeLine(entry.name);
    writer.writeLine(entry.middleText);
    writer.writeLine(entry.rightText);
  }
  writer.flushToDisk();
  writer.close();
}

}  // namespace

Text storedField(std::string_view field) {
  Text stored(field);
  for (char& c : stored) {
    // Each byte is swapped for one space, so the length stays: "A", 13, 10, "B" becomes "A", two
    // spaces, "B".
    if (c == 0 || c == 10 || c == 13 || c == 26) c = ' ';
  }
  return stored;
}

// The history is read through the replacement, so the file read is the
// file replaced; whatever ends the stage early, the replacement removes the
// new file and leaves the old one as it was.
CallerHistory updateCallerHistory(platform::FileSystem& files, const CallerEntry& caller,
                                  LateClose& late) {
  std::unique_ptr<platform::Replacement> replacement;
  if (!files.openForReplace(historyFileName, historyTempName, replacement).ok()) {
    throw StageFailure();
  }
  CallerHistory updated = shiftedIn(readCallerHistory(replacement->takeOriginal()), caller);
  platform::FileHandle fresh;
  if (!replacement->createNew(fresh).ok()) throw StageFailure();
  writeStoredHistory(files, std::move(fresh), updated, late);
  if (!replacement->commit().ok()) throw StageFailure();
  return updated;
}

}  // namespace mossbell
