#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "core/records.h"
#include "install/board_files.h"
#include "install/byte_scan.h"
#include "install/check_common.h"
#include "install/check_parts.h"
#include "run/message_pairs.h"

namespace mossbell::install::check {

// ---- DONOT.INC ----

namespace {

// What may be wrong with one name of the list, each kind with its own finding.
enum class NameTrouble : std::uint8_t { utf8, spaces, byteOrderMark, none };
constexpr std::size_t nameTroubles = 3;

// The names of each kind named one by one; the rest of a kind make one
// finding, so a list of any size gives a few findings.
constexpr std::size_t namesNamed = 10;

// What is wrong with the name on `line`: a byte-order mark can only begin
// the first.
NameTrouble troubleOf(std::int64_t line, const Text& name) {
  if (line == 1 && name.starts_with(byteOrderMark)) return NameTrouble::byteOrderMark;
  if (holdsUtf8Sequence(name)) return NameTrouble::utf8;
  // A line of spaces excludes no caller with a name.
  if (!name.empty() && name.back() == ' ' && name.find_last_not_of(' ') != Text::npos) {
    return NameTrouble::spaces;
  }
  return NameTrouble::none;
}

// The names the check speaks of, gathered as the list is read: the first
// few of each kind, and how many of each there are.
struct NamesSpokenOf {
  struct Named {
    std::int64_t line;
    Text name;
  };
  std::vector<Named> named;  // in file order, at most namesNamed of each kind
  std::int64_t count[nameTroubles] = {};
  std::int64_t firstUnnamed[nameTroubles] = {};  // the line of the first name past the named
  std::int64_t lines = 0;                        // the lines read
  ReadFailure failure = ReadFailure::none;

  void take(const Text& name) {
    ++lines;
    NameTrouble trouble = troubleOf(lines, name);
    if (trouble == NameTrouble::none) return;
    auto kind = static_cast<std::size_t>(trouble);
    if (count[kind]++ < static_cast<std::int64_t>(namesNamed)) {
      named.push_back({lines, name});
    } else if (firstUnnamed[kind] == 0) {
      firstUnnamed[kind] = lines;
    }
  }
};

// Reads the open list line by line as a run reads it, keeping only what
// the findings need.
NamesSpokenOf readList(platform::FileHandle list) {
  NamesSpokenOf spoken;
  TextLineReader reader(std::move(list));
  Text name;
  while (!reader.atEnd() && reader.nextLine(name)) spoken.take(name);
  if (reader.failure() == ReadFailure::none) (void)reader.finish();
  spoken.failure = reader.failure();
  return spoken;
}

const std::string utf8Fix =
    "fix: give it again with mossbell-install --force --exclude on a UTF-8 terminal, which "
    "converts it";
const std::string spacesFix = "fix: remove them unless the board's records hold them";

// The finding for one name of the list, at its line; nothing for a name
// that is fine.
void checkExcludedName(std::int64_t line, const Text& name, Findings& findings) {
  std::string where = at(exclusionName, line);
  NameTrouble trouble = troubleOf(line, name);
  if (trouble == NameTrouble::byteOrderMark) {
    findings.problem(where,
                     "the file begins with a UTF-8 byte-order mark (EF BB BF), which the run "
                     "takes as part of the first name, \"" +
                         asTyped(name.substr(byteOrderMark.size())) +
                         "\", so that name never matches a caller (on the board it reads \"" +
                         onScreen(name) + "\"); " + findings.byteOrderMarkFix(exclusionName));
  } else if (trouble == NameTrouble::utf8) {
    findings.problem(where,
                     "the name \"" + asTyped(name) +
                         "\" is typed in UTF-8, but the board's records are code page 437, so it "
                         "never matches a caller (on the board it reads \"" +
                         onScreen(name) + "\"); " + utf8Fix);
  } else if (trouble == NameTrouble::spaces) {
    std::size_t spaces = name.size() - name.find_last_not_of(' ') - 1;
    findings.note(where,
                  "the name \"" + onScreen(name) + "\" ends in " + std::to_string(spaces) +
                      (spaces == 1 ? " space" : " spaces") +
                      "; names are compared exactly, so it excludes only a caller whose record has "
                      "them too; " +
                      spacesFix);
  }
}

// What the finding for the names of one kind past the ones named says: the
// count, `lead`, the verb for one name or for many, `rest`.
struct UnnamedKind {
  NameTrouble trouble;
  bool problem;  // else a note
  const char* lead;
  const char* one;
  const char* many;
  const char* rest;
};

constexpr std::array<UnnamedKind, 2> unnamedKinds = {{
    {NameTrouble::utf8, true, " typed in UTF-8 (the first on this line) never ", "matches", "match",
     " a caller either; fix: give them again with mossbell-install --force --exclude on a UTF-8 "
     "terminal, which converts them"},
    {NameTrouble::spaces, false, " (the first on this line) ", "ends in spaces and excludes",
     "end in spaces and exclude",
     " only a caller whose record has them too; fix: remove the spaces unless the board's "
     "records hold them"},
}};

// One finding for the names of each kind past the ones named.
void checkUnnamedNames(const NamesSpokenOf& spoken, Findings& findings) {
  auto more = [&](NameTrouble trouble) -> std::int64_t {
    return spoken.count[static_cast<std::size_t>(trouble)] - static_cast<std::int64_t>(namesNamed);
  };
  auto where = [&](NameTrouble trouble) {
    return at(exclusionName, spoken.firstUnnamed[static_cast<std::size_t>(trouble)]);
  };
  auto names = [](std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " more name" : " more names");
  };
  for (const UnnamedKind& kind : unnamedKinds) {
    std::int64_t count = more(kind.trouble);
    if (count <= 0) continue;
    std::string text = names(count) + kind.lead + (count == 1 ? kind.one : kind.many) + kind.rest;
    if (kind.problem) {
      findings.problem(where(kind.trouble), text);
    } else {
      findings.note(where(kind.trouble), text);
    }
  }
}

}  // namespace

