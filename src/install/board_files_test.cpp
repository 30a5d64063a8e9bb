/*
 * Pins down which board values are refused, in which words, and the exact bytes written for the
 * values that are kept. Two tables of cases drive the parameterized tests: one passes whole
 * BoardChoices through problemsWith, the other follows single paths through pathAsOpened and
 * problemWithDroppedEnds. The plain tests call the narrower checks, mostly with the Windows or
 * POSIX conventions passed in, so both systems' answers are tested on either one. Where a check
 * takes this system's conventions instead, the expected result is worked out from
 * platform::systemConventions() at run time. The message texts are compared whole, so a change of
 * wording in the installer has to be made here too.
 */
#include "install/board_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/board_test.h"

namespace mossbell::install {
namespace {

// One row of the table: `problems` holds the expected texts in the order problemsWith returns
// them, and an empty list means the choices are accepted.
struct ChoiceCase {
  std::string name;
  BoardChoices choices;
  std::vector<std::string> problems;
  // GoogleTest finds this by argument-dependent lookup and shows a failing row by its name;
  // without it the object would be dumped as raw bytes.
  friend void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }
};

// The text of a value's problem; empty when the value is fine.
std::string textOf(const std::optional<Problem>& problem) {
  // Turning the optional into a string lets a failed comparison show the whole message. It relies
  // on a real problem never having an empty text, which would pass here as no problem.
  return problem ? problem->text : "";
}

// Starts from the defaults, which the Defaults row shows to be accepted, so a row's expected
// problems come from its own change alone.
BoardChoices with(std::function<void(BoardChoices&)> change) {
  BoardChoices c;
  change(c);
  return c;
}

class ProblemsTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ProblemsTest, RefusesWhatWouldMakeARunFailOrMisbehave) {
  std::vector<std::string> texts;
  // The returned vector is a temporary that the range-for keeps alive until the loop ends.
  for (const Problem& problem : problemsWith(GetParam().choices)) {
    EXPECT_EQ(problem.where, "");  // a value's problem names no file
    EXPECT_EQ(problem.level, Problem::Level::problem);
    texts.push_back(problem.text);
  }
  // Comparing the whole list catches a second problem reported for the same value as well as a
  // missing one.
  EXPECT_EQ(texts, GetParam().problems);
}

