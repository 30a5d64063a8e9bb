#include "inputs/exclusion_list.h"

#include <gtest/gtest.h>

#include "core/stage_failure.h"
#include "support/board_dir.h"
#include "support/fake_platform.h"

namespace mossbell {
namespace {

using support::BoardDir;
using support::writeFile;

struct ListCase {
  std::string name;
  std::string list;
  std::string caller;
  bool listed;
};

class ExclusionListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ExclusionListTest, AnswersWholeLineMatches) {
  BoardDir dir;
  writeFile("DONOT.INC", GetParam().list);
  support::FaultyFileSystem files;
  EXPECT_EQ(isExcluded(files, GetParam().caller), GetParam().listed);
  EXPECT_EQ(files.openFiles(), 0u);
}

const std::string john = "JOHN DOE";

INSTANTIATE_TEST_SUITE_P(
    Lists, ExclusionListTest,
    ::testing::Values(ListCase{"Listed", "SYSOP\r\nJOHN DOE\r\n", john, true},
                      ListCase{"NotListed", "SYSOP\r\nJANE ROE\r\n", john, false},
                      ListCase{"CaseMatters", "John Doe\r\n", john, false},
                      ListCase{"TrailingSpaceInList", "JOHN DOE \r\n", john, false},
                      ListCase{"TrailingSpaceInBoth", "JOHN DOE \r\n", "JOHN DOE ", true},
                      ListCase{"LastLineWithoutEnd", "SYSOP\r\nJOHN DOE", john, true},
                      ListCase{"BeforeEndOfText", "JOHN DOE\r\n\x1amore\r\n", john, true},
                      ListCase{"AfterEndOfText", "SYSOP\r\n\x1aJOHN DOE\r\n", john, false},
                      ListCase{"LineFeedEndsAreOneLine", "SYSOP\nJOHN DOE\n", john, false},
                      ListCase{"NameAloneWithoutEnd", "JOHN DOE", john, true},
                      ListCase{"ZeroByteDropped", std::string("JOHN\0 DOE\r\n", 11), john, true},
                      ListCase{"OneEmptyLine", "\r\n", john, false},
                      ListCase{"FirstAndTenthLine",
                               "JOHN DOE\r\na\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\nJOHN DOE\r\n",
                               john, true}),
    [](const auto& info) { return info.param.name; });

TEST(ExclusionList, MissingEmptyAndOverlongFail) {
  BoardDir dir;
  support::FaultyFileSystem files;
  EXPECT_THROW(isExcluded(files, john), StageFailure);
  writeFile("DONOT.INC", "");
  EXPECT_THROW(isExcluded(files, john), StageFailure);
  writeFile("DONOT.INC",
            "\x1a"
            "JOHN DOE\r\n");
  EXPECT_THROW(isExcluded(files, john), StageFailure);
  writeFile("DONOT.INC", "JOHN DOE\r\n" + std::string(40000, 'x') + "\r\n");
  EXPECT_THROW(isExcluded(files, john), StageFailure);
  EXPECT_EQ(files.openFiles(), 0u);
}

}  // namespace
}  // namespace mossbell
