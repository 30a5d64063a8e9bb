/*
 * Turns one reading of the board's configuration into findings that say what a run will do and how
 * to mend it. Control enters at checkConfiguration, which stops at line ends or an incomplete
 * reading and otherwise hands the items to checkSettings for the colours, the title, the caller
 * record and the bulletin base. The two path checks go from tests of the text alone to directories
 * and then files, and return once a finding makes the later tests pointless. Results gather in the
 * shared Findings object, so the order of calls is the order in which the findings are stored.
 */
#include <optional>

#include "console/cp437.h"
#include "core/path_parts.h"
#include "core/records.h"
#include "install/board_files.h"
#include "install/byte_scan.h"
#include "install/check_common.h"
#include "install/check_parts.h"
#include "run/message_pairs.h"

namespace mossbell::install::check {
// ---- MossBell.Cfg ----

// How a finding names item `item`: "the frame colour", "the title".
std::string itemName(std::size_t item) {
  return std::string(configurationItems[item].named);
}

// Whether a colour's field is written as a number: digits, with nothing but
// what the reader takes as part of a number (sign, point, exponent, &H and
// &O forms, a type mark, blanks).
bool writtenAsNumber(std::string_view field) {
  // An & anywhere in the field lets A to F count as digits, so "&HF" is a number while a lone "F"
  // is not. Without an &, the letters D and E pass only as exponent marks: "1E1" is accepted for
  // its 1s, "E" alone is not.
  bool radix = field.find('&') != std::string_view::npos;
  bool digit = false;
  for (char c : field) {
    bool hex = radix && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'));
    if ((c >= '0' && c <= '9') || hex) {
      digit = true;
    } else if (std::string_view(" \t+-.EeDd&HhOo!#%@").find(c) == std::string_view::npos) {
      return false;
    }
  }
  // A field of permitted marks without a digit, such as "+" or a blank one, ends here as false,
  // and so does an empty field.
  return digit;
}

// Printable ASCII as it is, every other byte as \xHH.
std::string visible(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : bytes) {
    // char may be signed, so a byte from 128 up could be negative; unsigned, both of its halves
    // are valid indexes into digits. Byte 27 gives 27 >> 4 = 1 and 27 & 15 = 11, shown as \x1B.
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127) {
      shown.push_back(c);
    } else {
      shown += std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
    }
  }
  return shown;
}

// The number is printed as given but the name comes from its low four bits, so the index stays
// within 0 to 15 for any int: 17 is printed as 17 with the name of colour 1, and -1 with the name
// of colour 15.
std::string colourWords(int colour) {
  return std::to_string(colour) + " (" + std::string(colourNames[colour & 15]) + ")";
}

// Adds at most one finding for a colour item. `item` holds both the bytes as written and the
// number the reader made of them; the first two branches judge the bytes, and only a field that
// looks like a number is judged by its range.
void checkColour(const std::string& where, const std::string& what, const ConfigurationValue& item,
                 Findings& findings) {
  const int value = item.colour;
  // The mark has to be tested before writtenAsNumber, which refuses its bytes too and would lead
  // to the advice to rewrite a number that may be right behind the mark.
  if (item.bytes.starts_with(byteOrderMark)) {
    findings.problem(
        where, what + " begins with a UTF-8 byte-order mark (EF BB BF); the run reads it as " +
                   colourWords(value) + "; " + findings.byteOrderMarkFix(configurationName));
  } else if (!writtenAsNumber(item.bytes)) {
    findings.problem(where, what + " \"" + visible(item.bytes) +
                                "\" is not a number; the run reads it as " + colourWords(value) +
                                "; fix: write a colour number from 0 to 15");
  } else if (value < 0 || value > 15) {
    // A note rather than a problem, since the bulletin still gets a colour. For 20 the text reads
    // 20 & 15 = 4 and offers 4 as the number to write.
    findings.note(where, what + " " + std::to_string(value) +
                             " is not a colour number from 0 to 15; the bulletin shows colour " +
                             std::to_string(value) + " & 15 = " + colourWords(value & 15) +
                             "; fix: write " + std::to_string(value & 15) +
                             " if that is the colour you mean");
  }
}

