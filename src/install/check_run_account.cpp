/*
 * Applies the rule for the account a run takes to the board in the current directory and puts the
 * outcome in words. actAsTheRun gets the rule's answer from chooseRunAccount, then has a refusal
 * worded by refusalOf, or switches to the chosen account, or finds nothing to say. refusalOf looks
 * up the facts of the file the answer names, and the helpers turn cause and facts into a reason
 * and its fixes. The switch is not undone here, so whatever a caller looks at afterwards through
 * the same accounts is seen as the new account.
 */
#include "install/check_run_account.h"

#include <optional>

#include "core/run_account.h"
#include "install/check_common.h"
#include "run/message_pairs.h"

namespace mossbell::install {
namespace {

using namespace check;

// The account named like a group (a user's own group), for a board its
// group may write; nothing when the system has no such name.
std::optional<std::string> namesakeOf(platform::BoardInspection& inspection, std::int64_t group) {
  // Group 0 is root's, and a board refused for its group belongs to root already, so no account is
  // offered as its new owner.
  if (group == 0) return std::nullopt;
  return inspection.accountNamed(group);
}

// A board of an account the account database does not list: the run has no
// groups to take for it, and refuses; the two ways out.
std::string unlistedOwner(std::int64_t owner, const Findings& findings) {
  // Serves as the uid and as part of the suggested name: 5555 gives "useradd -M -u 5555" and
  // "board5555".
  std::string number = std::to_string(owner);
  return "a run started as root refuses this board: the board directory belongs to account " +
         number +
         ", which has no entry in the account database, so a run cannot know that account's "
         "groups (it never takes the directory's group in their place); every run as root " +
         endsWith(configurationPair) + "; fix: give account " + number +
         " an entry (as root: useradd -M -u " + number + " -s /usr/sbin/nologin board" + number +
         "), or give the board to a listed account (as root: chown -R with that account's name, "
         "on " +
         findings.pasted(".") + ")";
}

// Why the rule refuses the board, in words, and the two ways out.
std::string refusal(const RunAccount& choice, const platform::FileFacts& facts,
                    platform::BoardInspection& inspection, const Findings& findings) {
  // The rule names the board directory "."; any other value is a file's name and is shown as it
  // stands.
  bool directory = choice.file == ".";
  std::string what = directory ? "the board directory" : choice.file;
  std::string pasted = findings.pasted(choice.file);
  std::string board = findings.pasted(".");
  std::string why;
  std::string away;
  // Stays empty when no account is known to give the board to, which decides the order of the two
  // fixes below.
  std::optional<std::string> account;
  // ownerUnlisted and none return sentences of their own; the other causes set `why` and `away`
  // and share the ending after the switch.
  switch (choice.cause) {
    case UnsafeCause::ownerUnlisted:
      return unlistedOwner(choice.account, findings);
    case UnsafeCause::groupMayWrite:
      // The sticky bit is mentioned for a directory only, where it would keep other accounts from
      // replacing files that are not theirs.
      why = what + " is root's, and its group (group " + std::to_string(facts.group) +
            ") may write it (mode " + octal(facts.mode) + (directory ? ", no sticky bit)" : ")");
      away = "chmod g-w " + pasted;
      account = namesakeOf(inspection, facts.group);
      break;
    case UnsafeCause::othersMayWrite:
      why = what + " is root's, and every account may write it (mode " + octal(facts.mode) +
            (directory ? ", no sticky bit)" : ")");
      // Takes the group's write bit too: o-w alone would turn 0777 into 0775, which is refused in
      // its turn for a group such as 50.
      away = "chmod go-w " + pasted;
      break;
    case UnsafeCause::otherOwner:
      // chownName gives the form for the command, accountName below the one for the sentence.
      account = chownName(inspection, facts.owner);
      why = what + " belongs to " + inspection.accountName(facts.owner) +
            " in a board directory of root's";
      away = "chown root " + pasted;
      break;
    case UnsafeCause::none:
      return "the board directory cannot be looked at; every run as root " +
             endsWith(configurationPair) + "; fix: run it where the board directory can be read";
  }
  // With a known account the chown comes first, as a complete command; without one the chmod
  // leads, and the chown leaves the name to the reader.
  std::string ways =
      account ? "give the board to its account (chown -R " + *account + " " + board +
                    "), or take the write permission away (" + away + ")"
              : "take the write permission away (" + away +
                    "), or give the board to the account that runs it (chown -R with that "
                    "account's name, on " +
                    board + ")";
  return "a run started as root refuses this board: " + why +
         ", so another account could change the board's files while root uses them; every run "
         "as root " +
         endsWith(configurationPair) + "; fix: " + ways;
}

}  // namespace

std::string refusalOf(const RunAccount& choice, platform::Accounts& accounts,
                      platform::BoardInspection& inspection, const std::string& boardDirectory) {
  // Keeps its defaults when the lookup fails; the wording for cause none reads no facts.
  platform::FileFacts facts;
  (void)accounts.factsOf(choice.file, facts);  // none: the cause is none, and says so
  // This Findings only quotes full paths for the fixes; no finding is added to it.
  return refusal(choice, facts, inspection, Findings(boardDirectory));
}

bool actAsTheRun(platform::Accounts& accounts, platform::BoardInspection& inspection,
                 const CheckContext& context, std::vector<Finding>& findings) {
  Findings found(context.boardDirectory);
  RunAccount choice = chooseRunAccount(accounts);
  // A refusal leaves this true, so the caller may still check the rest of the board; only a failed
  // switch clears it.
  bool goOn = true;
  if (choice.action == RunAccount::Action::refuse) {
    found.problem(choice.file, refusalOf(choice, accounts, inspection, context.boardDirectory));
  } else if (choice.action == RunAccount::Action::become) {
    // Looked up before the switch, since both the note and the problem need it.
    std::string name = inspection.accountName(choice.account);
    platform::Status became = accounts.becomeAccount(choice.account);
    if (became.ok()) {
      found.note(".", "a run started as root acts as " + name +
                          ", who owns the board directory, with " + name +
                          "'s groups and none of root's; this check looks at the board as " + name +
                          " too; fix: none needed");
    } else {
      found.problem(".", "a run started as root takes the account " + name +
                             " before it opens anything, and here that failed (" +
                             became.errorText + "); every run as root " +
                             endsWith(configurationPair) + "; fix: run it as " + name + " itself");
      goOn = false;
    }
  }
  // Reached on a failed switch as well, so the caller gets the problem together with the false.
  for (Finding& finding : found.take()) findings.push_back(std::move(finding));
  return goOn;
}

}  // namespace mossbell::install
