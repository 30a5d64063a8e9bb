// The facts of a board directory, in one place for the run, the installer
// and its check: file names, limits and how the bulletin's paths are formed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/text.h"

namespace mossbell {

// The fixed files, looked up in the current directory.
inline constexpr std::string_view configurationFileName = "MossBell.Cfg";
inline constexpr std::string_view exclusionFileName = "DONOT.INC";
inline constexpr std::string_view historyFileName = "MOSSBELL.DAT";
// The new history is written here first, beside the history, then renamed over it.
inline constexpr std::string_view historyTempName = "MOSSBELL.NEW";
// The installer writes each file here first, then renames it into place.
inline constexpr std::string_view installTempName = "MOSSBELL.TMP";
// The file whose lock lets one run at a time work on the board.
inline constexpr std::string_view lockFileName = "MOSSBELL.LCK";
// How long a run waits for another run's lock before it fails.
inline constexpr int lockWaitMs = 60'000;

// The most bytes one line (or one number field, with the spaces and comma
// around it) of a text file may take up as stored, the zero bytes the
// reader drops included. A longer one fails as a line over the line limit
// does, so that a file of zero bytes (a sparse file, say) is never read on
// for hours.
inline constexpr std::size_t maxRawLineBytes = std::size_t{1} << 20;

// The history: five callers of three lines each (name, middle, right text).
inline constexpr std::size_t historySize = 5;
inline constexpr std::size_t linesPerEntry = 3;
inline constexpr std::size_t historyLines = historySize * linesPerEntry;

// The title is centred in a box this many bytes wide.
inline constexpr std::size_t titleWidth = 55;
// The bulletin's columns: how many bytes of each field of an entry it shows.
inline constexpr std::size_t nameColumnWidth = 26;
inline constexpr std::size_t middleColumnWidth = 10;
inline constexpr std::size_t rightColumnWidth = 5;

// The caller record: the name in positions 1 to 142 (up to its first zero
// byte), then the middle text in 143 to 152 and the right text in 153 to 157.
inline constexpr std::int32_t recordNameEnd = 142;
inline constexpr std::int32_t recordMiddleEnd = 152;
inline constexpr std::int32_t recordEnd = 157;

// The board's converter and compiler, and the files they are given.
inline constexpr std::string_view converterProgram = "ansi2mec";
inline constexpr std::string_view compilerProgram = "mecca";
inline constexpr std::string_view bulletinSuffix = ".ans";
inline constexpr std::string_view sourceSuffix = ".mec";
// The line appended to the converter's output, after an empty line.
inline constexpr std::string_view appendedLine = "[repeat] [10][enter]";

// The longest command line the command interpreter takes.
inline constexpr std::size_t maxCommandLength = 124;
// The longest bulletin base whose converter command ("ansi2mec BASE.ans",
// the longer of the two) still fits.
inline constexpr std::size_t maxBaseLength =
    maxCommandLength - converterProgram.size() - 1 - bulletinSuffix.size();
static_assert(maxBaseLength == 111);
static_assert(compilerProgram.size() + sourceSuffix.size() <=
              converterProgram.size() + bulletinSuffix.size());

// The bulletin, BASE.ans. Fails as joinText does.
inline Text bulletinPath(std::string_view base) {
  return joinText({base, bulletinSuffix});
}

// The converter's output, BASE.mec. Fails as joinText does.
inline Text sourcePath(std::string_view base) {
  return joinText({base, sourceSuffix});
}

}  // namespace mossbell