// Limits come in pairs, the last accepted value and the first refused one: a title of 55 bytes
// passes and one of 56 does not, a base of 111 passes and one of 112 does not. Byte 26 is also
// below 32, yet TitleWithEndOfText expects the line end text alone, so that check must win over
// the control byte one. The code page 437 row holds bytes from 128 up, which are negative where
// char is signed; a plain signed comparison with 32 would wrongly refuse them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProblemsTest,
    ::testing::Values(
        ChoiceCase{"Defaults", BoardChoices{}, {}},
        ChoiceCase{"Colour16",
                   with([](BoardChoices& c) { c.colours[0] = 16; }),
                   {"the frame colour 16 is not a colour number from 0 to 15"}},
        ChoiceCase{"ColourMinus1",
                   with([](BoardChoices& c) { c.colours[5] = -1; }),
                   {"the right colour -1 is not a colour number from 0 to 15"}},
        ChoiceCase{"EmptyRecordPath",
                   with([](BoardChoices& c) { c.callerRecord = ""; }),
                   {"the caller record path is empty"}},
        ChoiceCase{"EmptyBase",
                   with([](BoardChoices& c) { c.bulletinBase = ""; }),
                   {"the bulletin base is empty"}},
        ChoiceCase{
            "Base111", with([](BoardChoices& c) { c.bulletinBase = std::string(111, 'b'); }), {}},
        ChoiceCase{
            "Base112",
            with([](BoardChoices& c) { c.bulletinBase = std::string(112, 'b'); }),
            {"the bulletin base is 112 characters; at most 111 fit the converter's command line"}},
        ChoiceCase{"Title55", with([](BoardChoices& c) { c.title = std::string(55, 't'); }), {}},
        // The longest line a run reads back, and one byte more.
        ChoiceCase{
            "Name32766", with([](BoardChoices& c) { c.excluded = {std::string(32766, 'n')}; }), {}},
        ChoiceCase{"Name32767",
                   with([](BoardChoices& c) { c.excluded = {std::string(32767, 'n')}; }),
                   {"an excluded name is 32767 bytes; mossbell reads lines of at most 32766"}},
        ChoiceCase{"RecordPath32767",
                   with([](BoardChoices& c) { c.callerRecord = std::string(32767, 'r'); }),
                   {"the caller record path is 32767 bytes; mossbell reads lines of at most "
                    "32766"}},
        ChoiceCase{"Title56",
                   with([](BoardChoices& c) { c.title = std::string(56, 't'); }),
                   {"the title is 56 bytes; the box shows at most 55"}},
        ChoiceCase{"NameWithLineEnd",
                   with([](BoardChoices& c) { c.excluded = {"A\r\nB"}; }),
                   {"the excluded name \"A\r\nB\" holds a line end or byte 26"}},
        ChoiceCase{"PathWithLineFeed",
                   with([](BoardChoices& c) { c.callerRecord = "a\nb"; }),
                   {"the caller record path holds a line end or byte 26"}},
        ChoiceCase{"TitleWithEndOfText",
                   with([](BoardChoices& c) { c.title = "a\x1a"; }),
                   {"the title holds a line end or byte 26"}},
        // Control bytes that callers' terminals obey: an escape sequence,
        // a bell, the first and last control bytes, and 127.
        ChoiceCase{"TitleWithAnEscape",
                   with([](BoardChoices& c) { c.title = "My \x1b[5mBoard"; }),
                   {"the title holds the control byte 27, which callers' terminals would take "
                    "as a command"}},
        ChoiceCase{"TitleWithABell",
                   with([](BoardChoices& c) { c.title = "Board\x07"; }),
                   {"the title holds the control byte 7, which callers' terminals would take as "
                    "a command"}},
        ChoiceCase{"TitleWithByte1",
                   with([](BoardChoices& c) { c.title = "\x01"; }),
                   {"the title holds the control byte 1, which callers' terminals would take as "
                    "a command"}},
        ChoiceCase{"TitleWithByte31",
                   with([](BoardChoices& c) { c.title = "a\x1f"; }),
                   {"the title holds the control byte 31, which callers' terminals would take as "
                    "a command"}},
        ChoiceCase{"TitleWithByte127",
                   with([](BoardChoices& c) { c.title = "a\x7f"; }),
                   {"the title holds the control byte 127, which callers' terminals would take "
                    "as a command"}},
        ChoiceCase{"TitleWithCodePage437Letters",
                   with([](BoardChoices& c) { c.title = "Caf\x82 \x80\xff ~ "; }),
                   {}},
        ChoiceCase{"BaseBeginningWithADash",
                   with([](BoardChoices& c) { c.bulletinBase = "-news"; }),
                   {"the bulletin base begins with -, which the board's programs could take for "
                    "an option"}},
        ChoiceCase{"BaseWithADashInside",
                   with([](BoardChoices& c) { c.bulletinBase = "misc/-news"; }),
                   {}}),
    support::CaseName());

// A base the command interpreter would change is refused where paths reach
// it in quotes (Windows), and taken where they reach it as an argument.
TEST(BoardFiles, BaseTheInterpreterWouldChangeIsRefusedWhereItWould) {
  const platform::SystemConventions& posix = platform::posixConventions;
  const platform::SystemConventions& windows = platform::windowsConventions;
  // Spelled out here instead of using baseTheInterpreterWouldChange, so an accidental edit of that
  // constant fails this test.
  const std::string refused =
      "the bulletin base holds %, \" or a control byte, which the command interpreter would "
      "change in the converter's command line, so a run refuses to start it";
  // The last base is "tab", a tab (byte 9) and "here", which stands for the control bytes; the
  // others hold one or two percent signs or a pair of quotes.
  for (const char* base : {"NEWS%", "%TEMP%\\NEWS", "say\"hi\"", "tab\there"}) {
    EXPECT_EQ(textOf(problemWithBaseOn(base, windows)), refused) << base;
    EXPECT_EQ(textOf(problemWithBaseOn(base, posix)), "") << base;
  }
  // Spaces, & and parentheses keep their plain meaning inside quotes, so they are no reason to
  // refuse a base.
  EXPECT_EQ(textOf(problemWithBaseOn("C:\\BBS\\my news & (more)", windows)), "");
  // The run's own check and the installer's agree, on this system.
  for (const char* base : {"NEWS%", "NEWS"}) {
    // Both answers follow this system's conventions, so the test asks for agreement and not for a
    // fixed result: by the Windows conventions NEWS% is refused and not taken literally, by the
    // POSIX ones it is accepted and taken. This works because neither base has another reason to
    // be refused.
    bool taken = platform::interpreterTakesLiterally(base, platform::systemConventions());
    EXPECT_EQ(!problemWithBase(base).has_value(), taken) << base;
  }
}

