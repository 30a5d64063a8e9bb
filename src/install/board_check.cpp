#include "install/board_check.h"

#include "core/records.h"
#include "core/stage_failure.h"
#include "fileio/text_line_reader.h"
#include "inputs/exclusion_list.h"
#include "install/board_files.h"
#include "install/byte_scan.h"
#include "run/message_pairs.h"

namespace mossbell::install {
namespace {

using Findings = std::vector<std::string>;

void checkLineEnds(const std::string& name, const ByteFacts& bytes, Findings& findings) {
  if (!bytes.bareLineFeed) return;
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

void checkExclusionList(platform::FileSystem& files, const ByteFacts& bytes, Findings& findings) {
  const std::string name(exclusionFileName);
  if (!bytes.firstByte || *bytes.firstByte == 26) {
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

void checkHistory(platform::FileSystem& files, const ByteFacts& bytes, Findings& findings) {
  const std::string name(historyFileName);
  int lines = readableHistoryLines(files);
  if (lines < static_cast<int>(historyLines)) {
    findings.push_back(name + ": mossbell reads only " + std::to_string(lines) +
                       (lines == 1 ? " line" : " lines") +
                       " of it; it needs fifteen (mossbell-install --force --reset-history" +
                       " makes a fresh one)");
  }
  bool byte26BeforeTheEnd = bytes.endOfText && *bytes.endOfText + 1 != bytes.size;
  if (bytes.zeroInData || bytes.bareLineEndInData || byte26BeforeTheEnd) {
    findings.push_back(name + ": holds bytes that will not read back as they stand" +
                       " (zero bytes, a line feed or carriage return inside a field, or byte 26" +
                       " before the end)");
  }
}

// Whether the file at `path` is a link that a run would refuse.
bool isRefusedLink(platform::FileSystem& files, const std::string& path) {
  platform::FileHandle file;
  return files.openExisting(path, platform::OpenMode::readOnly, file).kind ==
         platform::ErrorKind::linkRefused;
}

// A symbolic link among the board's files that a run would refuse.
void checkLinks(platform::FileSystem& files, const std::optional<BulletinSettings>& settings,
                Findings& findings) {
  std::vector<std::pair<std::string, std::string_view>> uses = {
      {std::string(configurationFileName), configurationPair.line1},
      {std::string(exclusionFileName), exclusionListPair.line1},
      {std::string(historyFileName), historyPair.line1}};
  if (settings && !settings->callerRecordPath.empty()) {
    uses.emplace_back(settings->callerRecordPath, callerRecordPair.line1);
  }
  if (settings && !settings->bulletinBase.empty() &&
      settings->bulletinBase.size() <= maxBaseLength) {
    uses.emplace_back(bulletinPath(settings->bulletinBase), historyPair.line1);
    uses.emplace_back(sourcePath(settings->bulletinBase), historyPair.line1);
  }
  for (const auto& [path, line1] : uses) {
    if (!isRefusedLink(files, path)) continue;
    findings.push_back(path + ": a symbolic link that belongs neither to this account nor to the" +
                       " owner of the file it leads to; a run refuses it and ends with \"" +
                       std::string(line1) + "\"; put the file itself in its place");
  }
  if (files.isLink(lockFileName)) {
    findings.push_back(std::string(lockFileName) + ": a symbolic link; a run never takes its lock" +
                       " through a link and ends with \"" + std::string(historyPair.line1) +
                       "\"; remove it (a run creates the file)");
  }
}

// What keeps the account that owns the board directory from running there.
void checkOwnership(platform::FileSystem& files, Findings& findings) {
  std::optional<std::int64_t> owner = files.ownerOf(".");
  if (!owner) return;
  std::string name = files.accountName(*owner);
  std::string history(historyFileName);
  std::optional<std::int64_t> historyOwner = files.ownerOf(history);
  if (historyOwner && *historyOwner != *owner) {
    findings.push_back(history + ": belongs to " + files.accountName(*historyOwner) +
                       ", but the board directory to " + name + "; give it back with: chown " +
                       name + " " + history);
  }
  if (!files.accountMay(".", *owner, true)) {
    findings.push_back("the board directory: " + name + ", who owns it, may not write it, so runs" +
                       " as " + name + " cannot replace the history; fix: chmod u+w .");
  }
  if (historyOwner && !files.accountMay(history, *owner, true)) {
    findings.push_back(history + ": " + name + ", who owns the board directory, may not write it;" +
                       " runs as " + name + " end with \"" + std::string(historyPair.line1) + "\"");
  }
  std::string lock(lockFileName);
  if (files.ownerOf(lock) && !files.accountMay(lock, *owner, false)) {
    findings.push_back(lock + ": " + name + ", who owns the board directory, may not read it, so" +
                       " runs as " + name + " cannot take the lock; fix: chmod a+r " + lock);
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

std::vector<Finding> checkBoard(platform::FileSystem& files, platform::ProcessRunner& processes) {
  Findings findings;
  std::optional<BulletinSettings> settings;
  for (std::string_view name : {configurationFileName, exclusionFileName, historyFileName}) {
    std::optional<ByteFacts> bytes = scanFile(files, name);
    if (!bytes) {
      if (isRefusedLink(files, std::string(name))) continue;  // named with the links below
      findings.push_back(std::string(name) + " is missing or cannot be read");
      continue;
    }
    checkLineEnds(std::string(name), *bytes, findings);
    if (name == configurationFileName) {
      settings = checkConfigurationItems(files, findings);
      if (settings) checkSettings(files, *settings, findings);
    } else if (name == exclusionFileName) {
      checkExclusionList(files, *bytes, findings);
    } else {
      checkHistory(files, *bytes, findings);
    }
  }
  checkLinks(files, settings, findings);
  checkOwnership(files, findings);
  checkPrograms(processes, findings);
  std::vector<Finding> all;
  for (std::string& text : findings) all.push_back({Finding::Level::problem, std::move(text)});
  return all;
}

}  // namespace mossbell::install
