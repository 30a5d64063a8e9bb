#include "run/run_control.h"

#include <new>

#include "bulletin/bulletin_writer.h"
#include "bulletin/colour_table.h"
#include "bulletin/conversion_step.h"
#include "console/console.h"
#include "core/run_account.h"
#include "core/stage_failure.h"
#include "fileio/text_line_writer.h"
#include "history/board_lock.h"
#include "history/caller_history.h"
#include "inputs/caller_record.h"
#include "inputs/configuration.h"
#include "inputs/exclusion_list.h"
#include "run/last_resort.h"
#include "run/message_pairs.h"

namespace mossbell {
namespace {

constexpr std::string_view banner = "Running Tallgrove Software's MOSSBELL Bulletin Maker";
constexpr std::string_view exclusionText = "Name in DONOT.INC - Do Not Use ";
constexpr std::string_view doneText = "Done.";

class Run {
 public:
  Run(platform::FileSystem& files, platform::Terminal& terminal, platform::ProcessRunner& processes,
      platform::Accounts& accounts, int lockWait)
      : files_(files),
        terminal_(terminal),
        processes_(processes),
        accounts_(accounts),
        lockWait_(lockWait),
        console_(terminal) {}

  // The run sequence; returns the exit status of the end it reached. Memory
  // running out (or any other exception of the library) inside a stage ends
  // as that stage's failure; before the first stage, as the last resort.
  int execute() noexcept {
    try {
      return stages();
    } catch (const StageFailure&) {
      return reportStageFailure();
    } catch (...) {
      if (active_ != nullptr) return reportStageFailure();
      return reportLastResort(terminal_, outOfMemoryText, atStartText);
    }
  }

 private:
  int stages() {
    ColourTable colours;
    console_.clearConsole();
    console_.setConsoleColour(11, 0);
    console_.printLine(banner);

    active_ = &configurationPair;
    actForTheBoard();
    BulletinSettings settings = readBulletinSettings(files_);

    active_ = &callerRecordPair;
    CallerEntry caller = readCallerRecord(files_, settings.callerRecordPath);
    if (caller.name.empty()) return endRun(exitNormal);

    active_ = &exclusionListPair;
    if (isExcluded(files_, caller.name)) {
      console_.printText(exclusionText);
      console_.printLine(caller.name);
      return endRun(exitNormal);
    }

    active_ = &historyPair;
    lock_ = acquireBoardLock(files_, lockWait_);
    CallerHistory history = updateCallerHistory(files_, caller, late_);
    writeBulletin(files_, settings, history, colours, late_);
    childrenStarted_ = true;
    runConversionStep(files_, processes_, settings, late_);
    console_.continueAfterChildProcess();
    console_.printLine(doneText);
    return endRun(exitNormal);
  }

  // Before any board file is opened: a run started by the superuser takes
  // the board's account, or refuses a board that another account may change.
  void actForTheBoard() {
    RunAccount choice = chooseRunAccount(accounts_);
    if (choice.action == RunAccount::Action::refuse) throw StageFailure();
    if (choice.action == RunAccount::Action::become &&
        !accounts_.becomeAccount(choice.account).ok()) {
      throw StageFailure();
    }
  }

  int reportStageFailure() noexcept {
    const MessagePair* pair = active_;
    active_ = nullptr;
    try {
      if (childrenStarted_) console_.continueAfterChildProcess();
    } catch (...) {
      // the column stays as it was
    }
    printLineSafely(pair->line1);
    printLineSafely(pair->line2);
    return endRun(exitStageFailure);
  }

  // Prints a line through the console; when the console cannot build its
  // output (memory is short), the line goes out as it is.
  void printLineSafely(std::string_view line) noexcept {
    try {
      console_.printLine(line);
    } catch (...) {
      terminal_.writeOut(line);
      terminal_.writeOut("\r\n");
    }
  }

  // Every end goes through here. A file that a failure left open has been
  // closed by then; a failure of that close is the last-resort end.
  int endRun(int status) noexcept {
    active_ = nullptr;
    if (late_.failure) {
      platform::ErrorKind kind = late_.failure->kind;
      late_.failure.reset();
      return reportLastResort(terminal_, lastResortText(kind), "while closing the open file");
    }
    return status;
  }

  platform::FileSystem& files_;
  platform::Terminal& terminal_;
  platform::ProcessRunner& processes_;
  platform::Accounts& accounts_;
  int lockWait_;
  Console console_;
  LateClose late_;
  platform::FileHandle lock_;  // held from the history stage to the end of the run
  const MessagePair* active_ = nullptr;
  bool childrenStarted_ = false;
};

}  // namespace

int runMossbell(platform::FileSystem& files, platform::Terminal& terminal,
                platform::ProcessRunner& processes, platform::Accounts& accounts, int lockWait) {
  return Run(files, terminal, processes, accounts, lockWait).execute();
}

}  // namespace mossbell
