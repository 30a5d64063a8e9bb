/*
 * Table-driven checks of the path rules, each run against an explicit set of system conventions,
 * so the Windows and the POSIX answers are both tried in one run whatever the machine. The first
 * suite splits a path into its directory and last part; the later tests ask yes-or-no questions
 * about a path: whether the command interpreter leaves it unchanged, whether it leaves the files,
 * lies on a share, names a device or names a stream. Most tables hold near misses beside the
 * matches, so a rule made too wide fails as surely as one made too narrow.
 */
#include "core/path_parts.h"

#include <gtest/gtest.h>

namespace mossbell {
namespace {

const platform::SystemConventions& posix = platform::posixConventions;
const platform::SystemConventions& windows = platform::windowsConventions;

// One path with the split expected under one system's rules. The same path may appear once for
// each system, as "NEWS" does.
struct PathCase {
  const char* path;
  bool onWindows;
  // Nothing means that the path names no directory at all. A root keeps its separator ("/NEWS"
  // gives "/", "D:\NEWS" gives "D:\"), because "D:" alone would mean the drive's current
  // directory; elsewhere the separator is dropped, so "/srv/bbs/NEWS" gives "/srv/bbs".
  std::optional<std::string> directory;
  std::string last;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PathCase. The system is printed too, since the path alone does not identify a case.
void PrintTo(const PathCase& c, std::ostream* out) {
  *out << c.path << (c.onWindows ? " (Windows)" : " (POSIX)");
}

class PathParts : public testing::TestWithParam<PathCase> {};

TEST_P(PathParts, SplitsAtTheLastSeparatorOrDrive) {
  const PathCase& c = GetParam();
  const platform::SystemConventions& system = c.onWindows ? windows : posix;
  EXPECT_EQ(directoryOf(c.path, system), c.directory);
  EXPECT_EQ(lastPartOf(c.path, system), c.last);
}

// No name generator is given, so the cases are numbered by position and a row put in the middle
// renames those after it. In "1:NEWS" a digit is no drive letter, so the colon splits nothing and
// the whole text is the last part.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathParts,
    testing::Values(PathCase{"NEWS", false, std::nullopt, "NEWS"},
                    PathCase{"bbs/NEWS", false, "bbs", "NEWS"},
                    PathCase{"/NEWS", false, "/", "NEWS"},
                    PathCase{"/srv/bbs/NEWS", false, "/srv/bbs", "NEWS"},
                    // On POSIX a backslash and a colon are parts of a name.
                    PathCase{"C:\\BBS\\NEWS", false, std::nullopt, "C:\\BBS\\NEWS"},
                    PathCase{"NEWS", true, std::nullopt, "NEWS"},
                    PathCase{"D:\\BBS\\NEWS", true, "D:\\BBS", "NEWS"},
                    PathCase{"D:\\NEWS", true, "D:\\", "NEWS"},
                    PathCase{"D:NEWS", true, "D:", "NEWS"}, PathCase{"\\NEWS", true, "\\", "NEWS"},
                    PathCase{"bbs/files\\NEWS", true, "bbs/files", "NEWS"},
                    PathCase{"\\\\server\\share\\NEWS", true, "\\\\server\\share", "NEWS"},
                    PathCase{"1:NEWS", true, std::nullopt, "1:NEWS"}));

TEST(InterpreterTakesLiterally, RefusesWhatTheInterpreterWouldChange) {
  for (const char* path : {"NEWS", "my news & more | (x) ^y", "C:\\BBS\\NEWS.ans"}) {
    EXPECT_TRUE(platform::interpreterTakesLiterally(path, windows)) << path;
  }
  // A single "%" is enough to be refused: "100%" names no variable, yet is treated like "%PATH%".
  for (const char* path : {"100%", "%PATH%", "a\"b", "a\nb", "a\tb"}) {
    EXPECT_FALSE(platform::interpreterTakesLiterally(path, windows)) << path;
    // The same texts pass under POSIX, which shows that the refusal comes from the conventions and
    // not from the text alone.
    EXPECT_TRUE(platform::interpreterTakesLiterally(path, posix)) << path;
  }
}

// Where device namespaces, pipes and device names exist, which paths leave
// the files, which are on a share, and which bases name a device; on POSIX
// every one of them is an ordinary path.
TEST(SystemPaths, NamespacesSharesAndDevices) {
  struct Case {
    const char* path;
    // Either slash counts, even mixed, as in "/\host/MailSlot/x". On a host, "pipe" and "mailslot"
    // match in any case but only as a whole component, so "\\host\pipes\x" is a plain share.
    bool elsewhere;  // reachesAnotherNamespace
    bool share;      // onAShare
    // Judged on the last part only, after any drive, cut at the first "." or ":" and without
    // trailing spaces: "bbs/LPT9 .x" comes down to "LPT9". COM and LPT need exactly one digit
    // other than 0, so "COM0" and "COM10" are ordinary names, and so is "CON\NEWS", whose last
    // part is "NEWS".
    bool device;     // namesADevice
  };
  for (const Case& c : {
           Case{"\\\\.\\pipe\\mb", true, false, false},
           Case{"//./pipe/mb", true, false, false},
           Case{"\\\\?\\GLOBALROOT\\Device\\x", true, false, false},
           Case{"\\\\.\\C:", true, false, false},
           Case{"\\\\.\\PhysicalDrive0", true, false, false},
           Case{"\\\\.", true, false, false},
           Case{"\\??\\C:\\x", true, false, false},
           Case{"\\\\host\\pipe\\mb", true, false, false},
           Case{"\\\\host\\PIPE", true, false, false},
           Case{"/\\host/MailSlot/x", true, false, false},
           Case{"\\\\host\\share\\USER.BBS", false, true, false},
           Case{"\\\\host\\pipes\\x", false, true, false},
           Case{"C:\\BBS\\pipe\\x", false, false, false},
           Case{".\\x", false, false, false},
           Case{"\\BBS\\NEWS", false, false, false},
           Case{"NUL", false, false, true},
           Case{"nul.txt", false, false, true},
           Case{"C:\\BBS\\Com1", false, false, true},
           Case{"bbs/LPT9 .x", false, false, true},
           Case{"C:CON", false, false, true},
           Case{"PRN", false, false, true},
           Case{"aux", false, false, true},
           Case{"COM0", false, false, false},
           Case{"COM10", false, false, false},
           Case{"NULL", false, false, false},
           Case{"CON\\NEWS", false, false, false},
           // Cut at ":" as well as ".": a device with a stream or a colon after it.
           Case{"CON:", false, false, true},
           Case{"nul:", false, false, true},
           Case{"C:\\BBS\\COM1:x", false, false, true},
           Case{"PRN :x.txt", false, false, true},
           Case{"C:AUX:", false, false, true},
           Case{"CONX:", false, false, false},
           // Superscript one, two and three count as digits, in UTF-8 and as
           // the single bytes of the ANSI code page.
           Case{"COM\xC2\xB9", false, false, true},
           Case{"bbs\\lpt\xC2\xB2.news", false, false, true},
           Case{"COM\xC2\xB3:x", false, false, true},
           Case{"COM\xB9", false, false, true},
           Case{"LPT\xB2 .x", false, false, true},
           Case{"lpt\xB3", false, false, true},
           Case{"COM\xC2\xB4", false, false, false},
           Case{"COM\xB4", false, false, false},
           Case{"COM\xC2", false, false, false},
           Case{"COM\xC2\xB9\xC2\xB9", false, false, false},
           Case{"CON\xC2\xB9", false, false, false},
       }) {
    // All three questions are put to each row, so a row also proves that the other two rules stay
    // silent: "\\host\pipe\mb" must not count as a share as well.
    EXPECT_EQ(platform::reachesAnotherNamespace(c.path, windows), c.elsewhere) << c.path;
    EXPECT_EQ(platform::onAShare(c.path, windows), c.share) << c.path;
    EXPECT_EQ(platform::namesADevice(c.path, windows), c.device) << c.path;
    EXPECT_FALSE(platform::reachesAnotherNamespace(c.path, posix)) << c.path;
    EXPECT_FALSE(platform::onAShare(c.path, posix)) << c.path;
    EXPECT_FALSE(platform::namesADevice(c.path, posix)) << c.path;
  }
}

// Where files have named streams, a ":" after the drive names one; a drive
// letter's own ":" does not. On POSIX ":" is an ordinary byte.
TEST(SystemPaths, StreamsAfterTheDrive) {
  struct Case {
    const char* path;
    // Only a single letter and ":" at the very start are set aside as the drive. "C:USER.BBS:x"
    // leaves "USER.BBS:x", which still has a colon; "1:x" has no drive to set aside. A colon in a
    // directory part counts, and so does one with nothing after it.
    bool stream;
  };
  for (const Case& c : {
           Case{"CALLERS:evil", true},
           Case{"CALLERS:evil.ans", true},
           Case{"C:\\BBS\\USER.BBS:x", true},
           Case{"C:USER.BBS:x", true},
           Case{"bbs/CALLERS:", true},
           Case{":x", true},
           Case{"1:x", true},
           Case{"dir:x\\USER.BBS", true},
           Case{"\\\\host\\share\\USER.BBS:x", true},
           Case{"C:\\BBS\\USER.BBS", false},
           Case{"C:USER.BBS", false},
           Case{"z:/bbs/CALLERS", false},
           Case{"C:", false},
           Case{"USER.BBS", false},
       }) {
    EXPECT_EQ(platform::namesAStream(c.path, windows), c.stream) << c.path;
    EXPECT_FALSE(platform::namesAStream(c.path, posix)) << c.path;
  }
}

}  // namespace
}  // namespace mossbell
