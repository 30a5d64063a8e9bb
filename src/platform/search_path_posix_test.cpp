// The POSIX process runner's search of PATH (what --check and the installer
// take for the converter and the compiler a run's shell would start): the
// entries in order, an empty entry for the current directory as the shell
// takes it, only executable regular files, and without PATH the system's
// own two directories, never the current one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/board_dir.h"
#include "support/board_test.h"

namespace mossbell::platform {
namespace {

// PATH as a test sets it (nothing: unset), put back as it was afterwards.
class PathVariable {
 public:
  explicit PathVariable(const std::optional<std::string>& value) {
    const char* old = std::getenv("PATH");
    if (old != nullptr) saved_ = old;
    if (value) {
      ::setenv("PATH", value->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }
  ~PathVariable() {
    if (saved_) {
      ::setenv("PATH", saved_->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }
  PathVariable(const PathVariable&) = delete;
  PathVariable& operator=(const PathVariable&) = delete;

 private:
  std::optional<std::string> saved_;
};

// What is planted under a name in the board directory.
enum class Planted { program, plainFile, directory };

struct Plant {
  std::string path;
  Planted what = Planted::program;
};

// "@" in a PATH or an expected answer stands for the board directory.
struct SearchCase {
  std::string name;
  std::optional<std::string> path;  // nothing: PATH unset
  std::vector<Plant> planted;
  std::optional<std::string> found;
  friend void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }
};

std::string placed(std::string text, const std::string& board) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, board);
  return text;
}

void plant(const Plant& p) {
  std::size_t slash = p.path.rfind('/');
  if (slash != std::string::npos) ::mkdir(p.path.substr(0, slash).c_str(), 0755);
  if (p.what == Planted::directory) {
    ASSERT_EQ(::mkdir(p.path.c_str(), 0755), 0);
    return;
  }
  support::writeFile(p.path, "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(::chmod(p.path.c_str(), p.what == Planted::program ? 0755 : 0644), 0);
}

class SearchPath : public support::BoardCaseTest<SearchCase> {};

TEST_P(SearchPath, FindsWhatTheShellWouldStart) {
  const SearchCase& c = GetParam();
  for (const Plant& p : c.planted) plant(p);
  std::string board = support::currentDirectory();
  std::optional<std::string> path;
  if (c.path) path = placed(*c.path, board);
  PathVariable variable(path);
  std::unique_ptr<ProcessRunner> runner = makeProcessRunner();
  std::optional<std::string> expected;
  if (c.found) expected = placed(*c.found, board);
  EXPECT_EQ(runner->findOnPath("mbprog"), expected);
  EXPECT_EQ(runner->searchPath(), path);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, SearchPath,
    ::testing::Values(
        SearchCase{"FirstEntryWins",
                   "@/a:@/b",
                   {{"a/mbprog", Planted::program}, {"b/mbprog", Planted::program}},
                   "@/a/mbprog"},
        // The shell takes an empty entry, wherever it is, for the current directory.
        SearchCase{"EmptyFirstEntry", ":@/a", {{"mbprog", Planted::program}}, "./mbprog"},
        SearchCase{"EmptyMiddleEntry", "@/a::@/b", {{"mbprog", Planted::program}}, "./mbprog"},
        SearchCase{"EmptyLastEntry", "@/a:", {{"mbprog", Planted::program}}, "./mbprog"},
        SearchCase{"EmptyPath", "", {{"mbprog", Planted::program}}, "./mbprog"},
        SearchCase{"NoEmptyEntry", "@/a", {{"mbprog", Planted::program}}, std::nullopt},
        SearchCase{"RelativeEntry", "a", {{"a/mbprog", Planted::program}}, "a/mbprog"},
        SearchCase{"FileThatIsNotExecutableIsPassedOver",
                   "@/a:@/b",
                   {{"a/mbprog", Planted::plainFile}, {"b/mbprog", Planted::program}},
                   "@/b/mbprog"},
        SearchCase{"OnlyAFileThatIsNotExecutable",
                   "@/a",
                   {{"a/mbprog", Planted::plainFile}},
                   std::nullopt},
        SearchCase{"DirectoryOfTheNameIsPassedOver",
                   "@/a:@/b",
                   {{"a/mbprog", Planted::directory}, {"b/mbprog", Planted::program}},
                   "@/b/mbprog"},
        SearchCase{
            "OnlyADirectoryOfTheName", "@/a", {{"a/mbprog", Planted::directory}}, std::nullopt},
        // Without PATH the search is the system's own directories, and the
        // current directory is not one of them.
        SearchCase{"UnsetPathLeavesOutTheCurrentDirectory",
                   std::nullopt,
                   {{"mbprog", Planted::program}},
                   std::nullopt}),
    support::CaseName());

// Without PATH, /usr/bin and then /bin are searched.
TEST(SearchPathUnset, SearchesUsrBinThenBin) {
  PathVariable variable(std::nullopt);
  std::unique_ptr<ProcessRunner> runner = makeProcessRunner();
  std::string expected = ::access("/usr/bin/sh", X_OK) == 0 ? "/usr/bin/sh" : "/bin/sh";
  EXPECT_EQ(runner->findOnPath("sh"), expected);
  EXPECT_EQ(runner->searchPath(), std::nullopt);
}

}  // namespace
}  // namespace mossbell::platform
