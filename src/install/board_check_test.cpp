#include "install/board_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "install/board_files.h"
#include "platform/platform.h"
#include "support/board_dir.h"
#include "support/board_test.h"
#include "support/expectations.h"

namespace mossbell::install {
namespace {

using support::writeFile;

// A clean board, with the converter and compiler found on PATH (by a
// stand-in process runner).
class BoardCheck : public support::BoardTest {
 protected:
  // Runs before each test and each parameter case, so a fault written by one case never carries
  // over into the next. The three files come from the installer's own byte writers, which means
  // these tests also hold the installer to writing files that its check has nothing to say about.
  void SetUp() override {
    writeFile("MossBell.Cfg", configurationBytes(BoardChoices{}));
    // One excluded name is enough: a list with no line at all is a fault of its own, as the
    // EmptyExclusionList case shows.
    writeFile("DONOT.INC", exclusionBytes({"SYSOP"}));
    // A fresh history already holds all fifteen lines a run needs. Several history cases put bytes
    // before it, behind it or in place of its first entries, and rely on the remainder being
    // complete.
    writeFile("MOSSBELL.DAT", freshHistoryBytes());
  }

  // The text of each finding, with "note: " before a note, as --check prints it.
  std::vector<std::string> findings() {
    // The findings are kept in the order checkBoard returns them and are not sorted, so a test
    // that compares this list also fixes the order in which causes are named.
    std::vector<std::string> found;
    // "/board" is only the text that goes into the fixes. The files themselves are read through
    // files_ by their bare names in the current directory, so no /board has to exist and the
    // expected commands stay the same wherever the test directory lies. No further accounts are
    // given, which leaves the context's account list empty.
    for (const Finding& f : checkBoard(files_, *inspection_, processes_, *accounts_, {"/board"})) {
      // line() joins the place, the level, the text and the fix into one string, so a change to
      // the wording of any of them shows up as a failed comparison.
      found.push_back(f.line());
    }
    // Whatever checkBoard opened must be closed again by the time it returns, also when it stopped
    // early at a fault. Because the check sits in this helper, every test that calls findings()
    // covers it for its own fault. It is an EXPECT, so the findings are still returned and
    // compared after a leak.
    EXPECT_EQ(files_.openFiles(), 0u);
    return found;
  }

