#include "install/installer.h"

#include "core/board_facts.h"
#include "install/board_check.h"
#include "install/options.h"
#include "install/prompts.h"

#ifndef MOSSBELL_VERSION
#define MOSSBELL_VERSION "unknown"
#endif

namespace mossbell::install {
namespace {

bool exists(platform::FileSystem& files, std::string_view name) {
  platform::FileHandle file;
  platform::Status status = files.openExisting(name, platform::OpenMode::readOnly, file);
  if (status.ok()) (void)file->close();  // only its existence was asked
  return status.kind != platform::ErrorKind::notFound;
}

// Writes the whole file and flushes it to the disk.
platform::Status writeWhole(platform::FileSystem& files, std::string_view name,
                            const std::string& bytes) {
  platform::FileHandle file;
  platform::Status status = files.openTruncated(name, file);
  if (!status.ok()) return status;
  std::size_t written = 0;
  status = file->writeAt(0, bytes.data(), bytes.size(), written);
  if (status.ok()) status = file->flushToDisk();
  platform::Status closed = file->close();
  return status.ok() ? closed : status;
}

struct Plan {
  std::vector<std::pair<std::string_view, std::string>> writes;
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
      plan.writes.emplace_back(name, bytes);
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
  for (const std::string& problem : problems) {
    terminal.writeError("mossbell-install: refused: " + problem + "\n");
  }
  if (!problems.empty()) return exitRefused;
  Plan plan;
  if (!planWrites(options, files, plan, terminal)) return exitRefused;
  for (const auto& [name, bytes] : plan.writes) {
    platform::Status status = writeWhole(files, name, bytes);
    if (!status.ok()) {
      terminal.writeError("mossbell-install: cannot write " + std::string(name) + ": " +
                          status.errorText + "\n");
      return exitRefused;
    }
    terminal.writeOut("wrote " + std::string(name) + "\n");
  }
  for (const std::string& name : plan.kept) terminal.writeOut("kept " + name + "\n");
  return exitDone;
}

int check(platform::FileSystem& files, platform::Terminal& terminal,
          platform::ProcessRunner& processes) {
  std::vector<std::string> findings = checkBoard(files, processes);
  for (const std::string& finding : findings) terminal.writeOut(finding + "\n");
  return findings.empty() ? exitDone : exitRefused;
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