// Adds the findings of checkTitleCodes and then at most one more, the first that applies of a
// control byte, UTF-8 typing and excess length. A title with several of these faults shows the
// next one only after the first is mended.
void checkTitle(const std::string& where, const Text& title, Findings& findings) {
  checkTitleCodes(where, title, findings);
  // Only the bytes that fit the box are searched for control bytes; one beyond titleWidth is cut
  // off before it is shown. A title shorter than the width is taken whole.
  std::string_view shown = std::string_view(title).substr(0, titleWidth);
  if (std::optional<std::size_t> control = controlByteIn(shown)) {
    findings.problem(where, "the title \"" + onScreen(title) + "\" holds the control byte " +
                                std::to_string(static_cast<unsigned char>(shown[*control])) +
                                " (drawn here as its glyph), which the bulletin sends to every "
                                "caller's terminal as a command; fix: give a title without "
                                "control bytes with mossbell-install --force --title");
  } else if (holdsUtf8Sequence(title)) {
    // This comes before the length test because a character typed in UTF-8 can take several bytes
    // where code page 437 takes one, so the size of an unconverted title says little about its
    // width in the box.
    findings.problem(
        where, "the title \"" + asTyped(title) +
                   "\" is typed in UTF-8, but the bulletin is code page 437, so callers see \"" +
                   onScreen(title) +
                   "\"; fix: give it again with mossbell-install --force --title on a UTF-8 "
                   "terminal, which converts it");
  } else if (title.size() > titleWidth) {
    findings.note(where, "the title is " + std::to_string(title.size()) +
                             " bytes; the box shows its first " + std::to_string(titleWidth) +
                             ", so it is cut after \"" + onScreen(title.substr(0, titleWidth)) +
                             "\", without \"" + onScreen(title.substr(titleWidth)) +
                             "\"; fix: shorten it to " + std::to_string(titleWidth) + " bytes");
  }
}

// A path on a network share: opening it signs in to that server with the
// network credentials of the account a run acts as.
void noteShare(const std::string& where, const std::string& what, const Text& path,
               Findings& findings) {
  if (!platform::onAShare(path, platform::systemConventions())) return;
  findings.note(where, what + " is on a network share (" + path +
                           "); every run signs in to that server with the network credentials "
                           "of the account it runs as; fix: keep it on a local drive if that "
                           "server is not trusted with them");
}

// The board file of mossbell's own that `path` names, written as it is or
// by another spelling, a link or a second name of the same file (compared
// by identity); nothing when it names none.
std::optional<std::string_view> ownFileNamed(platform::BoardInspection& inspection,
                                             std::string_view path) {
  // The temporary history and the lock file are in the list as well: a run uses these names
  // itself, even if the files are not there at the moment of the check.
  for (std::string_view own :
       {configurationFileName, exclusionFileName, historyFileName, historyTempName, lockFileName}) {
    // The plain comparison settles a name written exactly as it is; sameFile is asked only for
    // other spellings, such as a path that leads back into the board directory.
    if (path == own || inspection.sameFile(path, own)) return own;
  }
  return std::nullopt;
}