// Where file names such as NUL name devices, a base that names one is
// refused: the bulletin would go to the device. Elsewhere it is a file name.
TEST(BoardFiles, ABaseNamingADeviceIsRefusedWhereNamesDo) {
  // Covers a bare name, lower case, a name after either kind of slash, one with an ending, and one
  // with a trailing space, which gets the device text and not the one about dropped ends.
  for (const char* base : {"NUL", "con", "C:\\BBS\\COM1", "bbs/LPT9.news", "PRN "}) {
    EXPECT_EQ(textOf(problemWithBaseOn(base, platform::windowsConventions)), baseNamesADevice)
        << base;
    EXPECT_EQ(textOf(problemWithBaseOn(base, platform::posixConventions)), "") << base;
  }
  // NULLS only begins with a device name; the whole name before a . or : has to match.
  EXPECT_EQ(textOf(problemWithBaseOn("C:\\BBS\\NULLS", platform::windowsConventions)), "");
}

// Where device names and streams exist, a caller record path or base that
// names a device (cut at "." or ":", a superscript digit counting) or a
// stream is refused, each item with its own words; on POSIX each is a file.
TEST(BoardFiles, DevicesAndStreamsAreRefusedWhereTheyExist) {
  const platform::SystemConventions& windows = platform::windowsConventions;
  const std::string recordDevice = "the caller record path " + std::string(namesADeviceWords);
  const std::string recordStream = "the caller record path " + std::string(namesAStreamWords);
  // A stream gets the shared words behind the item's name, while a device has a text of its own
  // for the base, baseNamesADevice.
  const std::string baseStream = "the bulletin base " + std::string(namesAStreamWords);
  // Both expected texts are for the Windows conventions; the POSIX ones need no field, since there
  // no row is refused.
  struct Case {
    const char* path;
    std::string asRecord;
    std::string asBase;
  };
  // COM1:x fits both rules, and the device text must win over the stream one. The superscript
  // digits appear as UTF-8 (C2 B9, C2 B3) and as the single byte B2. In C:USER.BBS the colon
  // belongs to the drive, so it names no stream, and COM10 has one digit too many for a device.
  for (const Case& c : {
           Case{"CON:", recordDevice, baseNamesADevice},
           Case{"NUL:", recordDevice, baseNamesADevice},
           Case{"COM1:x", recordDevice, baseNamesADevice},
           Case{"COM\xC2\xB9", recordDevice, baseNamesADevice},
           Case{"C:\\BBS\\LPT\xB2", recordDevice, baseNamesADevice},
           Case{"com\xC2\xB3.bbs", recordDevice, baseNamesADevice},
           Case{"NUL", recordDevice, baseNamesADevice},
           Case{"CALLERS:evil", recordStream, baseStream},
           Case{"C:\\BBS\\USER.BBS:x", recordStream, baseStream},
           Case{"C:USER.BBS", "", ""},
           Case{"COM10", "", ""},
       }) {
    EXPECT_EQ(textOf(problemWithPathOn("caller record path", c.path, windows)), c.asRecord)
        << c.path;
    EXPECT_EQ(textOf(problemWithBaseOn(c.path, windows)), c.asBase) << c.path;
    EXPECT_EQ(textOf(problemWithPathOn("caller record path", c.path, platform::posixConventions)),
              "")
        << c.path;
    EXPECT_EQ(textOf(problemWithBaseOn(c.path, platform::posixConventions)), "") << c.path;
  }
}

// A caller record or base leading into a device namespace or to a pipe is
// refused where the system has them; the message names the item.
TEST(BoardFiles, APathIntoAnotherNamespaceIsRefusedOnThisSystem) {
  bool namespaces = platform::systemConventions().deviceNames;
  // The third path uses forward slashes, so either kind must be recognised as leading to a pipe.
  for (const char* path : {"\\\\.\\pipe\\mb", "\\\\?\\C:\\USER.BBS", "//host/pipe/x"}) {
    std::string problem = textOf(problemWithPath("caller record path", path));
    EXPECT_EQ(problem, namespaces ? "the caller record path " + std::string(leadsElsewhere) : "")
        << path;
  }
  // An ordinary network share also begins with two backslashes, but its second part is not "pipe",
  // so it is accepted on both systems.
  EXPECT_EQ(textOf(problemWithPath("caller record path", "\\\\host\\share\\USER.BBS")), "");
}

