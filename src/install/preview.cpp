#include "install/preview.h"

#include "bulletin/bulletin_writer.h"
#include "core/stage_failure.h"
#include "history/caller_history.h"
#include "inputs/configuration.h"
#include "install/typed_text.h"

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
  std::vector<Text> lines = bulletinLines(settings, history, ColourTable());
  std::string drawn;
  for (std::size_t i = 1; i < lines.size(); ++i) drawn += shownAsUtf8(lines[i]) + "\n";
  terminal.writeOut(drawn + "\x1b[0m");
  return 0;
}

}  // namespace mossbell::install