// Reports the first thing that would keep a run from using the caller record. Each test relies on
// the ones before it: the path is known to be an ordinary name before directories are looked at,
// and the directories to be passable before the file is opened. A note about a network share does
// not end the check.
void checkCallerRecord(platform::FileSystem& files, platform::BoardInspection& inspection,
                       const std::string& where, const Text& path, Findings& findings) {
  if (path.empty()) {
    findings.problem(where,
                     "the caller record path is empty; every run " + callerEnd + "; " + recordFix);
    return;
  }
  platform::SystemConventions system = platform::systemConventions();
  struct Refused {
    bool named;
    std::string_view words;
  };
  // All three tests are made while the list is built, and the first that holds supplies the words.
  // They read the path only as text, so this loop has to stay ahead of ownFileNamed and
  // openStatus, which take the path to the file system.
  for (const Refused& refused :
       {Refused{platform::reachesAnotherNamespace(path, system), leadsElsewhere},
        Refused{platform::namesADevice(path, system), namesADeviceWords},
        Refused{platform::namesAStream(path, system), namesAStreamWords}}) {
    if (refused.named) {
      findings.problem(where, "the caller record path " + std::string(refused.words) +
                                  "; every run " + callerEnd + "; " + recordFix);
      return;
    }
  }
  if (std::optional<std::string_view> own = ownFileNamed(inspection, path)) {
    findings.problem(where,
                     "the caller record path names mossbell's own file " + std::string(*own) +
                         "; every run takes that file for the caller's record; " + recordFix);
    return;
  }
  noteShare(where, "the caller record", path, findings);
  // A false result means the finding has been made, and the path as written is not followed any
  // further.
  if (!checkDroppedEnds(where, "caller record path", path, findings)) return;
  // This comes before the test for a missing directory, because what lies behind a directory that
  // may not be searched cannot be told from what does not exist, and the fix would then be to
  // create a directory that may be there.
  if (std::optional<std::string> part = unsearchablePart(inspection, path)) {
    findings.problem(where, runningName(inspection) + " may not search the directory " + *part +
                                " on the caller record's path; every run as " +
                                runningName(inspection) + " " + callerEnd +
                                " (or correct the path); fix: chmod a+x " + findings.pasted(*part));
    return;
  }
  // Nothing here means that the record lies in the board directory itself; the tests of its
  // directory are then skipped.
  std::optional<std::string> directory = directoryOf(path);
  if (directory && !inspection.isDirectory(*directory)) {
    findings.problem(where, "the caller record's directory " + *directory +
                                " does not exist; every run " + callerEnd +
                                " (or correct the path); fix: " +
                                makeDirectoryCommand(findings.fullPath(*directory), findings));
    return;
  }
  // A missing record is not a fault in itself. It is reported only when the path has a directory
  // part that the running account may not write, since the record could then not be created.
  platform::Status status = openStatus(files, path);
  if (status.kind == ErrorKind::notRegularFile) {
    findings.problem(where, "the caller record " + path +
                                " is not a regular file (a directory, FIFO or device); every run " +
                                callerEnd + "; " + recordFix);
  } else if (status.kind == ErrorKind::notFound && directory &&
             !inspection.accountMay(*directory, inspection.runningAccount(), true)) {
    findings.problem(where, runningName(inspection) + " may not create the missing caller record " +
                                path + "; every run as " + runningName(inspection) + " " +
                                callerEnd + "; fix: touch " + findings.pasted(path) + " && chown " +
                                chownName(inspection, inspection.runningAccount()) + " " +
                                findings.pasted(path));
  } else if (!status.ok() && status.kind != ErrorKind::notFound &&
             status.kind != ErrorKind::linkRefused) {
    // An account that shares the board through its group gets the group's read bit, so that the
    // file keeps its owner; any other account is given the file.
    findings.problem(
        where, "the caller record " + path + " cannot be read by " + runningName(inspection) +
                   " (" + status.errorText + "); every run " + callerEnd +
                   " (if it is not the board's record, correct the path); fix: " +
                   (sharesTheBoard(inspection)
                        ? "chmod g+r "
                        : "chown " + chownName(inspection, inspection.runningAccount()) + " ") +
                   findings.pasted(path));
  }
}

// The bytes that the board's compiler takes as part of a file name
// pattern, but for this system's path separators.
std::string patternBytes(const platform::SystemConventions& system) {
  std::string bytes;
  for (char c : std::string_view("[]*?\\")) {
    // Where the backslash separates directories it must stay out of the set, or every base with a
    // directory part would be reported as a pattern.
    if (system.separators.find(c) == std::string_view::npos) bytes.push_back(c);
  }
  return bytes;
}

