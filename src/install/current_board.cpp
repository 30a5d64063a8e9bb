#include "install/current_board.h"

#include "core/stage_failure.h"
#include "fileio/text_line_reader.h"
#include "inputs/configuration.h"

namespace mossbell::install {
namespace {

// The title line as written: the line after the six colour fields.
Text rawTitle(platform::FileSystem& files) {
  TextLineReader reader(files, configurationFileName);
  for (std::size_t i = 0; i < colourItems.size(); ++i) (void)reader.readIntegerField();
  Text title = reader.readLine();
  reader.close();
  return title;
}

// The configuration's items into `values`; false (values untouched) when a
// run cannot read the file.
bool readConfigurationItems(platform::FileSystem& files, BoardChoices& values) {
  try {
    BulletinSettings s = readConfiguration(files);
    Text title = rawTitle(files);
    values.colours = {s.frameColour, s.titleColour,  s.headingColour,
                      s.nameColour,  s.middleColour, s.rightColour};
    values.title = title;
    values.callerRecord = s.callerRecordPath;
    values.bulletinBase = s.bulletinBase;
    return true;
  } catch (const StageFailure&) {
    return false;
  }
}

// The exclusion list's non-empty lines into `names`; false (names untouched)
// when a run cannot read the file.
bool readExcludedNames(platform::FileSystem& files, std::vector<std::string>& names) {
  try {
    std::vector<std::string> lines;
    TextLineReader reader(files, exclusionFileName);
    while (!reader.atEnd()) {
      Text line = reader.readLine();
      if (!line.empty()) lines.push_back(line);
    }
    reader.close();
    names = std::move(lines);
    return true;
  } catch (const StageFailure&) {
    return false;
  }
}

}  // namespace

bool exists(platform::FileSystem& files, platform::BoardInspection& inspection,
            std::string_view name) {
  if (inspection.isLink(name)) return true;
  platform::FileHandle file;
  platform::Status status = files.openExisting(name, platform::OpenMode::readOnly, file);
  if (status.ok()) (void)file->close();  // only its existence was asked
  return status.kind != platform::ErrorKind::notFound;
}

CurrentBoard readCurrentBoard(platform::FileSystem& files, platform::BoardInspection& inspection) {
  CurrentBoard board;
  board.configurationPresent = exists(files, inspection, configurationFileName);
  board.exclusionPresent = exists(files, inspection, exclusionFileName);
  board.historyPresent = exists(files, inspection, historyFileName);
  if (board.configurationPresent) {
    board.configurationRead = readConfigurationItems(files, board.values);
  }
  if (board.exclusionPresent) {
    board.exclusionRead = readExcludedNames(files, board.values.excluded);
  }
  return board;
}

}  // namespace mossbell::install
