#include <optional>

#include "console/cp437.h"
#include "core/records.h"
#include "install/board_files.h"
#include "install/byte_scan.h"
#include "install/check_common.h"
#include "install/check_parts.h"
#include "run/message_pairs.h"

namespace mossbell::install::check {
// ---- DONOT.INC ----

void checkExcludedName(std::int64_t line, const Text& name, Findings& findings) {
  std::string where = at(exclusionName, line);
  if (line == 1 && name.starts_with(byteOrderMark)) {
    findings.problem(where,
                     "the file begins with a UTF-8 byte-order mark (EF BB BF), which the run "
                     "takes as part of the first name, \"" +
                         asTyped(name.substr(byteOrderMark.size())) +
                         "\", so that name never matches a caller (on the board it reads \"" +
                         onScreen(name) + "\"); " + findings.byteOrderMarkFix(exclusionName));
  } else if (holdsUtf8Sequence(name)) {
    findings.problem(where,
                     "the name \"" + asTyped(name) +
                         "\" is typed in UTF-8, but the board's records are code page 437, so it "
                         "never matches a caller (on the board it reads \"" +
                         onScreen(name) +
                         "\"); fix: give it again with mossbell-install --force --exclude on a "
                         "UTF-8 terminal, which converts it");
  } else if (!name.empty() && name.back() == ' ') {
    std::size_t spaces = name.size() - name.find_last_not_of(' ') - 1;
    if (spaces == name.size()) return;  // a line of spaces excludes no caller with a name
    findings.note(where,
                  "the name \"" + onScreen(name) + "\" ends in " + std::to_string(spaces) +
                      (spaces == 1 ? " space" : " spaces") +
                      "; names are compared exactly, so it excludes only a caller whose record has "
                      "them too; fix: remove them unless the board's records hold them");
  }
}

void checkExclusionList(const LinesReading& lines, const ByteFacts& bytes, Findings& findings) {
  if (!bytes.firstByte || *bytes.firstByte == 26) {
    findings.problem(at(exclusionName, 1),
                     std::string("holds no line; every run for a caller with a name") +
                         " ends with \"" + std::string(exclusionListPair.line1) +
                         "\"; fix: write one name per line (an empty line will do)");
    return;
  }
  if (bytes.bareLineFeed) {
    findings.problem(at(exclusionName, bytes.bareLineFeedLine),
                     "ends in LF alone; the run reads CR LF line ends only, so it takes the "
                     "lines for one name and excludes nobody; " +
                         findings.lineEndFix(exclusionName));
    return;
  }
  std::int64_t line = 1;
  for (const Text& name : lines.lines) checkExcludedName(line++, name, findings);
  if (lines.failure != ReadFailure::none) {
    findings.problem(at(exclusionName, line), "the line is " + lineTooLong +
                                                  ", or cannot be read; " + exclusionEnd +
                                                  "; fix: shorten or remove the line");
  }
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
