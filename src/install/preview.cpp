#include "install/preview.h"

#include <algorithm>

#include "bulletin/bulletin_writer.h"
#include "console/cp437.h"
#include "core/stage_failure.h"
#include "history/caller_history.h"
#include "inputs/configuration.h"

namespace mossbell::install {
namespace {

// The history as a run reads it, without changing it.
CallerHistory readHistory(platform::FileSystem& files) {
  platform::FileHandle file;
  if (!files.openExisting(historyFileName, platform::OpenMode::readOnly, file).ok()) {
    throw StageFailure();
  }
  return readCallerHistory(std::move(file));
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

void refuse(platform::Terminal& terminal, std::string_view why) {
  terminal.writeError("mossbell-install: --preview: " + std::string(why) + "\n");
}

}  // namespace

int previewBulletin(platform::FileSystem& files, platform::Terminal& terminal) {
  int width = terminal.width();
  if (width > 0 && width < previewColumns) {
    refuse(terminal, "the bulletin needs " + std::to_string(previewColumns) +
                         " columns; this terminal has " + std::to_string(width));
    return 1;
  }
  BulletinSettings settings;
  try {
    settings = readConfiguration(files);
  } catch (const StageFailure&) {
    refuse(terminal,
           std::string(configurationFileName) +
               " cannot be read as mossbell reads it (mossbell-install --check says why)");
    return 1;
  }
  CallerHistory history;
  try {
    history = readHistory(files);
  } catch (const StageFailure&) {
    refuse(terminal,
           std::string(historyFileName) +
               " cannot be read as mossbell reads it (mossbell-install --check says why)");
    return 1;
  }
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
  return 0;
}

}  // namespace mossbell::install
