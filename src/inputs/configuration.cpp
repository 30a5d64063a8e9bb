#include "inputs/configuration.h"

#include "core/stage_failure.h"
#include "fileio/text_line_reader.h"

namespace mossbell {
namespace {

ConfigurationFailure failureOf(ReadFailure failure) {
  switch (failure) {
    case ReadFailure::none:
      return ConfigurationFailure::none;
    case ReadFailure::endOfData:
      return ConfigurationFailure::endedEarly;
    case ReadFailure::numberOutOfRange:
      return ConfigurationFailure::numberOutOfRange;
    case ReadFailure::overLong:
      return ConfigurationFailure::overLong;
    case ReadFailure::unopened:
      return ConfigurationFailure::unopenable;
    case ReadFailure::unreadable:
    case ReadFailure::closeRefused:
      break;
  }
  return ConfigurationFailure::unreadable;
}

// Takes the next item into `value`; false at a failure. `lineOpen` tells
// whether something of the current line was taken already, and the line
// count follows each line end taken.
bool takeItem(TextLineReader& reader, ItemKind kind, ConfigurationValue& value,
              std::int64_t& linesEnded, bool& lineOpen) {
  value.line = linesEnded + 1;
  if (kind == ItemKind::line) {
    if (!reader.nextLine(value.bytes)) return false;
    ++linesEnded;  // a line ended by the end of the data still counts
    lineOpen = false;
    return true;
  }
  NumberField field;
  if (!reader.nextNumberField(field)) return false;
  value.bytes = std::move(field.text);
  value.colour = field.value;
  linesEnded += field.endsLine ? 1 : 0;
  lineOpen = !field.endsLine;
  return true;
}

// The settings of the nine items read, the title centred.
BulletinSettings settingsOf(const std::vector<ConfigurationValue>& items) {
  BulletinSettings settings;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i < colourItemCount) {
      settings.*colourMembers[i] = items[i].colour;
    } else {
      settings.*lineMembers[i - colourItemCount] = items[i].bytes;
    }
  }
  settings.titleText = centreTitle(settings.titleText);
  return settings;
}

}  // namespace

ConfigurationReading readConfigurationFrom(platform::FileHandle file) {
  ConfigurationReading reading;
  TextLineReader reader(std::move(file));
  std::int64_t linesEnded = 0;
  bool lineOpen = false;
  for (const ConfigurationItem& item : configurationItems) {
    ConfigurationValue value;
    // atEnd first: the data that ends before an item ends the file early,
    // while one that ends inside it fails as the item.
    if (!reader.atEnd() && takeItem(reader, item.kind, value, linesEnded, lineOpen)) {
      reading.items.push_back(std::move(value));
      continue;
    }
    ReadFailure cause = reader.failure();
    reading.failure =
        cause == ReadFailure::none ? ConfigurationFailure::endedEarly : failureOf(cause);
    // Data that ends inside the item (after spaces) ends on the item's line.
    lineOpen = lineOpen || cause == ReadFailure::endOfData;
    reading.status = reader.systemStatus();
    reading.lineCount = linesEnded + (lineOpen ? 1 : 0);
    reading.failedLine = linesEnded + 1;
    return reading;
  }
  if (!reader.finish()) {
    reading.failure = ConfigurationFailure::unreadable;
    reading.status = reader.systemStatus();
  }
  reading.lineCount = linesEnded + (lineOpen ? 1 : 0);
  if (reading.complete()) reading.settings = settingsOf(reading.items);
  return reading;
}

ConfigurationReading readConfigurationFile(platform::FileSystem& files) {
  platform::FileHandle file;
  platform::Status status =
      files.openExisting(configurationFileName, platform::OpenMode::readOnly, file);
  if (!status.ok()) {
    ConfigurationReading reading;
    reading.failure = ConfigurationFailure::unopenable;
    reading.status = std::move(status);
    return reading;
  }
  return readConfigurationFrom(std::move(file));
}

BulletinSettings readBulletinSettings(platform::FileSystem& files) {
  ConfigurationReading reading = readConfigurationFile(files);
  if (!reading.complete()) throw StageFailure();
  return reading.settings;
}

Text centreTitle(const Text& title) {
  if (title.size() >= titleWidth) return title.substr(0, titleWidth);
  // Adding one space on each side until the width is reached leaves the odd
  // space of an even-length title after it, where the cut removes it.
  std::size_t before = (titleWidth - title.size() + 1) / 2;
  std::size_t after = titleWidth - title.size() - before;
  return Text(before, ' ') + title + Text(after, ' ');
}

}  // namespace mossbell
