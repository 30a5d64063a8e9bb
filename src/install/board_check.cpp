#include "install/board_check.h"

#include "core/records.h"
#include "core/stage_failure.h"
#include "fileio/text_line_reader.h"
#include "inputs/exclusion_list.h"
#include "install/board_files.h"

namespace mossbell::install {
namespace {

using Findings = std::vector<std::string>;

// The whole file, or nothing when it cannot be read.
std::optional<std::string> rawBytes(platform::FileSystem& files, std::string_view name) {
  platform::FileHandle file;
  if (!files.openExisting(name, platform::OpenMode::readOnly, file).ok()) return std::nullopt;
  std::string bytes;
  std::int64_t size = 0;
  bool fine = file->size(size).ok();
  if (fine) {
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    fine = file->readAt(0, bytes.data(), bytes.size(), got).ok();
    bytes.resize(got);
  }
  fine = file->close().ok() && fine;
  return fine ? std::optional<std::string>(bytes) : std::nullopt;
}

bool hasBareLineFeeds(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return true;
  }
  return false;
}

void checkLineEnds(const std::string& name, const std::string& bytes, Findings& findings) {
  if (!hasBareLineFeeds(bytes)) return;
  findings.push_back(name + ": lines end in LF alone, but mossbell reads CR LF line ends;" +
                     " convert it with: sed -i 's/\\r*$/\\r/' " + name);
}

std::optional<BulletinSettings> checkConfigurationItems(platform::FileSystem& files,
                                                        Findings& findings) {
  const std::string name(configurationFileName);
  try {
    TextLineReader reader(files, name);
    BulletinSettings s;
    ColourIndex* colours[6] = {&s.frameColour, &s.titleColour,  &s.headingColour,
                               &s.nameColour,  &s.middleColour, &s.rightColour};
    for (int i = 0; i < 6; ++i) {
      if (reader.atEnd()) {
        findings.push_back(name + ": too few lines: it ends before the " +
                           std::string(colourItems[i]) + " colour");
        return std::nullopt;
      }
      try {
        *colours[i] = reader.readIntegerField();
      } catch (const StageFailure&) {
        findings.push_back(name + ": the " + std::string(colourItems[i]) +
                           " colour is not a number mossbell can read");
        return std::nullopt;
      }
    }
    Text* lines[3] = {&s.titleText, &s.callerRecordPath, &s.bulletinBase};
    const char* what[3] = {"title", "caller record path", "bulletin base"};
    for (int i = 0; i < 3; ++i) {
      if (reader.atEnd()) {
        findings.push_back(name + ": too few lines: it ends before the " + what[i]);
        return std::nullopt;
      }
      *lines[i] = reader.readLine();
    }
    reader.close();
    return s;
  } catch (const StageFailure&) {
    findings.push_back(name + ": cannot be read, or holds a line over 32,766 bytes");
    return std::nullopt;
  }
}

void checkSettings(platform::FileSystem& files, const BulletinSettings& s, Findings& findings) {
  const std::string name(configurationFileName);
  ColourIndex colours[6] = {s.frameColour, s.titleColour,  s.headingColour,
                            s.nameColour,  s.middleColour, s.rightColour};
  for (int i = 0; i < 6; ++i) {
    std::string problem = problemWithColour(colours[i]);
    if (!problem.empty())
      findings.push_back(name + ": the " + std::string(colourItems[i]) + " " + problem);
  }
  std::string base = problemWithBase(s.bulletinBase);
  if (!base.empty()) findings.push_back(name + ": " + base);
  if (s.callerRecordPath.empty()) {
    findings.push_back(name + ": the caller record path is empty");
    return;
  }
  for (std::string_view own :
       {configurationFileName, exclusionFileName, historyFileName, historyTempName, lockFileName}) {
    if (s.callerRecordPath == own) {
      findings.push_back(name + ": the caller record path names mossbell's own file " +
                         std::string(own));
    }
  }
  std::size_t slash = s.callerRecordPath.rfind('/');
  if (slash == std::string::npos) return;
  std::string directory = slash == 0 ? "/" : s.callerRecordPath.substr(0, slash);
  if (!files.isDirectory(directory)) {
    findings.push_back(name + ": the caller record's directory " + directory + " does not exist");
  }
}

void checkExclusionList(platform::FileSystem& files, const std::string& bytes, Findings& findings) {
  const std::string name(exclusionFileName);
  if (bytes.empty() || bytes[0] == '\x1a') {
    findings.push_back(name +
                       ": holds no line; mossbell needs at least one (an empty line will do)");
    return;
  }
  try {
    (void)isExcluded(files, "");
  } catch (const StageFailure&) {
    findings.push_back(name + ": holds a line over 32,766 bytes, or cannot be read");
  }
}

// How many lines of the history the reader gives, up to fifteen.
int readableHistoryLines(platform::FileSystem& files) {
  int count = 0;
  try {
    TextLineReader reader(files, historyFileName);
    while (count < static_cast<int>(historyLines) && !reader.atEnd()) {
      reader.readLine();
      ++count;
    }
    reader.close();
  } catch (const StageFailure&) {
  }
  return count;
}

void checkHistory(platform::FileSystem& files, const std::string& bytes, Findings& findings) {
  const std::string name(historyFileName);
  int lines = readableHistoryLines(files);
  if (lines < static_cast<int>(historyLines)) {
    findings.push_back(name + ": mossbell reads only " + std::to_string(lines) +
                       (lines == 1 ? " line" : " lines") +
                       " of it; it needs fifteen (mossbell-install --force --reset-history" +
                       " makes a fresh one)");
  }
  std::size_t end = bytes.find('\x1a');
  std::string data = bytes.substr(0, end);
  bool lineFeedInField = false;
  for (std::size_t i = 0; i < data.size(); ++i) {
    bool bareLineFeed = data[i] == '\n' && (i == 0 || data[i - 1] != '\r');
    bool bareReturn = data[i] == '\r' && (i + 1 == data.size() || data[i + 1] != '\n');
    lineFeedInField = lineFeedInField || bareLineFeed || bareReturn;
  }
  if (data.find('\0') != std::string::npos || lineFeedInField ||
      (end != std::string::npos && end + 1 != bytes.size())) {
    findings.push_back(name + ": holds bytes that will not read back as they stand" +
                       " (zero bytes, a line feed or carriage return inside a field, or byte 26" +
                       " before the end)");
  }
}

void checkPrograms(platform::ProcessRunner& processes, Findings& findings) {
  for (std::string_view program : {converterProgram, compilerProgram}) {
    if (!processes.findOnPath(program)) {
      findings.push_back(std::string(program) + " was not found on PATH");
    }
  }
}

}  // namespace

std::vector<std::string> checkBoard(platform::FileSystem& files,
                                    platform::ProcessRunner& processes) {
  Findings findings;
  for (std::string_view name : {configurationFileName, exclusionFileName, historyFileName}) {
    std::optional<std::string> bytes = rawBytes(files, name);
    if (!bytes) {
      findings.push_back(std::string(name) + " is missing or cannot be read");
      continue;
    }
    checkLineEnds(std::string(name), *bytes, findings);
    if (name == configurationFileName) {
      std::optional<BulletinSettings> settings = checkConfigurationItems(files, findings);
      if (settings) checkSettings(files, *settings, findings);
    } else if (name == exclusionFileName) {
      checkExclusionList(files, *bytes, findings);
    } else {
      checkHistory(files, *bytes, findings);
    }
  }
  checkPrograms(processes, findings);
  return findings;
}

}  // namespace mossbell::install