// "[ ] * ? or \\": the bytes, the last after "or".
std::string listed(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The test for the first byte comes first, so a single byte stands alone without "or". For
    // "[]*?" the result is "[ ] * or ?".
    text += i == 0 ? "" : i + 1 == bytes.size() ? " or " : " ";
    text.push_back(bytes[i]);
  }
  return text;
}

// How a run fails on a base with `problem` (from problemWithBaseOn), and
// the fix.
std::string baseFailureFix(const std::string& problem) {
  // The cases are told apart by the wording of the problem, so these constants must be the same
  // ones problemWithBaseOn builds its text from. Two are compared whole and two are searched for
  // inside a longer sentence.
  if (problem == baseNamesADevice) return "fix: a base that names a file, such as CALLERS";
  if (problem.find(namesAStreamWords) != std::string::npos) {
    return afterHistory + "; fix: a base without a : after the drive, such as CALLERS";
  }
  if (problem.find(leadsElsewhere) != std::string::npos) {
    return afterHistory + "; fix: a base on a drive or share, such as CALLERS";
  }
  if (problem == baseTheInterpreterWouldChange) {
    return afterHistory + " before the converter runs; fix: a base without %, \" or control bytes";
  }
  // Whatever matched no case above is taken to be a matter of length; a new kind of problem from
  // problemWithBaseOn needs its own case before this line, or it gets this advice.
  return afterHistory + " before the converter runs; fix: a shorter path and base";
}

// Whether the account of this process may write BASE.ans and read and
// write BASE.mec (a run appends to it), or create them where they are
// missing; false, with a problem, when not. The board directory itself is
// judged with the history. The fix gives each file or directory to the
// account with the owner's bits a run needs (a file may be the account's
// own and lack them).
bool checkBulletinWrites(platform::BoardInspection& inspection, const std::string& where,
                         const Text& base, Findings& findings) {
  std::optional<std::string> directory = directoryOf(base);
  std::int64_t account = inspection.runningAccount();
  std::string refused;  // "write LAST.ans and LAST.mec", "create LAST.ans in its directory"
  struct Target {
    std::string path;
    std::string bits;  // the owner's bits a run needs
  };
  std::vector<Target> targets;
  for (const std::string& path : {bulletinPath(base), sourcePath(base)}) {
    bool present = inspection.ownerOf(path).has_value();
    if (!present && !directory) continue;  // the board directory's own finding names it
    // Creating a file takes rights on its directory, so a missing file is judged, and mended,
    // through the directory instead of its own path.
    std::string target = present ? path : *directory;
    // Only an existing source file needs to be readable. The bulletin is just written, and a
    // missing file has nothing to read, so both count as readable here.
    bool reads =
        !present || path == bulletinPath(base) || inspection.accountMay(path, account, false);
    if (reads && inspection.accountMay(target, account, true)) continue;
    refused += std::string(refused.empty() ? "" : " and ") +
               (!present ? "create " + path + " in its directory"
                         : (reads ? "write " : "read and write ") + path);
    std::string bits = !present ? "wx" : path == bulletinPath(base) ? "w" : "rw";
    // When both files are missing, the two passes name the same directory, and this keeps it in
    // the fix once. Comparing with the last entry is enough because there are only two passes.
    // `refused` still names both files.
    if (targets.empty() || targets.back().path != target) targets.push_back({target, bits});
  }
  if (targets.empty()) return true;
  std::string fix = "chown " + chownName(inspection, inspection.runningAccount());
  for (const Target& target : targets) fix += " " + findings.pasted(target.path);
  // chown stands first in the command because u+ gives bits to whoever owns the file at that
  // moment. The bits differ by target, so each gets its own chmod: wx for a directory, w for the
  // bulletin, rw for the source.
  for (const Target& target : targets) {
    fix += " && chmod u+" + target.bits + " " + findings.pasted(target.path);
  }
  findings.problem(where, runningName(inspection) + " may not " + refused + "; " + afterHistory +
                              " and does not finish the bulletin; fix: " + fix);
  return false;
}