TEST(BoardFiles, BytesAreCrLfLinesInTheReadersLayout) {
  BoardChoices c;
  c.title = "My Board";
  c.callerRecord = "C:/BBS/USER.BBS";
  c.bulletinBase = "NEWS";
  // The six numbers are the untouched default colours, frame first and right last; the three texts
  // follow, nine lines in all. The reader goes by position, so a changed order would give values
  // to the wrong items.
  EXPECT_EQ(configurationBytes(c),
            "9\r\n15\r\n14\r\n11\r\n10\r\n12\r\nMy Board\r\nC:/BBS/USER.BBS\r\nNEWS\r\n");
  // The space that ends "Guest " must survive: names are written byte for byte, not trimmed.
  EXPECT_EQ(exclusionBytes({"SYSOP", "Guest "}), "SYSOP\r\nGuest \r\n");
  EXPECT_EQ(exclusionBytes({}), "\r\n");
  // Five empty callers of three lines each: name, middle and right text.
  EXPECT_EQ(freshHistoryBytes(),
            "\r\n\r\n\r\n"
            "\r\n\r\n\r\n"
            "\r\n\r\n\r\n"
            "\r\n\r\n\r\n"
            "\r\n\r\n\r\n");
}

// A configured path whose parts end in dots or spaces, which Windows drops
// when it opens the path: each is what Windows opens instead.
struct DroppedEndsCase {
  std::string name;
  std::string path;
  std::optional<std::string> opened;  // nothing: opened as written
  friend void PrintTo(const DroppedEndsCase& c, std::ostream* out) { *out << c.name; }
};

class DroppedEnds : public ::testing::TestWithParam<DroppedEndsCase> {};

TEST_P(DroppedEnds, NameWhatWindowsOpensInstead) {
  const DroppedEndsCase& c = GetParam();
  EXPECT_EQ(pathAsOpened(c.path, platform::windowsConventions), c.opened);
  // The POSIX conventions drop nothing, so even the rows with an `opened` path give nothing here.
  EXPECT_EQ(pathAsOpened(c.path, platform::posixConventions), std::nullopt);
  // The expected message is built from the same row, so the path it quotes as opened must be the
  // one pathAsOpened gives.
  EXPECT_EQ(
      textOf(problemWithDroppedEnds("caller record path", c.path, platform::windowsConventions)),
      c.opened ? "the caller record path ends a part of \"" + c.path +
                     "\" in a space or dot, which Windows drops, so a run opens \"" + *c.opened +
                     "\" instead"
               : "");
}

// Dots and spaces go in any mix, so "CALLER.BBS. . " loses four characters, and directories are
// trimmed like the last part while the slashes stay as written. The parts . and .. consist of dots
// alone and must be kept, or the path would lead to another directory.
INSTANTIATE_TEST_SUITE_P(
    Cases, DroppedEnds,
    ::testing::Values(
        DroppedEndsCase{"Plain", "C:\\BBS\\CALLER.BBS", std::nullopt},
        DroppedEndsCase{"EndingInASpace", "CALLER.BBS ", "CALLER.BBS"},
        DroppedEndsCase{"EndingInDotsAndSpaces", "CALLER.BBS. . ", "CALLER.BBS"},
        DroppedEndsCase{"DirectoryEndingInADot", "misc.\\CALLER.BBS", "misc\\CALLER.BBS"},
        DroppedEndsCase{"DirectoryEndingInASpaceBeforeASlash", "C:/my bbs /LAST", "C:/my bbs/LAST"},
        DroppedEndsCase{"CurrentAndParentKept", "..\\.\\CALLER.BBS", std::nullopt},
        DroppedEndsCase{"DotInsideKept", "a.b\\c d\\NEWS.ans", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// The installer refuses a path this system would open as another.
TEST(BoardFiles, APathThisSystemOpensAsAnotherIsRefused) {
  BoardChoices choices;
  choices.callerRecord = "USER.BBS ";
  // The base is judged with its ending added: misc./NEWS is reported as misc./NEWS.ans, opened as
  // misc/NEWS.ans.
  choices.bulletinBase = "misc./NEWS";
  // Stays empty where the system keeps trailing dots and spaces; problemsWith must then accept
  // both values.
  std::vector<std::string> expected;
  if (platform::systemConventions().dropsTrailingDotsAndSpaces) {
    expected = {
        "the caller record path ends a part of \"USER.BBS \" in a space or dot, which "
        "Windows drops, so a run opens \"USER.BBS\" instead",
        "the bulletin base ends a part of \"misc./NEWS.ans\" in a space or dot, which "
        "Windows drops, so a run opens \"misc/NEWS.ans\" instead"};
  }
  std::vector<std::string> texts;
  // The caller record's problem has to come before the base's, since the lists are compared in
  // order.
  for (const Problem& problem : problemsWith(choices)) texts.push_back(problem.text);
  EXPECT_EQ(texts, expected);
}

}  // namespace
}  // namespace mossbell::install
