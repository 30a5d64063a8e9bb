// The ANSI bulletin: the five latest callers in a double-line frame.
#pragma once

#include <string_view>
#include <vector>

#include "bulletin/colour_table.h"
#include "core/records.h"
#include "fileio/text_line_writer.h"
#include "platform/platform.h"

namespace mossbell {

inline constexpr std::string_view creditText = "Made with MossBell";
// The bulletin's lines: the clear-screen line, ten framed lines and the credit.
inline constexpr std::size_t bulletinLineCount = 12;
// The columns the framed lines take on a screen.
inline constexpr std::size_t bulletinColumns = 67;

// The bytes of the bulletin's twelve lines, without their line ends: a
// clear-screen line, the frame with the title, the heading and one row per
// caller, and a credit line. In the caller rows the name is brought to 26
// bytes, the middle text to 10 and the right text to 5 (filled with spaces or
// cut), and every byte below 32 and 127 is shown as a space, so the frame
// stays closed and no caller byte acts on a viewer. Throws std::bad_alloc
// when memory runs out.
std::vector<Text> bulletinLines(const BulletinSettings& settings, const CallerHistory& history,
                                const ColourTable& colours);

// Writes the bulletinLines to `bulletinBase` followed by ".ans", each ended
// by CR LF, replacing any earlier file. Fails when the file cannot be opened, written or closed;
// the file then keeps the bytes accepted before the failure. A writer destroyed on the way out
// reports into `late`.
void writeBulletin(platform::FileSystem& files, const BulletinSettings& settings,
                   const CallerHistory& history, const ColourTable& colours, LateClose& late);

// A caller text as its column shows it: exactly `width` bytes, every control
// byte a space.
Text columnText(std::string_view text, std::size_t width);

}  // namespace mossbell