// Where the run writes the bulletin, and whether the board's compiler
// finds it.
void checkBase(platform::FileSystem& files, platform::BoardInspection& inspection,
               const std::string& where, const Text& base, Findings& findings) {
  platform::SystemConventions system = platform::systemConventions();
  if (base.empty()) {
    findings.note(
        where, std::string("the bulletin base is empty; the run writes the bulletin as .ans, ") +
                   (system.posixShell ? "a hidden file" : "a file with no name before its ending") +
                   "; fix: a base such as CALLERS");
    return;
  }
  // As with the caller record, the base is judged as text before any test that looks at the disk;
  // an unusable base ends the check here.
  if (std::optional<Problem> problem = problemWithBaseOn(base, system)) {
    findings.problem(where, problem->text + "; " + baseFailureFix(problem->text));
    return;
  }
  if (std::optional<std::string> part = unsearchablePart(inspection, base)) {
    findings.problem(where, runningName(inspection) + " may not search the directory " + *part +
                                " on the bulletin's path; " + afterHistory +
                                " and writes no bulletin (or correct the base); fix: chmod a+x " +
                                findings.pasted(*part));
    return;
  }
  noteShare(where, "the bulletin", base, findings);
  std::string missing = missingBulletinDirectory(inspection, base, findings);
  if (!missing.empty()) {
    findings.problem(where, missing);
    return;
  }
  // The ending is added first, because the name that reaches the disk is the whole bulletin path
  // and not the base alone.
  if (!checkDroppedEnds(where, "bulletin base", bulletinPath(base), findings)) return;
  // Only a note, and the check goes on: the base works as it is, so its directory, rights and name
  // still matter.
  if (base.starts_with('-')) {
    findings.note(where,
                  "the bulletin base begins with -; a run hands it to the converter and "
                  "compiler with the current directory before it (./" +
                      base +
                      ".ans), so that they do not take it for an option; fix: a "
                      "base that does not begin with -");
  }
  std::string bulletin = bulletinPath(base);
  // No return follows, so the write check below still runs for the same path. A bulletin that is
  // missing is no finding, since a run creates it.
  if (openStatus(files, bulletin).kind == ErrorKind::notRegularFile) {
    findings.problem(where, "the bulletin " + bulletin +
                                " is not a regular file (a directory, FIFO or device); " +
                                afterHistory + "; fix: remove it (a run writes the file)");
  }
  // The tests after this line concern what the compiler does with a bulletin already written, so
  // they are left out when the run could not write one.
  if (!checkBulletinWrites(inspection, where, base, findings)) return;
  std::string patterns = patternBytes(system);
  // The whole base is searched, directory parts included, and the first such byte is the one
  // quoted in the finding.
  std::size_t pattern = base.find_first_of(patterns);
  if (pattern != std::string::npos) {
    findings.problem(where,
                     "the bulletin base holds \"" + base.substr(pattern, 1) +
                         "\", which the board's compiler takes as part of a file name pattern; " +
                         compilerMisses + "; fix: a base without " + listed(patterns));
    return;
  }
  // Dots in directory parts are allowed; only the last part counts. "out.d/LAST" passes, while
  // "out/LAST.1" is reported with LAST1 as the suggested last part.
  std::string last = lastPartOf(base, system);
  if (last.find('.') != std::string::npos) {
    std::string plain;
    for (char c : last) {
      if (c != '.') plain.push_back(c);
    }
    findings.problem(
        where, "the last part of the bulletin base, " + last +
                   ", holds a dot, which the board's compiler takes for the start of the file "
                   "ending; it writes a file without the .bbs ending that the board does not "
                   "find, while the run still ends with \"Done.\" and status 0; fix: a last "
                   "part without a dot, such as " +
                   plain);
  }
}