  // Decides where the converter, compiler and interpreter seem to be. Tests change its members
  // before calling findings(): an emptied onPath hides the programs, and interpreterPath moves the
  // command interpreter. Untouched, it reports all of them as found, which the clean-board test
  // depends on.
  support::RecordingProcessRunner processes_;
  std::unique_ptr<platform::Accounts> accounts_ = platform::makeAccounts();
};

// The baseline for the rest of the file: if the untouched board gave even one finding, it would
// turn up in the exact lists of the fault cases too. When many cases fail together, look at this
// one first.
TEST_F(BoardCheck, SilentOnACleanBoard) {
  EXPECT_EQ(findings(), std::vector<std::string>{});
}

// One row of the fault table: which file to change, what to put there, and the complete list of
// findings that must follow. The fields are filled by position, so a new field belongs at the end
// with a default value, as extra has, or every row needs changing.
struct FaultCase {
  // Shown by PrintTo when a case fails, so it should tell which fault the row plants.
  std::string name;
  // Removed before anything else happens, even when the row writes it again straight afterwards.
  // The path is relative to the test's current directory.
  std::string file;
  // A missing file and an empty one are different faults: std::nullopt leaves no file at all,
  // while an empty std::string() writes a file of zero bytes. For DONOT.INC the first gives "is
  // missing" and the second "holds no line".
  std::optional<std::string> bytes;  // nothing: removed
  // The whole output and not a sample of it. An empty list means the check must stay silent, which
  // some rows expect on one system and not on another, such as a path ending in a space where the
  // system keeps that space.
  std::vector<std::string> findings;
  // The default does nothing, so the test can call it without asking whether the row set it;
  // calling an empty std::function would throw std::bad_function_call.
  std::function<void()> extra = [] {};  // anything else the case changes
  // GoogleTest finds this friend through the argument's type and prints the name in failure
  // messages. Without it the struct, which has no stream operator, would be shown as a dump of its
  // raw bytes.
  friend void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }
};

// Joins the clean board to the parameter, so SetUp has written all three good files before a row's
// change is applied. A row therefore describes only what differs from a clean board.
class BoardCheckFault : public BoardCheck, public ::testing::WithParamInterface<FaultCase> {};

// The order of the steps matters: remove the file, write the row's bytes if it has some, then run
// the extra change, and only then check. The extra change may thus use a name that the removal has
// just freed, as the row that puts a directory at MossBell.Cfg does.
TEST_P(BoardCheckFault, FindsEachFault) {
  // Picks the overload of remove that reports through an error code and does not throw. The code
  // is not looked at: a removal that went wrong shows up in the findings.
  std::error_code missing;
  std::filesystem::remove(GetParam().file, missing);
  // The test is for a value being present and not for it being non-empty, so a row with an empty
  // string still gets its zero-byte file.
  if (GetParam().bytes) writeFile(GetParam().file, *GetParam().bytes);
  // Runs last because some rows undo part of the steps above: BulletinIsADirectory has its
  // configuration removed and writes it back here.
  GetParam().extra();
  // Compares complete lists, so a second finding that merely follows from the first fails the row.
  // This is what holds the check to one finding per cause.
  EXPECT_EQ(findings(), GetParam().findings);
}

// Advice worded for this system's shell: a POSIX shell's, or cmd's.
std::string forShell(const std::string& posixShell, const std::string& cmd) {
  // Both texts are built by the caller and one is picked at run time, so both must compile on
  // every system, but only the one for the current system is tested there. The choice follows
  // posixShell, which also decides how the fixes quote paths: single quotes for a POSIX shell,
  // double quotes for cmd.
  return platform::systemConventions().posixShell ? posixShell : cmd;
}

// The fix that gives every line of `name` the CR LF end, for this system's shell.
std::string lineEndFix(const std::string& name) {
  // The sed pattern takes any run of CRs at the end of a line, an empty run included, and puts
  // exactly one there: "A" becomes "A" CR, and "A" CR stays as it is. A file with mixed line ends
  // therefore comes out even, with no doubled CR. The PowerShell text does the same with \r*\n,
  // and reads and writes in the same encoding $e. Backslashes are doubled here only for C++; the
  // printed command has single ones.
  return forShell("fix: sed -i 's/\\r*$/\\r/' '/board/" + name + "'",
                  "fix: powershell -NoProfile -Command \"$e=[Text.Encoding]::GetEncoding(28591); "
                  "$t=[IO.File]::ReadAllText('/board\\" +
                      name +
                      "',$e) -replace '\\r*\\n',([char]13+[char]10); "
                      "[IO.File]::WriteAllText('/board\\" +
                      name + "',$t,$e)\"");
}

// The fix that removes a byte-order mark from the start of `name`, for this system's shell.
std::string byteOrderMarkFix(const std::string& name) {
  return forShell("fix: sed -i '1s/^\\xEF\\xBB\\xBF//' '/board/" + name + "'",
                  "fix: powershell -NoProfile -Command \"$b=[IO.File]::ReadAllBytes('/board\\" +
                      name + "'); [IO.File]::WriteAllBytes('/board\\" + name +
                      "',$b[3..($b.Length-1)])\"");
}

// What the board's display file does with | codes, as each note says it.
const std::string barCodes =
    "holds | codes, which the board's display file takes as commands (| and two digits from 00 "
    "to 31 change the colour, | and two lower-case letters show nothing, || shows |): callers "
    "see ";

// Whether a backslash separates the parts of a path on this system (else
// the board's compiler takes it as part of a file name pattern).
bool backslashSeparates() {
  // Used twice below, and both uses must agree: it decides whether the advice lists a backslash
  // among the characters to avoid, and whether the base misc\NEWS is expected to name a missing
  // directory or to hold a pattern character.
  return platform::systemConventions().separators.find('\\') != std::string_view::npos;
}

// Has no subject, so that it fits behind "every run " as well as behind "it runs the lines
// together and ". Text added in front of it here would break one of the two sentences.
const std::string configurationEnd = "ends with \"No Configuration File Found\"";
// Two limits in one phrase, and the cases cross them separately. A line of 40,000 letters passes
// the first; a line made almost wholly of zero bytes passes only the second, which counts those
// too. A line of exactly 32,766 bytes is still read, as BaseOfTheLongestLine shows by getting a
// finding about its length as a base. The cases take the second limit from maxRawLineBytes while
// this text spells it out, so a change to that constant concerns this string as well.
const std::string lineTooLong =
    "longer than 32,766 bytes, or over 1 MiB counted with its zero bytes";
// Limited to callers with a name, unlike the configuration's ending, which holds for every run.
// The same words serve a missing list and one with a line too long to read.
const std::string exclusionEnd =
    "every run for a caller with a name ends with \"No Do Not Include File found.\"";
// Used for a history that is missing, too short, or cut off by a long line or a byte 26. The
// LF-only cases spell out their own ending, because they also say how many lines the run finds.
const std::string historyEnd =
    "every run for a caller with a name ends with \"No Data File Found.\"";
// The installer's command line in the fixes: for the board directory the
// tests name, /board.
const std::string installer =
    forShell("mossbell-install --dir '/board'", "mossbell-install --dir \"/board\"");
// For faults that strike only after the history has been replaced: the caller is already recorded
// when the run fails over the bulletin, its directory, the converter's output or the interpreter.
// Rows append where the run stops, such as " before the converter runs", so the fragment ends
// without a full stop.
const std::string afterHistory =
    "every run adds the caller to the history, then ends with \"No Data File Found.\"";
// The advice for a history whose lines cannot be won back. A history with LF line ends gets a
// different fix, since converting them keeps its callers. This string contains installer, which
// must stay defined above it: constants at this level that are built at run time are set up in the
// order they are written.
const std::string fresh = "a fresh history mends it (its callers are lost); fix: " + installer +
                          " --force --reset-history";
// The only bulletin fault here, beside a dot in the base, after which the run still reports
// success, so the text spells out the "Done." and status 0 that a sysop would otherwise trust. The
// backslash is among the characters to avoid only where it does not separate directories. The
// std::string around the choice is needed because two plain literals cannot be joined with +.
const std::string compilerMisses =
    "it reports \"File not found\" and writes nothing, while the run still ends with \"Done.\" "
    "and status 0; fix: a base without " +
    std::string(backslashSeparates() ? "[ ] * or ?" : "[ ] * ? or \\");
// Five callers: fifteen lines, the last "1:00".
const std::string fifteenLines = support::oldHistory();

// The installer's configuration with `line` (1 to 9) replaced.
std::string configurationWith(int line, const std::string& text) {
  // Starts from the good file, so that the other eight lines give no findings of their own and the
  // line count stays at nine.
  std::string bytes = configurationBytes(BoardChoices{});
  std::size_t start = 0;
  for (int i = 1; i < line; ++i) start = bytes.find("\r\n", start) + 2;
  return bytes.replace(start, bytes.find("\r\n", start) - start, text);
}

// Returns the step without running it, since the table is built before any test has its board. The
// path is captured by value because the argument may be a temporary that is gone by then.
std::function<void()> directory(const std::string& path) {
  // create_directory makes one level only and returns false when the directory is already there,
  // so the assertion catches a row whose name is still taken. ASSERT_TRUE leaves only this lambda
  // when it fails; the calling test goes on to its comparison.
  return [path] { ASSERT_TRUE(std::filesystem::create_directory(path)) << path; };
}

// Rows follow the files: configuration, exclusion list, history. Numbers in the texts come from
// the bytes planted. Colour 99 & 15 is 3, since 99 is 6 * 16 + 3, and -1 & 15 is 15. The title
// "|12Latest|bc Callers||" has 22 bytes and shows as "Latest Callers|" with 15, hence 7 columns
// shorter. Fifty letters a and "bcdefGHIJ" make 59 bytes, so the cut at 55 falls behind "bcdef". A
// base of 112 characters is one over the 111 that fit. A changed row needs its numbers worked out
// again.
INSTANTIATE_TEST_SUITE_P(
    Faults, BoardCheckFault,
    ::testing::Values(
        FaultCase{"MissingConfiguration",
                  "MossBell.Cfg",
                  std::nullopt,
                  {"MossBell.Cfg: problem: MossBell.Cfg is missing; every run " + configurationEnd +
                   "; fix: create it with " + installer}},
        FaultCase{
            "ConfigurationIsADirectory",
            "MossBell.Cfg",
            std::nullopt,
            {"MossBell.Cfg: problem: MossBell.Cfg is not a regular file (a directory, FIFO or "
             "device); every run " +
             configurationEnd + "; fix: move it away, then create the file with " + installer},
            directory("MossBell.Cfg")},
        FaultCase{"MissingExclusionList",
                  "DONOT.INC",
                  std::nullopt,
                  {"DONOT.INC: problem: DONOT.INC is missing; " + exclusionEnd +
                   "; fix: create it with " + installer}},
        FaultCase{"MissingHistory",
                  "MOSSBELL.DAT",
                  std::nullopt,
                  {"MOSSBELL.DAT: problem: MOSSBELL.DAT is missing; " + historyEnd +
                   "; fix: create it with " + installer}},
        // An LF-only file is one finding, not one per item it misreads.
        FaultCase{
            "LineFeedConfiguration",
            "MossBell.Cfg",
            std::string("9\n15\n14\n11\n10\n12\nT\nrec\nbase\n"),
            {"MossBell.Cfg:1: problem: ends in LF alone; the run reads CR LF line ends only, so "
             "it runs the lines together and " +
             configurationEnd + "; " + lineEndFix("MossBell.Cfg")}},
        FaultCase{
            "ShortConfiguration",
            "MossBell.Cfg",
            std::string("1,2,3,4,5,6\r\nTitle\r\n"),
            {"MossBell.Cfg: problem: ends after line 2, before the caller record path; every run " +
             configurationEnd + "; writing the board's items again mends it; fix: " + installer +
             " --force"}},
        // Spaces where a colour should be, then the end: the file ends there.
        FaultCase{"EndsInSpacesBeforeAColour",
                  "MossBell.Cfg",
                  std::string("1\r\n2\r\n3\r\n4\r\n5\r\n   "),
                  {"MossBell.Cfg: problem: ends after line 6, before the right colour; every run " +
                   configurationEnd +
                   "; writing the board's items again mends it; fix: " + installer + " --force"}},
        FaultCase{"FewColours",
                  "MossBell.Cfg",
                  std::string("1,2,3\r\n"),
                  {"MossBell.Cfg: problem: ends after line 1, before the name colour; every run " +
                   configurationEnd +
                   "; writing the board's items again mends it; fix: " + installer + " --force"}},
        FaultCase{
            "ColourOutsideSixteenBits",
            "MossBell.Cfg",
            configurationWith(3, "99999"),
            {"MossBell.Cfg:3: problem: the heading colour is not a number the run can read (it is "
             "outside -32768 to 32767, or the line is " +
             lineTooLong + "); every run " + configurationEnd +
             "; fix: write a colour number from 0 to 15"}},
        FaultCase{"LongTitleLine",
                  "MossBell.Cfg",
                  configurationWith(7, std::string(40000, 't')),
                  {"MossBell.Cfg:7: problem: the title is " + lineTooLong + "; every run " +
                   configurationEnd + "; fix: shorten it"}},
        FaultCase{
            "ZerosPastTheRawBoundInAColour",
            "MossBell.Cfg",
            configurationWith(2, "7" + std::string(maxRawLineBytes, '\0')),
            {"MossBell.Cfg:2: problem: the title colour is not a number the run can read (it is "
             "outside -32768 to 32767, or the line is " +
             lineTooLong + "); every run " + configurationEnd +
             "; fix: write a colour number from 0 to 15"}},
        // Colours: out of range is a note, not a number is a problem.
        FaultCase{"ColourOutOfRange",
                  "MossBell.Cfg",
                  std::string("1,2,3,4,5,20\r\nT\r\nr\r\nb\r\n"),
                  {"MossBell.Cfg:1: note: the right colour 20 is not a colour number from 0 "
                   "to 15; the bulletin shows colour 20 & 15 = 4 (red); fix: write 4 if that is "
                   "the colour you mean"}},
        FaultCase{"Colour99",
                  "MossBell.Cfg",
                  configurationWith(4, "99"),
                  {"MossBell.Cfg:4: note: the name colour 99 is not a colour number from 0 "
                   "to 15; the bulletin shows colour 99 & 15 = 3 (cyan); fix: write 3 if that is "
                   "the colour you mean"}},
        FaultCase{"NegativeColour",
                  "MossBell.Cfg",
                  configurationWith(2, "-1"),
                  {"MossBell.Cfg:2: note: the title colour -1 is not a colour number from 0 "
                   "to 15; the bulletin shows colour -1 & 15 = 15 (white); fix: write 15 if that "
                   "is the colour you mean"}},
        FaultCase{
            "ColourAsAWord",
            "MossBell.Cfg",
            configurationWith(1, "nine"),
            {"MossBell.Cfg:1: problem: the frame colour \"nine\" is not a number; the run reads "
             "it as 0 (black); fix: write a colour number from 0 to 15"}},
        FaultCase{
            "ByteOrderMark",
            "MossBell.Cfg",
            "\xEF\xBB\xBF" + configurationBytes(BoardChoices{}),
            {"MossBell.Cfg:1: problem: the frame colour begins with a UTF-8 byte-order mark (EF "
             "BB BF); the run reads it as 0 (black); " +
             byteOrderMarkFix("MossBell.Cfg")}},
        FaultCase{"TitleWithBarCodes",
                  "MossBell.Cfg",
                  configurationWith(7, "|12Latest|bc Callers||"),
                  {"MossBell.Cfg:7: note: the title \"|12Latest|bc Callers||\" " + barCodes +
                   "\"Latest Callers|\", 7 columns shorter, and the frame's right edge on that "
                   "line moves left as much; fix: a title without them, given with " +
                   installer + " --force --title"}},
        FaultCase{"ConverterOutputIsADirectory",
                  "MossBell.Cfg",
                  configurationBytes(BoardChoices{}),
                  {"CALLERS.mec: problem: the converter's output CALLERS.mec is not a regular "
                   "file (a directory, FIFO or device, or a link to one); " +
                   afterHistory +
                   " where it adds its last lines (a run writes the file anew); fix: rmdir " +
                   forShell("'/board/CALLERS.mec'", "\"/board\\CALLERS.mec\"")},
                  directory("CALLERS.mec")},
        FaultCase{
            "CallerRecordPathEndingInASpace", "MossBell.Cfg", configurationWith(8, "LASTCALL.BBS "),
            !platform::systemConventions().dropsTrailingDotsAndSpaces
                ? std::vector<std::string>{}
                : std::vector<
                      std::string>{"MossBell.Cfg:8: problem: the caller record path ends a part of "
                                   "\"LASTCALL.BBS \" in a space or dot, which Windows drops, so a "
                                   "run "
                                   "opens \"LASTCALL.BBS\" instead; it reads or writes that file, "
                                   "not "
                                   "the one meant; fix: write the path without them"}},
        FaultCase{
            "BulletinDirectoryEndingInADot", "MossBell.Cfg", configurationWith(9, "misc./CALLERS"),
            !platform::systemConventions().dropsTrailingDotsAndSpaces
                ? std::vector<std::string>{}
                : std::vector<
                      std::
                          string>{"MossBell.Cfg:9: problem: the bulletin base ends a part of "
                                  "\"misc./CALLERS.ans\" in a space or dot, which Windows drops, "
                                  "so a "
                                  "run opens \"misc/CALLERS.ans\" instead; it reads or writes that "
                                  "file, not the one meant; fix: write the path without them"},
            directory("misc.")},
        FaultCase{
            "SharedColourLineNotANumber",
            "MossBell.Cfg",
            std::string("9, 15 ,x,11,10,12\r\nT\r\nr\r\nb\r\n"),
            {"MossBell.Cfg:1: problem: the heading colour \"x\" is not a number; the run reads "
             "it as 0 (black); fix: write a colour number from 0 to 15"}},
        // The title.
        FaultCase{"Utf8Title",
                  "MossBell.Cfg",
                  configurationWith(7,
                                    "Caf\xC3\xA9 \xC3\x91"
                                    "and\xC3\xBA BBS"),
                  {"MossBell.Cfg:7: problem: the title \"Caf\xC3\xA9 \xC3\x91"
                   "and\xC3\xBA BBS\" is "
                   "typed in UTF-8, but the bulletin is code page 437, so callers see \"Caf"
                   "\xE2\x94\x9C\xE2\x8C\x90 \xE2\x94\x9C\xC3\xA6"
                   "and\xE2\x94\x9C\xE2\x95\x91 "
                   "BBS\"; fix: give it again with mossbell-install --force --title on a UTF-8 "
                   "terminal, which converts it"}},
        FaultCase{
            "LongTitle",
            "MossBell.Cfg",
            configurationWith(7, std::string(50, 'a') + "bcdefGHIJ"),
            {"MossBell.Cfg:7: note: the title is 59 bytes; the box shows its first 55, "
             "so it is cut after \"" +
             std::string(50, 'a') + "bcdef\", without \"GHIJ\"; fix: shorten it to 55 bytes"}},
        FaultCase{"RecordDirectoryMissing",
                  "MossBell.Cfg",
                  std::string("1,2,3,4,5,6\r\nT\r\nnowhere/USER.BBS\r\nb\r\n"),
                  {"MossBell.Cfg:3: problem: the caller record's directory nowhere does not exist; "
                   "every run ends with \"User File Not Found - Aborting Program\" (or correct the "
                   "path); fix: " +
                   forShell("mkdir -p '/board/nowhere'", "mkdir \"\\board\\nowhere\"")}},
        FaultCase{"RecordIsADirectory",
                  "MossBell.Cfg",
                  configurationWith(8, "USER.BBS"),
                  {"MossBell.Cfg:8: problem: the caller record USER.BBS is not a regular file (a "
                   "directory, FIFO or device); every run ends with \"User File Not Found - "
                   "Aborting Program\"; fix: write the path of the record the board writes after "
                   "each call"},
                  directory("USER.BBS")},
        FaultCase{"EmptyRecordPath",
                  "MossBell.Cfg",
                  configurationWith(8, ""),
                  {"MossBell.Cfg:8: problem: the caller record path is empty; every run ends with "
                   "\"User File Not Found - Aborting Program\"; fix: write the path of the record "
                   "the board writes after each call"}},
        // The bulletin base.
        FaultCase{
            "BaseTooLong",
            "MossBell.Cfg",
            "1,2,3,4,5,6\r\nT\r\nr\r\n" + std::string(112, 'b') + "\r\n",
            {"MossBell.Cfg:4: problem: the bulletin base is 112 characters; at most 111 fit the "
             "converter's command line; " +
             afterHistory + " before the converter runs; fix: a shorter path and base"}},
        // The longest line a run reads: too long to take an ending.
        FaultCase{
            "BaseOfTheLongestLine",
            "MossBell.Cfg",
            "1,2,3,4,5,6\r\nT\r\nr\r\n" + std::string(32766, 'b') + "\r\n",
            {"MossBell.Cfg:4: problem: the bulletin base is 32766 characters; at most 111 fit the "
             "converter's command line; " +
             afterHistory + " before the converter runs; fix: a shorter path and base"}},
        FaultCase{"BaseBeginningWithADash",
                  "MossBell.Cfg",
                  configurationWith(9, "-news"),
                  {"MossBell.Cfg:9: note: the bulletin base begins with -; a run hands it to the "
                   "converter and compiler with the current directory before it (./-news.ans), "
                   "so that they do not take it for an option; fix: a base that does not begin "
                   "with -"}},
        // Control bytes in the title reach every caller's terminal; the
        // finding draws them as glyphs (here ← and ⌂).
        FaultCase{"TitleWithAnEscapeSequence",
                  "MossBell.Cfg",
                  configurationWith(7, "My \x1b[5mBoard"),
                  {"MossBell.Cfg:7: problem: the title \"My \xE2\x86\x90[5mBoard\" holds the "
                   "control byte 27 (drawn here as its glyph), which the bulletin sends to every "
                   "caller's terminal as a command; fix: give a title without control bytes with "
                   "mossbell-install --force --title"}},
        FaultCase{"TitleWith127",
                  "MossBell.Cfg",
                  configurationWith(7, "Board\x7f"),
                  {"MossBell.Cfg:7: problem: the title \"Board\xE2\x8C\x82\" holds the control "
                   "byte 127 (drawn here as its glyph), which the bulletin sends to every "
                   "caller's terminal as a command; fix: give a title without control bytes with "
                   "mossbell-install --force --title"}},
        // Cut off after the 55 bytes the box shows, the bell never reaches a caller.
        FaultCase{
            "ControlByteCutOffTheTitle",
            "MossBell.Cfg",
            configurationWith(7, std::string(55, 'T') + "\x07"),
            {"MossBell.Cfg:7: note: the title is 56 bytes; the box shows its first 55, so "
             "it is cut after \"" +
             std::string(55, 'T') + "\", without \"\xE2\x80\xA2\"; fix: shorten it to 55 bytes"}},
        FaultCase{"EmptyBase",
                  "MossBell.Cfg",
                  configurationWith(9, ""),
                  {"MossBell.Cfg:9: note: the bulletin base is empty; the run writes the "
                   "bulletin as .ans, " +
                   forShell("a hidden file", "a file with no name before its ending") +
                   "; fix: a base such as CALLERS"}},
        FaultCase{"BaseInAMissingDirectory",
                  "MossBell.Cfg",
                  configurationWith(9, "misc/news/CALLERS"),
                  {"MossBell.Cfg:9: problem: the bulletin's directory misc/news does not exist; " +
                   afterHistory + " and writes no bulletin (or correct the base); fix: " +
                   forShell("mkdir -p '/board/misc/news'", "mkdir \"\\board\\misc\\news\"")},
                  directory("misc")},
        FaultCase{"BulletinIsADirectory",
                  "MossBell.Cfg",
                  std::nullopt,
                  {"MossBell.Cfg:9: problem: the bulletin CALLERS.ans is not a regular file (a "
                   "directory, FIFO or device); " +
                   afterHistory + "; fix: remove it (a run writes the file)"},
                  [] {
                    // The row gives no bytes, so the test has removed the configuration by now. It
                    // has to be back before the check, or the only finding would be that it is
                    // missing.
                    writeFile("MossBell.Cfg", configurationBytes(BoardChoices{}));
                    // CALLERS.ans is the default bulletin base with the ending a run adds, so the
                    // directory stands exactly where the bulletin would be written.
                    std::filesystem::create_directory("CALLERS.ans");
                  }},
        FaultCase{"BaseWithABracket",
                  "MossBell.Cfg",
                  configurationWith(9, "NEWS[1]"),
                  {"MossBell.Cfg:9: problem: the bulletin base holds \"[\", which the board's "
                   "compiler takes as part of a file name pattern; " +
                   compilerMisses}},
        FaultCase{"BaseWithAClosingBracket",
                  "MossBell.Cfg",
                  configurationWith(9, "NEWS]"),
                  {"MossBell.Cfg:9: problem: the bulletin base holds \"]\", which the board's "
                   "compiler takes as part of a file name pattern; " +
                   compilerMisses}},
        FaultCase{"BaseWithAStar",
                  "MossBell.Cfg",
                  configurationWith(9, "NEWS*"),
                  {"MossBell.Cfg:9: problem: the bulletin base holds \"*\", which the board's "
                   "compiler takes as part of a file name pattern; " +
                   compilerMisses}},
        FaultCase{"BaseWithAQuestionMark",
                  "MossBell.Cfg",
                  configurationWith(9, "NEWS?"),
                  {"MossBell.Cfg:9: problem: the bulletin base holds \"?\", which the board's "
                   "compiler takes as part of a file name pattern; " +
                   compilerMisses}},
        // Where the command interpreter expands % even inside quotes, a run
        // refuses the base before the converter starts.
        FaultCase{
            "PercentInTheBase", "MossBell.Cfg", configurationWith(9, "NEWS%"),
            platform::systemConventions().interpreterExpands.empty()
                ? std::vector<std::string>{}
                : std::vector<
                      std::string>{"MossBell.Cfg:9: problem: the bulletin base holds %, \" or a "
                                   "control "
                                   "byte, which the command interpreter would change in the "
                                   "converter's command line, so a run refuses to start it; " +
                                   afterHistory +
                                   " before the converter runs; fix: a base without %, \" or "
                                   "control "
                                   "bytes"}},
        // Where a backslash separates directories, the base names one.
        FaultCase{
            "BaseWithABackslash",
            "MossBell.Cfg",
            configurationWith(9, "misc\\NEWS"),
            {backslashSeparates()
                 ? "MossBell.Cfg:9: problem: the bulletin's directory misc does not exist; " +
                       afterHistory +
                       " and writes no bulletin (or correct the base); fix: mkdir "
                       "\"\\board\\misc\""
                 : "MossBell.Cfg:9: problem: the bulletin base holds \"\\\", which the board's "
                   "compiler takes as part of a file name pattern; " +
                       compilerMisses}},
        FaultCase{
            "DotInTheLastPartOfTheBase",
            "MossBell.Cfg",
            configurationWith(9, "misc.d/CALLERS.V2"),
            {"MossBell.Cfg:9: problem: the last part of the bulletin base, CALLERS.V2, holds a "
             "dot, which the board's compiler takes for the start of the file ending; it "
             "writes a file without the .bbs ending that the board does not find, while the "
             "run still ends with \"Done.\" and status 0; fix: a last part without a dot, "
             "such as CALLERSV2"},
            directory("misc.d")},
        // The exclusion list.
        FaultCase{
            "EmptyExclusionList",
            "DONOT.INC",
            std::string(),
            {"DONOT.INC:1: problem: holds no line; every run for a caller with a name ends with "
             "\"No Do Not Include File found.\"; fix: write one name per line (an empty "
             "line will do)"}},
        FaultCase{
            "LineFeedExclusionList",
            "DONOT.INC",
            std::string("SYSOP\r\nGUEST\nGHOST\n"),
            {"DONOT.INC:2: problem: ends in LF alone; the run reads CR LF line ends only, so it "
             "takes the lines for one name and excludes nobody; " +
             lineEndFix("DONOT.INC")}},
        FaultCase{
            "Utf8ExcludedName",
            "DONOT.INC",
            std::string("SYSOP\r\nJos\xC3\xA9\r\n"),
            {"DONOT.INC:2: problem: the name \"Jos\xC3\xA9\" is typed in UTF-8, but the board's "
             "records are code page 437, so it never matches a caller (on the board it "
             "reads \"Jos\xE2\x94\x9C\xE2\x8C\x90\"); fix: give it again with "
             "mossbell-install --force --exclude on a UTF-8 terminal, which converts it"}},
        FaultCase{"ExclusionListWithAByteOrderMark",
                  "DONOT.INC",
                  std::string("\xEF\xBB\xBFSYSOP\r\nGUEST\r\n"),
                  {"DONOT.INC:1: problem: the file begins with a UTF-8 byte-order mark (EF BB BF), "
                   "which the run takes as part of the first name, \"SYSOP\", so that name never "
                   "matches a caller (on the board it reads \"\xE2\x88\xA9\xE2\x95\x97\xE2"
                   "\x94\x90SYSOP\"); " +
                   byteOrderMarkFix("DONOT.INC")}},
        FaultCase{"ExcludedNameWithTrailingSpaces",
                  "DONOT.INC",
                  std::string("SYSOP  \r\n   \r\nGUEST\r\n"),
                  {"DONOT.INC:1: note: the name \"SYSOP  \" ends in 2 spaces; names are "
                   "compared exactly, so it excludes only a caller whose record has them too; "
                   "fix: remove them unless the board's records hold them"}},
        FaultCase{"LongLineInExclusionList",
                  "DONOT.INC",
                  "SYSOP\r\n" + std::string(40000, 'L') + "\r\n",
                  {"DONOT.INC:2: problem: the line is " + lineTooLong + ", or cannot be read; " +
                   exclusionEnd + "; fix: shorten or remove the line"}},
        FaultCase{"ZerosPastTheRawBoundInExclusionList",
                  "DONOT.INC",
                  "SYSOP\r\n" + std::string(maxRawLineBytes + 1, '\0') + "\r\n",
                  {"DONOT.INC:2: problem: the line is " + lineTooLong + ", or cannot be read; " +
                   exclusionEnd + "; fix: shorten or remove the line"}},
        // The history.
        FaultCase{"ShortHistory",
                  "MOSSBELL.DAT",
                  std::string("A\r\nB\r\n"),
                  {"MOSSBELL.DAT:3: problem: the file ends there, after 2 of the fifteen lines; " +
                   historyEnd + "; " + fresh}},
        FaultCase{
            "FourteenLineHistory",
            "MOSSBELL.DAT",
            fifteenLines.substr(0, fifteenLines.rfind("1:00\r\n")),
            {"MOSSBELL.DAT:15: problem: the file ends there, after 14 of the fifteen lines; " +
             historyEnd + "; " + fresh}},
        FaultCase{"FifteenLineHistory", "MOSSBELL.DAT", fifteenLines, {}},
        FaultCase{
            "EndOfTextCutsTheHistory",
            "MOSSBELL.DAT",
            "A\r\nB\r\nC\r\n\x1a" + fifteenLines,
            {"MOSSBELL.DAT:4: problem: a byte 26 ends what a run reads, after 3 of the fifteen "
             "lines; " +
             historyEnd + "; " + fresh}},
        FaultCase{"LongLineInHistory",
                  "MOSSBELL.DAT",
                  "A\r\n" + std::string(40000, 'L') + "\r\n" + fifteenLines,
                  {"MOSSBELL.DAT:2: problem: the line is " + lineTooLong + "; " + historyEnd +
                   "; " + fresh}},
        FaultCase{"ZerosPastTheRawBoundInHistory",
                  "MOSSBELL.DAT",
                  "A\r\n" + std::string(maxRawLineBytes + 1, '\0') + fifteenLines,
                  {"MOSSBELL.DAT:2: problem: the line is " + lineTooLong + "; " + historyEnd +
                   "; " + fresh}},
        FaultCase{
            "LineFeedHistory",
            "MOSSBELL.DAT",
            std::string("A\nB\nC\n"),
            {"MOSSBELL.DAT:1: problem: ends in LF alone; the run reads CR LF line ends only, so "
             "it finds 1 of the fifteen lines and ends with \"No Data File Found.\"; giving each "
             "line CR LF keeps its callers; " +
             lineEndFix("MOSSBELL.DAT")}},
        FaultCase{
            "HistoryWithFieldLineFeed",
            "MOSSBELL.DAT",
            "A\n\r\n" + freshHistoryBytes(),
            {"MOSSBELL.DAT:1: problem: ends in LF alone; the run reads CR LF line ends only, so "
             "it finds 1 of the fifteen lines and ends with \"No Data File Found.\"; giving each "
             "line CR LF keeps its callers; " +
             lineEndFix("MOSSBELL.DAT")}},
        // What the run takes in its stride is a note.
        FaultCase{"HistoryWithAByteOrderMark",
                  "MOSSBELL.DAT",
                  "\xEF\xBB\xBF" + fifteenLines,
                  {"MOSSBELL.DAT:1: note: the file begins with a UTF-8 byte-order mark (EF BB BF), "
                   "which the run takes as part of the newest caller's name: the bulletin shows "
                   "\"\xE2\x88\xA9\xE2\x95\x97\xE2\x94\x90" +
                   fifteenLines.substr(0, fifteenLines.find('\r')) +
                   "\" until five more callers have called; " + byteOrderMarkFix("MOSSBELL.DAT")}},
        FaultCase{"HistoryWithBarCodes",
                  "MOSSBELL.DAT",
                  "Al|ce\r\n|12-22-26\r\n|32|x\r\n" + std::string(26, 'N') + "|ab\r\n" +
                      freshHistoryBytes().substr(8),
                  {"MOSSBELL.DAT:1: note: the stored name \"Al|ce\" " + barCodes +
                       "\"Al\", 3 columns shorter, and the frame's right edge on that line moves "
                       "left as much; fix: none needed; the entry leaves the bulletin after at "
                       "most five more calls",
                   "MOSSBELL.DAT:2: note: the stored middle text \"|12-22-26\" " + barCodes +
                       "\"-22-26\", 3 columns shorter, and the frame's right edge on that line "
                       "moves left as much; fix: none needed; the entry leaves the bulletin after "
                       "at most five more calls"}},
        FaultCase{"HistoryWithZeroBytes",
                  "MOSSBELL.DAT",
                  "A\r\nB" + std::string("\0\0\r\n", 4) + freshHistoryBytes().substr(4),
                  {"MOSSBELL.DAT:2: note: holds a zero byte or a line end alone inside a "
                   "field; the run still reads fifteen lines, drops zero bytes and stores the rest "
                   "as spaces in the next history; fix: none needed"}},
        FaultCase{"HistoryWithEarlyEndOfText",
                  "MOSSBELL.DAT",
                  freshHistoryBytes() + "\x1a"
                                        "junk",
                  {"MOSSBELL.DAT:16: note: a byte 26 before the end; the run reads only what "
                   "stands before it and the next history leaves the rest out; fix: none "
                   "needed"}}),
    support::CaseName());

// A caller record path that names one of the run's own files.
struct OwnFileCase {
  // Printed by PrintTo when the case fails.
  std::string name;
  std::string recordPath;
  std::string finding;  // the file named
  friend void PrintTo(const OwnFileCase& c, std::ostream* out) { *out << c.name; }
};

// Kept apart from the fault table because these cases differ only in the path and the file named;
// the rest of the expected sentence is the same for all of them.
class BoardCheckOwnFile : public BoardCheck, public ::testing::WithParamInterface<OwnFileCase> {};

// Expects a single finding even though the path often leads to a perfectly good file. The fault
// lies in the choice of path, so the finding belongs to the configuration's line and not to the
// file it names.
TEST_P(BoardCheckOwnFile, NamesTheFile) {
  // Only the record path departs from the defaults, so no other configuration line can add a
  // finding.
  BoardChoices choices;
  choices.callerRecord = GetParam().recordPath;
  // Replaces the configuration that SetUp wrote; the exclusion list and the history stay as they
  // were.
  writeFile("MossBell.Cfg", configurationBytes(choices));
  EXPECT_EQ(findings(),
            std::vector<std::string>{
                "MossBell.Cfg:8: problem: the caller record path names mossbell's own file " +
                GetParam().finding +
                "; every run takes that file for the caller's record; fix: write the path of the "
                "record the board writes after each call"});
}

// SetUp writes the first three of these files but neither MOSSBELL.NEW nor MOSSBELL.LCK, so those
// two rows ask for a match by name when there is no file to compare. A new file that a run keeps
// for itself should get a row here.
INSTANTIATE_TEST_SUITE_P(
    Files, BoardCheckOwnFile,
    ::testing::Values(OwnFileCase{"Configuration", "MossBell.Cfg", "MossBell.Cfg"},
                      OwnFileCase{"ExclusionList", "DONOT.INC", "DONOT.INC"},
                      OwnFileCase{"History", "MOSSBELL.DAT", "MOSSBELL.DAT"},
                      OwnFileCase{"NewHistory", "MOSSBELL.NEW", "MOSSBELL.NEW"},
                      OwnFileCase{"Lock", "MOSSBELL.LCK", "MOSSBELL.LCK"}),
    support::CaseName());

TEST_F(BoardCheck, MissingProgramsOnPath) {
  processes_.onPath.clear();
  EXPECT_EQ(findings(), support::missingProgramNotes);
}

// Two causes on one board, each named once: the whole output.
TEST_F(BoardCheck, NamesEachOfTwoCausesOnce) {
  // First cause, in a board file. It must come first in the output, because files are judged
  // before the programs a run starts.
  std::filesystem::remove("DONOT.INC");
  // Second cause, outside the board, which is why its finding is headed mossbell-install and not a
  // file name. The path is made up so that it exists on no system the tests run on.
  processes_.interpreterPath = "/nowhere/sh";
  // Where COMSPEC names the interpreter, a run takes one that is missing.
  if (!platform::systemConventions().posixShell) processes_.setting = processes_.interpreterPath;
  // The two findings have nothing to do with each other, so neither may hide the other, and
  // neither may appear twice. The interpreter's text and fix differ by system: a POSIX system's
  // shell is to be reinstalled, while on the other side COMSPEC is to be set.
  EXPECT_EQ(findings(),
            (std::vector<std::string>{
                "DONOT.INC: problem: DONOT.INC is missing; " + exclusionEnd +
                    "; fix: create it with " + installer,
                "mossbell-install: problem: the command interpreter /nowhere/sh " +
                    forShell("does not exist, so " + afterHistory +
                                 " when it cannot start the converter; fix: reinstall the "
                                 "system's shell",
                             "(COMSPEC names it) does not exist, so " + afterHistory +
                                 " when it cannot start the converter (set it in the after-call "
                                 "event's batch file); fix: set "
                                 "\"COMSPEC=%SystemRoot%\\System32\\cmd.exe\"")}));
}

// Counterpart of the HistoryWithEarlyEndOfText row: there "junk" follows the byte 26 and would be
// lost, which earns a note. Here nothing follows it, so nothing is lost and the check stays
// silent.
TEST_F(BoardCheck, HistoryEndingInEndOfTextIsFine) {
  // The byte goes behind the last CR LF, after all fifteen lines have been read. Placed earlier it
  // would cut the history short, which is a problem and not a note.
  writeFile("MOSSBELL.DAT", freshHistoryBytes() + "\x1a");
  EXPECT_EQ(findings(), std::vector<std::string>{});
}

// An item's line is where the reader takes it: a title after the sixth
// colour on the same line is on that line.
TEST_F(BoardCheck, NamesTheLineTheTitleIsReadFrom) {
  writeFile("MossBell.Cfg", "1,2,3,4,5,6 " + std::string(55, 'a') + "bcdef\r\nr\r\nb\r\n");
  EXPECT_EQ(findings(),
            std::vector<std::string>{
                "MossBell.Cfg:1: note: the title is 60 bytes; the box shows its first "
                "55, so it is cut after \"" +
                std::string(55, 'a') + "\", without \"bcdef\"; fix: shorten it to 55 bytes"});
}

// Each board file is opened and closed once; a close the system refuses
// names that file, as a run fails on it.
TEST_F(BoardCheck, ARefusedCloseNamesItsFile) {
  // Written in sorted order for the comparison at the end. Capitals sort before small letters, so
  // MOSSBELL.DAT stands before MossBell.Cfg.
  const std::vector<std::string> names = {"DONOT.INC", "MOSSBELL.DAT", "MossBell.Cfg"};
  std::vector<std::string> named;
  // One round for each of the three files, refusing the first, second and third close in turn.
  for (int nth = 1; nth <= 3; ++nth) {
    // Made anew in each round, so that the count of closes and the log start from nothing; with a
    // shared one the second round would also see the opens of the first.
    support::FaultyFileSystem files;
    // The test does not say which file the nth close belongs to. It only requires, after the loop,
    // that the three rounds together name all three files.
    files.failOn("close", nth, platform::ErrorKind::deviceError);
    // Calls checkBoard directly because findings() uses files_, and because the tests below need
    // the finding's separate parts and not its joined line.
    std::vector<Finding> found =
        checkBoard(files, *inspection_, processes_, *accounts_, {"/board"});
    // Stops the test when there is no finding, since front() on an empty vector is undefined. One
    // finding also means that a failed close hides whatever would follow from not having that
    // file's contents.
    ASSERT_EQ(found.size(), 1u) << nth;
    named.push_back(found.front().where);
    // The place and the start of the text must name the same file, so a close failure reported
    // under the wrong name is caught. The word in brackets is the error text that comes with the
    // planted failure.
    EXPECT_TRUE(found.front().text.starts_with(found.front().where + " cannot be read (injected)"))
        << found.front().text;
    for (const std::string& name : names) {
      // Holds for all three files in every round, not just for the one whose close failed: the
      // check neither opens a file again after the failure nor gives up on the others. The log
      // entry must match "open " and the name exactly.
      EXPECT_EQ(std::count(files.log().begin(), files.log().end(), "open " + name), 1) << name;
    }
  }
  // The order in which files are closed is left free, so the names are sorted before they are
  // compared. Equality then shows that each file was named exactly once over the three rounds.
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, names);
}

}  // namespace
}  // namespace mossbell::install
