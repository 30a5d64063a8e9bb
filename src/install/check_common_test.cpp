/*
 * Pins the exact text of the paths and repair commands that `Findings` words for an operator to
 * paste into a shell. A table of cases sends a board directory and a path through `pasted`, and
 * one further test does the same for the installer, line-end and byte-order-mark commands. Each
 * `Findings` is given its conventions outright, so the POSIX and the Windows wording are both
 * compared on whichever system the tests run. Only strings are compared: no command is run and no
 * board directory has to exist.
 */
#include "install/check_common.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace mossbell::install::check {
namespace {

using platform::posixConventions;
using platform::windowsConventions;

// A path as the fixes paste it, for a board directory with a space and a
// quote in its name.
struct PastedCase {
  std::string name;
  platform::SystemConventions system;
  std::string board;
  std::string path;
  std::string pasted;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
  // message instead of the struct's raw bytes.
  friend void PrintTo(const PastedCase& c, std::ostream* out) { *out << c.name; }
};

class PastedPath : public ::testing::TestWithParam<PastedCase> {};

TEST_P(PastedPath, IsFullAndQuotedForTheShell) {
  const PastedCase& c = GetParam();
  EXPECT_EQ(Findings(c.board, c.system).pasted(c.path), c.pasted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PastedPath,
    ::testing::Values(
        PastedCase{"PosixBoardFile", posixConventions, "/srv/My B'BS", "MOSSBELL.DAT",
                   "'/srv/My B'\\''BS/MOSSBELL.DAT'"},
        PastedCase{"PosixBoardItself", posixConventions, "/srv/My B'BS", ".", "'/srv/My B'\\''BS'"},
        PastedCase{"PosixFullPathKept", posixConventions, "/srv/bbs", "/var/bbs/USER.BBS",
                   "'/var/bbs/USER.BBS'"},
        PastedCase{"PosixRootBoard", posixConventions, "/", "DONOT.INC", "'/DONOT.INC'"},
        PastedCase{"WindowsBoardFile", windowsConventions, "D:\\My BBS", "MOSSBELL.DAT",
                   "\"D:\\My BBS\\MOSSBELL.DAT\""},
        PastedCase{"WindowsBoardItself", windowsConventions, "D:\\My BBS", ".", "\"D:\\My BBS\""},
        PastedCase{"WindowsDriveRoot", windowsConventions, "D:\\", "DONOT.INC",
                   "\"D:\\DONOT.INC\""},
        PastedCase{"WindowsRelativeWithSlash", windowsConventions, "D:\\My BBS", "misc/NEWS",
                   "\"D:\\My BBS\\misc/NEWS\""},
        PastedCase{"WindowsDrivePathKept", windowsConventions, "D:\\My BBS", "C:\\BBS\\USER.BBS",
                   "\"C:\\BBS\\USER.BBS\""},
        PastedCase{"WindowsSharePathKept", windowsConventions, "D:\\My BBS",
                   "\\\\server\\bbs\\USER.BBS", "\"\\\\server\\bbs\\USER.BBS\""}),
    [](const auto& info) { return info.param.name; });

// The installer and the line-end and byte-order-mark fixes name the board
// by its full path, quoted for each shell.
TEST(FixCommands, NameTheBoardByItsFullQuotedPath) {
  Findings posix("/srv/My B'BS", posixConventions);
  EXPECT_EQ(posix.installer(), "mossbell-install --dir '/srv/My B'\\''BS'");
  EXPECT_EQ(posix.lineEndFix("DONOT.INC"),
            "fix: sed -i 's/\\r*$/\\r/' '/srv/My B'\\''BS/DONOT.INC'");
  EXPECT_EQ(posix.byteOrderMarkFix("DONOT.INC"),
            "fix: sed -i '1s/^\\xEF\\xBB\\xBF//' '/srv/My B'\\''BS/DONOT.INC'");
  // The apostrophe stays single inside cmd's double quotes but is doubled to Al''s inside
  // PowerShell's single-quoted strings.
  Findings windows("D:\\Al's BBS", windowsConventions);
  EXPECT_EQ(windows.installer(), "mossbell-install --dir \"D:\\Al's BBS\"");
  EXPECT_EQ(windows.lineEndFix("DONOT.INC"),
            "fix: powershell -NoProfile -Command \"$e=[Text.Encoding]::GetEncoding(28591); "
            "$t=[IO.File]::ReadAllText('D:\\Al''s BBS\\DONOT.INC',$e) -replace "
            "'\\r*\\n',([char]13+[char]10); [IO.File]::WriteAllText('D:\\Al''s BBS\\DONOT.INC',"
            "$t,$e)\"");
  EXPECT_EQ(windows.byteOrderMarkFix("DONOT.INC"),
            "fix: powershell -NoProfile -Command \"$b=[IO.File]::ReadAllBytes('D:\\Al''s "
            "BBS\\DONOT.INC'); [IO.File]::WriteAllBytes('D:\\Al''s BBS\\DONOT.INC',"
            "$b[3..($b.Length-1)])\"");
}

}  // namespace
}  // namespace mossbell::install::check