// The findings of a complete reading, item by item.
void checkSettings(platform::FileSystem& files, platform::BoardInspection& inspection,
                   const ConfigurationReading& reading, Findings& findings) {
  // The items are indexed without a bounds check here and below, so this function may be called
  // only with a complete reading; checkConfiguration sees to that.
  auto where = [&](std::size_t item) { return at(configurationName, reading.items[item].line); };
  for (std::size_t i = 0; i < colourItemCount; ++i) {
    checkColour(where(i), itemName(i), reading.items[i], findings);
  }
  checkTitle(where(titleItem), reading.items[titleItem].bytes, findings);
  checkCallerRecord(files, inspection, where(callerRecordItem),
                    reading.items[callerRecordItem].bytes, findings);
  checkBase(files, inspection, where(bulletinBaseItem), reading.items[bulletinBaseItem].bytes,
            findings);
}

// Why the run's reader stopped, as one problem.
void reportUnreadItem(const ConfigurationReading& reading, Findings& findings) {
  std::string fix =
      "; writing the board's items again mends it; fix: " + findings.installer() + " --force";
  // Items are stored in order up to the failure, so their count is the index of the one that
  // failed: with three items read, index 3 names the fourth.
  std::size_t failed = reading.items.size();
  // The second condition keeps `failed` within configurationItems, which is indexed by it from
  // here on.
  if (reading.failure == ConfigurationFailure::unreadable || failed >= configurationItemCount) {
    findings.problem(configurationName, "cannot be read (" + reading.status.errorText +
                                            "); every run " + configurationEnd + fix);
    return;
  }
  std::string item = itemName(failed);
  // The missing item has no line of its own, so the finding names the file and the last line it
  // has.
  if (reading.failure == ConfigurationFailure::endedEarly) {
    findings.problem(configurationName, "ends after line " + std::to_string(reading.lineCount) +
                                            ", before " + item + "; every run " + configurationEnd +
                                            fix);
    return;
  }
  std::string where = at(configurationName, reading.failedLine);
  // A line that is present but refused gets a fix for that line alone, so that the other items
  // need not be written again.
  if (configurationItems[failed].kind == ItemKind::colour) {
    findings.problem(where, item +
                                " is not a number the run can read (it is outside -32768 to "
                                "32767, or the line is " +
                                lineTooLong + "); every run " + configurationEnd +
                                "; fix: write a colour number from 0 to 15");
  } else {
    findings.problem(where, item + " is " + lineTooLong + "; every run " + configurationEnd +
                                "; fix: shorten it");
  }
}

// The configuration's findings; the settings a run reads (the title as
// written), when it reads them.
std::optional<BulletinSettings> checkConfiguration(platform::FileSystem& files,
                                                   platform::BoardInspection& inspection,
                                                   const ConfigurationReading& reading,
                                                   const ByteFacts& bytes, Findings& findings) {
  // Line ends are judged before the reading is used: with an LF alone, items can run together, and
  // findings about single items would describe values nobody wrote. No settings are returned in
  // this case even if the reading is complete.
  if (bytes.bareLineFeed) {
    std::string what = reading.complete() ? "keeps the byte 10 inside the item on that line"
                                          : "runs the lines together and " + configurationEnd;
    findings.problem(at(configurationName, bytes.bareLineFeedLine),
                     "ends in LF alone; the run reads CR LF line ends only, so it " + what + "; " +
                         findings.lineEndFix(configurationName));
    return std::nullopt;
  }
  if (!reading.complete()) {
    reportUnreadItem(reading, findings);
    return std::nullopt;
  }
  // Problems found here do not hold back the settings: a returned value means that a run can read
  // the items, not that they are free of findings.
  checkSettings(files, inspection, reading, findings);
  BulletinSettings settings = reading.settings;
  // The copy in `settings` gets the title's bytes as they stand in the file, in place of the text
  // the reader put there; the reading itself is left unchanged.
  settings.titleText = reading.items[titleItem].bytes;
  return settings;
}

}  // namespace mossbell::install::check
