#include "core/path_parts.h"

#include <gtest/gtest.h>

namespace mossbell {
namespace {

const platform::SystemConventions& posix = platform::posixConventions;
const platform::SystemConventions& windows = platform::windowsConventions;

struct PathCase {
  const char* path;
  bool onWindows;
  std::optional<std::string> directory;
  std::string last;
};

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
  for (const char* path : {"100%", "%PATH%", "a\"b", "a\nb", "a\tb"}) {
    EXPECT_FALSE(platform::interpreterTakesLiterally(path, windows)) << path;
    EXPECT_TRUE(platform::interpreterTakesLiterally(path, posix)) << path;
  }
}

}  // namespace
}  // namespace mossbell
