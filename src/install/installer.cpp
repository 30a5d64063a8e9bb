#include "install/installer.h"

#include <algorithm>

#include "console/write_error.h"
#include "core/board_facts.h"
#include "core/run_account.h"
#include "fileio/text_line_reader.h"
#include "install/board_check.h"
#include "install/check_common.h"
#include "install/check_parts.h"
#include "install/check_run_account.h"
#include "install/current_board.h"
#include "install/line_width.h"
#include "install/next_steps.h"
#include "install/options.h"
#include "install/preview.h"
#include "install/prompts.h"
#include "install/typed_text.h"

#ifndef MOSSBELL_VERSION
#define MOSSBELL_VERSION "unknown"
#endif

namespace mossbell::install {
namespace {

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

// What to do with each of the three files.
struct Plan {
  bool writeConfiguration = false;
  bool writeExclusion = false;
  bool writeHistory = false;
};

// The items of MossBell.Cfg given that differ from the file's (all given
// ones when a run cannot read it), as "the title, the frame colour".
std::string changedConfigurationItems(const GivenItems& given, const BoardChoices& choices,
                                      const CurrentBoard& current) {
  std::string changed;
  auto add = [&](bool differs, const std::string& item) {
    if (!differs && current.configurationRead) return;
    changed += (changed.empty() ? "" : ", ") + item;
  };
  for (std::size_t i = 0; i < given.colours.size(); ++i) {
    if (given.colours[i]) {
      add(choices.colours[i] != current.values.colours[i],
          std::string(configurationItems[i].named));
    }
  }
  if (given.title) add(choices.title != current.values.title, "the title");
  if (given.callerRecord) {
    add(choices.callerRecord != current.values.callerRecord, "the caller record path");
  }
  if (given.bulletinBase) {
    add(choices.bulletinBase != current.values.bulletinBase, "the bulletin base");
  }
  return changed;
}

// Decides which files to write. Without --force an existing file is kept,
// and an item given that would change it is refused: one problem each.
std::vector<Problem> planWrites(const InstallOptions& options, const BoardChoices& choices,
                                const CurrentBoard& current, Plan& plan) {
  std::vector<Problem> refused;
  auto refuse = [&](std::string_view name, const std::string& what) {
    refused.push_back({Problem::Level::problem, std::string(name), "already exists; " + what});
  };
  plan.writeConfiguration = !current.configurationPresent || options.force;
  std::string changed = changedConfigurationItems(options.given, choices, current);
  if (!plan.writeConfiguration && !changed.empty()) {
    refuse(configurationFileName,
           "use --force to change " + changed + " (every other item keeps its value)");
  }
  plan.writeExclusion = !current.exclusionPresent || options.force;
  bool namesDiffer = !current.exclusionRead || choices.excluded != current.values.excluded;
  if (!plan.writeExclusion && options.given.excluded && namesDiffer) {
    refuse(exclusionFileName, "use --force to replace its names with the ones given");
  }
  plan.writeHistory = !current.historyPresent || (options.force && options.resetHistory);
  if (current.historyPresent && options.resetHistory && !options.force) {
    refuse(historyFileName, "use --force with --reset-history to start a fresh one");
  }
  return refused;
}

// A value the installer refuses to write.
Problem refusal(const std::string& problem) {
  return problemOf("refused: " + problem);
}

// The given title and names in the board's code page, into `choices`; each
// one that cannot be converted adds a problem. Prints a note for a name
// ending in spaces.
void takeGivenText(const GivenItems& given, bool utf8, BoardChoices& choices,
                   std::vector<Problem>& problems, platform::Terminal& terminal) {
  if (given.title) {
    OrProblem<std::string> title = boardBytesOf(*given.title, utf8, "the title");
    if (title) choices.title = *title;
    if (!title) problems.push_back(refusal(title.problem().text));
  }
  if (!given.excluded) return;
  choices.excluded.clear();
  for (const std::string& typed : *given.excluded) {
    OrProblem<std::string> name = boardBytesOf(typed, utf8, "the excluded name \"" + typed + "\"");
    if (!name) {
      problems.push_back(refusal(name.problem().text));
      continue;
    }
    std::optional<Problem> note = noteOnExcludedName(*name, utf8);
    if (note) terminal.writeOut(wrapped("note: " + note->text) + "\n");
    choices.excluded.push_back(*name);
  }
}

// The current values with the given items in their place.
BoardChoices mergedChoices(const GivenItems& given, const CurrentBoard& current, bool utf8,
                           std::vector<Problem>& problems, platform::Terminal& terminal) {
  BoardChoices choices = current.values;
  for (std::size_t i = 0; i < given.colours.size(); ++i) {
    if (given.colours[i]) choices.colours[i] = *given.colours[i];
  }
  if (given.callerRecord) choices.callerRecord = *given.callerRecord;
  if (given.bulletinBase) choices.bulletinBase = *given.bulletinBase;
  takeGivenText(given, utf8, choices, problems, terminal);
  return choices;
}

// What each file is now, said before the questions.
void sayBoard(const InstallOptions& options, const CurrentBoard& current,
              platform::Terminal& terminal) {
  std::string where = options.directory == "." ? "the current directory" : options.directory;
  std::string text = "Setting up the board in " + where + ":\n";
  auto state = [&](std::string_view name, bool present) {
    text += "  " + std::string(name) +
            (!present        ? " is missing and will be created\n"
             : options.force ? " exists; its values are the defaults\n"
                             : " exists and will be kept (--force to change it)\n");
  };
  state(configurationFileName, current.configurationPresent);
  state(exclusionFileName, current.exclusionPresent);
  text += "  " + std::string(historyFileName) +
          (!current.historyPresent                 ? " is missing and will be created\n"
           : options.force && options.resetHistory ? " will be started afresh\n"
                                                   : " exists and will be kept\n");
  terminal.writeOut(text);
}

// The closing lines, naming the board by its full path and the programs
// by theirs: the directory the installer runs from, when mossbell is there.
void sayNextSteps(platform::FileSystem& files, platform::Terminal& terminal) {
  platform::SystemConventions system = platform::systemConventions();
  NextStepPlaces places{platform::currentDirectory(), platform::programDirectory()};
  if (places.programs &&
      !check::openStatus(
           files, check::fullPathIn(*places.programs, programFile("mossbell", system), system))
           .ok()) {
    places.programs.reset();
  }
  terminal.writeOut(nextStepsText(places, system));
}

// Asks for the items of the files to be written, when it is to ask at all.
// The problem when the input ended.
std::optional<Problem> askIfInteractive(const InstallOptions& options, const CurrentBoard& current,
                                        bool utf8, BoardChoices& choices,
                                        platform::Terminal& terminal, bool& asked) {
  asked = !options.batch && !options.given.any() && terminal.stdinIsTerminal();
  if (!asked) return std::nullopt;
  sayBoard(options, current, terminal);
  Questions questions;
  questions.configuration = !current.configurationPresent || options.force;
  questions.names = !current.exclusionPresent || options.force;
  questions.utf8 = utf8;
  if (askForChoices(terminal, choices, questions)) return std::nullopt;
  return problemOf("input ended; nothing was written");
}

// The problems with the values of the files to be written, including paths
// longer than the system takes.
void addProblemsToRefuse(const BoardChoices& choices, const Plan& plan,
                         platform::BoardInspection& inspection, std::vector<Problem>& problems) {
  if (plan.writeConfiguration) {
    for (const Problem& problem : problemsWithConfiguration(choices)) {
      problems.push_back(refusal(problem.text));
    }
    check::Findings words(platform::currentDirectory().value_or("."));
    std::string missing = check::missingBulletinDirectory(inspection, choices.bulletinBase, words);
    if (!missing.empty() && !problemWithBase(choices.bulletinBase)) {
      problems.push_back(refusal(missing));  // a base refused for itself is not looked for
    }
    for (const std::string& path :
         {choices.callerRecord, choices.bulletinBase + std::string(bulletinSuffix)}) {
      if (path.size() <= maxLineLength && !inspection.pathFits(path)) {
        problems.push_back(refusal("the path " + path.substr(0, 60) +
                                   "... is longer than this system's paths or file names"));
      }
    }
  }
  if (plan.writeExclusion) {
    for (const Problem& problem : problemsWithNames(choices.excluded)) {
      problems.push_back(refusal(problem.text));
    }
  }
}

// Writes the planned files under the board lock and says, file by file,
// what was written and what kept. The problem that stopped it, if any.
std::optional<Problem> writePlanned(const Plan& plan, const BoardChoices& choices,
                                    const CurrentBoard& current, platform::FileSystem& files,
                                    platform::Terminal& terminal) {
  // Runs on a live board wait for the installer, and it for them.
  platform::FileHandle lock;
  if (!files.lockExclusive(lockFileName, historyFileName, lockWaitMs, lock).ok()) {
    return problemOf("the board lock " + std::string(lockFileName) +
                     " could not be taken; nothing was written");
  }
  struct Item {
    std::string_view name;
    bool write;
    bool present;
    std::string bytes;
  };
  Item items[3] = {
      {configurationFileName, plan.writeConfiguration, current.configurationPresent,
       plan.writeConfiguration ? configurationBytes(choices) : ""},
      {exclusionFileName, plan.writeExclusion, current.exclusionPresent,
       plan.writeExclusion ? exclusionBytes(choices.excluded) : ""},
      {historyFileName, plan.writeHistory, current.historyPresent, freshHistoryBytes()}};
  std::string report;
  for (const Item& item : items) {
    if (!item.write) {
      report += "kept " + std::string(item.name) + "\n";
      continue;
    }
    platform::Status status = writeWhole(files, item.name, item.bytes, item.present);
    if (!status.ok()) {
      terminal.writeOut(report);
      return problemOf("cannot write " + std::string(item.name) + ": " + status.errorText);
    }
    report += "wrote " + std::string(item.name) + "\n";
  }
  terminal.writeOut(report);
  return std::nullopt;
}

// Notes for a forced write over a file a run cannot read: its items not
// given take the defaults.
void noteUnreadable(const Plan& plan, const CurrentBoard& current, platform::Terminal& terminal) {
  auto note = [&](bool unread, std::string_view name) {
    if (!unread) return;
    terminal.writeOut(wrapped("note: mossbell cannot read " + std::string(name) +
                              "; items not given take the defaults") +
                      "\n");
  };
  note(plan.writeConfiguration && current.configurationPresent && !current.configurationRead,
       configurationFileName);
  note(plan.writeExclusion && current.exclusionPresent && !current.exclusionRead &&
           !current.namesNotHeld,
       exclusionFileName);
}

bool isControl(char c) {
  return static_cast<unsigned char>(c) < 32 || c == 127;
}

// A note naming each name of the list that the names given with --exclude
// leave out, as the list is written anew; nothing when none is dropped.
void noteDroppedNames(const Plan& plan, const GivenItems& given, const BoardChoices& choices,
                      const CurrentBoard& current, bool utf8, platform::Terminal& terminal) {
  if (plan.writeExclusion && given.excluded && current.namesNotHeld) {
    terminal.writeOut(wrapped("note: --exclude gives the whole list; dropped from " +
                              std::string(exclusionFileName) +
                              ": all its names, more than the installer holds") +
                      "\n");
    return;
  }
  if (!plan.writeExclusion || !given.excluded || !current.exclusionRead) return;
  std::string dropped;
  for (const std::string& name : current.values.excluded) {
    if (std::find(choices.excluded.begin(), choices.excluded.end(), name) !=
        choices.excluded.end()) {
      continue;
    }
    std::string shown = utf8 ? check::onScreen(name) : name;  // every byte as its glyph
    if (!utf8) std::replace_if(shown.begin(), shown.end(), isControl, '?');
    dropped += (dropped.empty() ? "" : ", ") + ("\"" + shown + "\"");
  }
  if (dropped.empty()) return;
  terminal.writeOut(wrapped("note: --exclude gives the whole list; dropped from " +
                            std::string(exclusionFileName) + ": " + dropped) +
                    "\n");
}

// Prints each problem on standard error, the one place the installer
// reports what is wrong, each line broken to fit 79 columns.
void tell(platform::Terminal& terminal, const std::vector<Problem>& problems) {
  std::string lines;
  for (const Problem& problem : problems) lines += wrapped(problem.errorLine());
  if (!lines.empty()) terminal.writeError(lines);
}

// Writes the board from what it holds now (`current`) and the items given
// or answered; the problems that refused it, or the one that stopped it.
std::vector<Problem> install(const InstallOptions& options, const CurrentBoard& current,
                             platform::FileSystem& files, platform::BoardInspection& inspection,
                             platform::Terminal& terminal) {
  // A list longer than the installer holds is replaced only by names given.
  if (current.namesNotHeld && options.force && !options.given.excluded) {
    return {*current.namesNotHeld};
  }
  bool utf8 = terminal.drawsUtf8();
  std::vector<Problem> given;
  BoardChoices choices = mergedChoices(options.given, current, utf8, given, terminal);
  bool asked = false;
  if (std::optional<Problem> ended =
          askIfInteractive(options, current, utf8, choices, terminal, asked)) {
    return {*ended};
  }
  Plan plan;
  std::vector<Problem> problems = planWrites(options, choices, current, plan);
  problems.insert(problems.end(), given.begin(), given.end());
  addProblemsToRefuse(choices, plan, inspection, problems);
  if (!problems.empty()) return problems;
  noteUnreadable(plan, current, terminal);
  noteDroppedNames(plan, options.given, choices, current, utf8, terminal);
  if (std::optional<Problem> stopped = writePlanned(plan, choices, current, files, terminal)) {
    return {*stopped};
  }
  if (asked) sayNextSteps(files, terminal);
  return {};
}

// Prints one line per finding of --check; exitRefused when one is a problem.
int printFindings(const std::vector<Finding>& findings, platform::Terminal& terminal) {
  bool problems = false;
  std::string printed;
  for (const Finding& finding : findings) {
    // A control byte of a path or name reaches the terminal as its glyph.
    printed += check::asTyped(finding.line()) + "\n";
    problems = problems || finding.level == Finding::Level::problem;
  }
  terminal.writeOut(printed);
  return problems ? exitRefused : exitDone;
}

// Started as root on a board directory of another account's, the installer
// writes as that account (with its groups), as a run would, so that the
// files it creates are the board's and a run as that account may replace
// them; on a board of root's that a run as root refuses, it refuses too,
// with --check's words (`board` is the board directory's full path, for
// them). The problem when it refuses or the account cannot be taken.
std::optional<Problem> actForTheBoard(platform::BoardInspection& inspection,
                                      platform::Accounts& accounts, const std::string& board) {
  RunAccount choice = chooseRunAccount(accounts);
  if (choice.action == RunAccount::Action::refuse) {
    return problemOf("refused: " + check::asTyped(refusalOf(choice, accounts, inspection, board)) +
                     "; nothing was written");
  }
  if (choice.action != RunAccount::Action::become) return std::nullopt;
  platform::Status became = accounts.becomeAccount(choice.account);
  if (became.ok()) return std::nullopt;
  return problemOf("cannot act as " + inspection.accountName(choice.account) +
                   ", who owns the board directory (" + became.errorText +
                   "); nothing was written");
}

// Takes the account the board is read as: for --check and --preview the
// one a run started the same way acts as (its findings into `findings`),
// for writing the board's owner's. The problem that ends the installer
// here, if any; for --check, false `readable` when nothing more may be
// looked at.
std::optional<Problem> takeTheAccount(const InstallOptions& options,
                                      platform::BoardInspection& inspection,
                                      platform::Accounts& accounts, const CheckContext& context,
                                      std::vector<Finding>& findings, bool& readable) {
  readable = true;
  if (!options.check && !options.preview) {
    return actForTheBoard(inspection, accounts, context.boardDirectory);
  }
  readable = actAsTheRun(accounts, inspection, context, findings);
  bool refused =
      !readable || (!findings.empty() && findings.front().level == Problem::Level::problem);
  if (!options.preview || !refused) return std::nullopt;
  return problemOf(
      "--preview: a run started as root does not read this board "
      "(mossbell-install --check says why)");
}

// What the command line asks for; the status before standard output is looked at.
int answer(const std::vector<std::string>& args, platform::FileSystem& files,
           platform::BoardInspection& inspection, platform::Terminal& terminal,
           platform::ProcessRunner& processes, platform::Accounts& accounts) {
  OrProblem<InstallOptions> options = parseOptions(args);
  if (!options) {
    tell(terminal, {options.problem()});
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
  if (!platform::changeDirectory(options->directory)) {
    tell(terminal, {problemOf("cannot use the directory " + options->directory)});
    return exitUsage;
  }
  CheckContext context{
      options->preview ? "" : platform::currentDirectory().value_or(options->directory),
      options->accounts};
  std::vector<Finding> findings;
  bool readable = true;
  if (std::optional<Problem> refused =
          takeTheAccount(*options, inspection, accounts, context, findings, readable)) {
    tell(terminal, {*refused});
    return exitRefused;
  }
  if (options->check && !readable) return printFindings(findings, terminal);
  // The board is read once, as the account just taken, for whatever follows.
  BoardReading board = readBoard(files, inspection,
                                 options->check     ? BoardUse::check
                                 : options->preview ? BoardUse::preview
                                                    : BoardUse::install);
  if (options->check) {
    for (Finding& finding : checkBoard(files, inspection, processes, accounts, context, board)) {
      findings.push_back(std::move(finding));
    }
    return printFindings(findings, terminal);
  }
  if (options->preview) {
    std::optional<Problem> refused = previewBulletin(board, terminal);
    if (refused) tell(terminal, {*refused});
    return refused ? exitRefused : exitDone;
  }
  std::vector<Problem> problems =
      install(*options, currentBoardOf(board), files, inspection, terminal);
  tell(terminal, problems);
  return problems.empty() ? exitDone : exitRefused;
}

}  // namespace
int runInstaller(const std::vector<std::string>& args, platform::FileSystem& files,
                 platform::BoardInspection& inspection, platform::Terminal& terminal,
                 platform::ProcessRunner& processes, platform::Accounts& accounts) {
  int status = answer(args, files, inspection, terminal, processes, accounts);
  return statusAfterWriting(terminal, "mossbell-install", status);
}

}  // namespace mossbell::install
