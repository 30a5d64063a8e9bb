// The history of the five latest callers, kept in "MOSSBELL.DAT".
#pragma once

#include <string_view>

#include "core/records.h"
#include "fileio/text_line_writer.h"
#include "platform/platform.h"

namespace mossbell {

// Reads the fifteen (historyLines) lines of the history, moves every entry down by one,
// drops the oldest and puts `caller` first, then replaces the file. Bytes 0,
// 10, 13 and 26 inside a field are stored as spaces, so that every field
// reads back whole and in its place; the returned history is what was
// stored. The file is replaced, never rewritten in place: on any failure the
// old file is left byte for byte as it was and no temporary file remains.
// The caller holds the board lock. Fails when the history is missing, has
// fewer than fifteen lines, may not be written, or cannot be replaced.
// A writer destroyed on the way out reports into `late`.
CallerHistory updateCallerHistory(platform::FileSystem& files, const CallerEntry& caller,
                                  LateClose& late);

// Reads the fifteen lines of a history open for reading (nothing after the
// fifteenth is read). Fails as the line reader does: on fewer lines, a line
// over 32,766 bytes or a read error.
CallerHistory readCallerHistory(platform::FileHandle file);

// The form in which a field is stored: bytes 0, 10, 13 and 26 become spaces.
Text storedField(std::string_view field);

}  // namespace mossbell
