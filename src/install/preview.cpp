#include "install/preview.h"

#include <algorithm>

#include "bulletin/bulletin_writer.h"
#include "console/cp437.h"

namespace mossbell::install {
namespace {

// The history as a run reads it, when its fifteen lines read.
std::optional<CallerHistory> historyOf(const LinesReading& lines) {
  if (lines.failure != ReadFailure::none || lines.lines.size() != historyLines) return std::nullopt;
  CallerHistory history;
  for (std::size_t k = 0; k < historySize; ++k) {
    history.entries[k] = {lines.lines[k * linesPerEntry], lines.lines[k * linesPerEntry + 1],
                          lines.lines[k * linesPerEntry + 2]};
  }
  return history;
}

// Whether a byte is one a terminal obeys rather than draws.
bool isControl(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 32 || byte == 127;
}

// One bulletin line for the sysop's terminal. `safe` is the same line built
// with the title's control bytes as spaces, so each escape sequence in it
// is one of the bulletin's own colours: those are kept when `colour`, and
// dropped otherwise; every other byte is drawn as its code page 437 glyph in
// UTF-8, a control byte of the title (where `line` differs) too.
std::string drawnLine(const Text& line, const Text& safe, bool colour) {
  std::string drawn;
  for (std::size_t i = 0; i < safe.size(); ++i) {
    if (safe[i] == '\x1b') {
      std::size_t end = std::min(safe.find('m', i), safe.size() - 1);
      if (colour) drawn.append(safe, i, end - i + 1);
      i = end;
      continue;
    }
    char shown = line[i] != safe[i] ? line[i] : safe[i];
    drawn += renderCp437(std::string_view(&shown, 1));
  }
  return drawn;
}

// Why nothing is drawn.
Problem refusal(std::string_view why) {
  return problemOf("--preview: " + std::string(why));
}

}  // namespace

std::optional<Problem> previewBulletin(const BoardReading& board, platform::Terminal& terminal) {
  int width = terminal.width();
  if (width > 0 && width < previewColumns) {
    return refusal("the bulletin needs " + std::to_string(previewColumns) +
                   " columns; the terminal has " + std::to_string(width));
  }
  if (!board.configuration.complete()) {
    return refusal(std::string(configurationFileName) +
                   " cannot be read as mossbell reads it (mossbell-install --check says why)");
  }
  std::optional<CallerHistory> read = historyOf(board.history);
  if (!read) {
    return refusal(std::string(historyFileName) +
                   " cannot be read as mossbell reads it (mossbell-install --check says why)");
  }
  const CallerHistory& history = *read;
  const BulletinSettings& settings = board.configuration.settings;
  BulletinSettings safe = settings;
  for (char& c : safe.titleText) c = isControl(c) ? ' ' : c;
  std::vector<Text> lines = bulletinLines(settings, history, ColourTable());
  std::vector<Text> safeLines = bulletinLines(safe, history, ColourTable());
  bool colour = terminal.takesEscapes() && !terminal.colourRefused();
  std::string drawn;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    drawn += drawnLine(lines[i], safeLines[i], colour) + "\n";
  }
  if (colour && terminal.stdoutIsTerminal()) {
    drawn += "\x1b[0m";
  } else if (colour) {
    drawn.insert(drawn.size() - 1, "\x1b[0m");  // redirected: the reset before the last line end
  }
  terminal.writeOut(drawn);
  return std::nullopt;
}

}  // namespace mossbell::install
