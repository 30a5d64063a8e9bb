#include "install/installer.h"

#include "core/board_facts.h"
#include "fileio/text_line_reader.h"
#include "install/board_check.h"
#include "install/options.h"
#include "install/prompts.h"

#ifndef MOSSBELL_VERSION
#define MOSSBELL_VERSION "unknown"
#endif

namespace mossbell::install {
namespace {

// Whether anything has the name, a link (even one leading nowhere) included.
bool exists(platform::FileSystem& files, std::string_view name) {
  if (files.isLink(name)) return true;
  platform::FileHandle file;
  platform::Status status = files.openExisting(name, platform::OpenMode::readOnly, file);
  if (status.ok()) (void)file->close();  // only its existence was asked
  return status.kind != platform::ErrorKind::notFound;
}

platform::Status throughLinkRefused() {
  return platform::Status::failure(platform::ErrorKind::accessDenied, "open",
                                   "it is a symbolic link, and no file is written through a link");
}

// Writes the whole file beside its name, flushes it to the disk and renames
// it into place (keeping an existing file's owner and permissions), so a run
// reads the old file or the new one, never a part. Never writes through a
// link; a new file takes its name only when nothing has it.
platform::Status writeWhole(platform::FileSystem& files, std::string_view name,
                            const std::string& bytes, bool present) {
  std::unique_ptr<platform::Replacement> replacement;
  platform::Status status = present ? files.openForReplace(name, installTempName, replacement)
                                    : files.openForCreate(name, installTempName, replacement);
  if (!status.ok()) return status;
  if (replacement->reachedThroughLink()) return throughLinkRefused();
  platform::FileHandle file;
  status = replacement->createNew(file);
  if (!status.ok()) return status;
  std::size_t written = 0;
  status = file->writeAt(0, bytes.data(), bytes.size(), written);
  if (status.ok()) status = file->flushToDisk();
  platform::Status closed = file->close();
  if (!status.ok()) return status;
  if (!closed.ok()) return closed;
  return replacement->commit();
}

struct PlannedWrite {
  std::string_view name;
  std::string bytes;
  bool present;
};

struct Plan {
  std::vector<PlannedWrite> writes;
  std::vector<std::string> kept;
};

// Which files to write; refuses (with messages) to replace any without --force.
bool planWrites(const InstallOptions& options, platform::FileSystem& files, Plan& plan,
                platform::Terminal& terminal) {
  const BoardChoices& c = options.choices;
  std::pair<std::string_view, std::string> all[3] = {
      {configurationFileName, configurationBytes(c)},
      {exclusionFileName, exclusionBytes(c.excluded)},
      {historyFileName, freshHistoryBytes()}};
  bool refused = false;
  for (auto& [name, bytes] : all) {
    bool present = exists(files, name);
    if (present && !options.force) {
      terminal.writeError("mossbell-install: " + std::string(name) +
                          " already exists; use --force to replace it\n");
      refused = true;
    } else if (present && name == historyFileName && !options.resetHistory) {
      plan.kept.push_back(std::string(name));
    } else {
      plan.writes.push_back({name, bytes, present});
    }
  }
  return !refused;
}

int install(const InstallOptions& given, platform::FileSystem& files,
            platform::Terminal& terminal) {
  InstallOptions options = given;
  if (!options.batch && !options.anyItemGiven && terminal.stdinIsTerminal()) {
    if (!askForChoices(terminal, options.choices)) {
      terminal.writeError("mossbell-install: input ended; nothing was written\n");
      return exitRefused;
    }
  }
  std::vector<std::string> problems = problemsWith(options.choices);
  for (const std::string& path :
       {options.choices.callerRecord, options.choices.bulletinBase + std::string(bulletinSuffix)}) {
    if (path.size() <= maxLineLength && !files.pathFits(path)) {
      problems.push_back("the path " + path.substr(0, 60) +
                         "... is longer than this system's paths or file names");
    }
  }
  for (const std::string& problem : problems) {
    terminal.writeError("mossbell-install: refused: " + problem + "\n");
  }
  if (!problems.empty()) return exitRefused;
  // Runs on a live board wait for the installer, and it for them.
  platform::FileHandle lock;
  if (!files.lockExclusive(lockFileName, lockWaitMs, lock).ok()) {
    terminal.writeError("mossbell-install: the board lock " + std::string(lockFileName) +
                        " could not be taken; nothing was written\n");
    return exitRefused;
  }
  Plan plan;
  if (!planWrites(options, files, plan, terminal)) return exitRefused;
  for (const PlannedWrite& write : plan.writes) {
    platform::Status status = writeWhole(files, write.name, write.bytes, write.present);
    if (!status.ok()) {
      terminal.writeError("mossbell-install: cannot write " + std::string(write.name) + ": " +
                          status.errorText + "\n");
      return exitRefused;
    }
    terminal.writeOut("wrote " + std::string(write.name) + "\n");
  }
  for (const std::string& name : plan.kept) terminal.writeOut("kept " + name + "\n");
  return exitDone;
}

int check(platform::FileSystem& files, platform::Terminal& terminal,
          platform::ProcessRunner& processes) {
  bool problems = false;
  for (const Finding& finding : checkBoard(files, processes)) {
    bool problem = finding.level == Finding::Level::problem;
    terminal.writeOut((problem ? "" : "note: ") + finding.text + "\n");
    problems = problems || problem;
  }
  return problems ? exitRefused : exitDone;
}

}  // namespace

int runInstaller(const std::vector<std::string>& args, platform::FileSystem& files,
                 platform::Terminal& terminal, platform::ProcessRunner& processes) {
  std::string error;
  std::optional<InstallOptions> options = parseOptions(args, error);
  if (!options) {
    terminal.writeError("mossbell-install: " + error + "\n");
    return exitUsage;
  }
  if (options->help) {
    terminal.writeOut(usageText());
    return exitDone;
  }
  if (options->version) {
    terminal.writeOut(std::string("mossbell-install ") + MOSSBELL_VERSION + "\n");
    return exitDone;
  }
  if (!files.changeDirectory(options->directory)) {
    terminal.writeError("mossbell-install: cannot use the directory " + options->directory + "\n");
    return exitUsage;
  }
  return options->check ? check(files, terminal, processes) : install(*options, files, terminal);
}

}  // namespace mossbell::install