platform::Status checkExclusionList(std::unique_ptr<ScannedFile> list, BoardFileReading& file,
                                    Findings& findings) {
  // A read or close the system refuses is the one finding, whatever the bytes.
  if (!list) return file.status;
  NamesSpokenOf spoken = readList(list->reader());
  file.bytes = list->finish(file.status);
  if (!file.bytes) return file.status;
  const ByteFacts& bytes = *file.bytes;
  if (!bytes.firstByte || *bytes.firstByte == 26) {
    findings.problem(at(exclusionName, 1),
                     std::string("holds no line; every run for a caller with a name") +
                         " ends with \"" + std::string(exclusionListPair.line1) +
                         "\"; fix: write one name per line (an empty line will do)");
    return platform::Status::success();
  }
  if (bytes.bareLineFeed) {
    findings.problem(at(exclusionName, bytes.bareLineFeedLine),
                     "ends in LF alone; the run reads CR LF line ends only, so it takes the "
                     "lines for one name and excludes nobody; " +
                         findings.lineEndFix(exclusionName));
    return platform::Status::success();
  }
  for (const NamesSpokenOf::Named& named : spoken.named) {
    checkExcludedName(named.line, named.name, findings);
  }
  checkUnnamedNames(spoken, findings);
  if (spoken.failure != ReadFailure::none) {
    findings.problem(at(exclusionName, spoken.lines + 1),
                     "the line is " + lineTooLong + ", or cannot be read; " + exclusionEnd +
                         "; fix: shorten or remove the line");
  }
  return platform::Status::success();
}

// ---- MOSSBELL.DAT ----

void checkHistory(const LinesReading& history, const ByteFacts& bytes, Findings& findings) {
  // The fifteen lines a run reads, as far as they read; a failure after them
  // (a refused close) leaves the run as it is.
  bool failed = history.failure != ReadFailure::none;
  int lines = static_cast<int>(history.lines.size());
  std::string everyRun = "every run for a caller with a name " + historyEnd;
  std::string found = "finds " + std::to_string(lines) + " of the fifteen lines and " + historyEnd;
  std::string fresh =
      "a fresh history mends it (its callers are lost); fix: " + findings.installer() +
      " --force --reset-history";
  if (lines < static_cast<int>(historyLines)) {
    if (bytes.bareLineFeed) {
      findings.problem(at(historyName, bytes.bareLineFeedLine),
                       "ends in LF alone; the run reads CR LF line ends only, so it " + found +
                           "; giving each line CR LF keeps its callers; " +
                           findings.lineEndFix(historyName));
    } else if (failed) {
      findings.problem(at(historyName, lines + 1),
                       "the line is " + lineTooLong + "; " + everyRun + "; " + fresh);
    } else if (bytes.endOfText && bytes.endOfTextLine == lines + 1) {
      findings.problem(at(historyName, lines + 1),
                       "a byte 26 ends what a run reads, after " + std::to_string(lines) +
                           " of the fifteen lines; " + everyRun + "; " + fresh);
    } else {
      findings.problem(at(historyName, lines + 1),
                       "the file ends there, after " + std::to_string(lines) +
                           " of the fifteen lines; " + everyRun + "; " + fresh);
    }
    return;
  }
  if (!history.lines.empty() && history.lines.front().starts_with(byteOrderMark)) {
    findings.note(at(historyName, 1),
                  "the file begins with a UTF-8 byte-order mark (EF BB BF), which the run "
                  "takes as part of the newest caller's name: the bulletin shows \"" +
                      onScreen(history.lines.front()) + "\" until five more callers have called; " +
                      findings.byteOrderMarkFix(historyName));
  }
  if (bytes.zeroInData || bytes.bareLineEndInData) {
    findings.note(at(historyName, bytes.oddDataLine),
                  "holds a zero byte or a line end alone inside a field; the run still reads "
                  "fifteen lines, drops zero bytes and stores the rest as spaces in the next "
                  "history; fix: none needed");
  }
  if (bytes.endOfText && *bytes.endOfText + 1 != bytes.size) {
    findings.note(at(historyName, bytes.endOfTextLine),
                  "a byte 26 before the end; the run reads only what stands before it and "
                  "the next history leaves the rest out; fix: none needed");
  }
}

}  // namespace mossbell::install::check
