/*
 * Turns typed text into the bytes a board file holds, or into a problem that says why it cannot,
 * and words a note for excluded names with trailing spaces. The note goes the opposite way, from
 * stored bytes back to text fit to show.
 */
#include "install/typed_text.h"

#include "console/cp437.h"

namespace mossbell::install {

OrProblem<std::string> boardBytesOf(std::string_view typed, bool utf8, std::string_view what) {
  if (!utf8) return std::string(typed);
  std::string unmapped;
  std::optional<std::string> bytes = toCodePage437(typed, unmapped);
  if (bytes) return *bytes;
  // A leading quote marks a described character, such as "\xE2\x82\xAC" (U+20AC); otherwise the
  // text is reported as not UTF-8.
  if (!unmapped.empty() && unmapped.front() == '"') {
    return problemOf(std::string(what) + " holds " + unmapped +
                     ", a character code page 437 has no glyph for, so the bulletin cannot show "
                     "it");
  }
  return problemOf(std::string(what) +
                   " is not UTF-8 text, although the locale says typed text is");
}

std::optional<Problem> noteOnExcludedName(std::string_view name, bool utf8) {
  if (name.empty() || name.back() != ' ') return std::nullopt;
  std::string shown(utf8 ? renderCp437(name, {.keepControls = true}) : std::string(name));
  std::size_t last = name.find_last_not_of(' ');
  // A name of nothing but spaces has no last other character, so its full size counts. "Bob "
  // gives 4 - 2 - 1 = 1.
  std::size_t spaces = last == std::string_view::npos ? name.size() : name.size() - last - 1;
  return noteOf("the excluded name \"" + shown + "\" ends in " + std::to_string(spaces) +
                (spaces == 1 ? " space" : " spaces") +
                "; names are compared exactly, so it excludes only a caller whose record has "
                "them too");
}

}  // namespace mossbell::install
