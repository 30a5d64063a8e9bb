/*
 * Tests isExcluded on lists placed as DONOT.INC: first the answers for lists that can be read,
 * then the lists that must end in a StageFailure. Both tests expect no file left open, so the list
 * has to be released whether the call returns or throws.
 */
#include "inputs/exclusion_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "core/stage_failure.h"
#include "support/board_dir.h"
#include "support/board_test.h"

namespace mossbell {
namespace {

using support::FileCase;
using support::writeFile;

struct ListCase {
  std::string name;
  std::string list;
  std::string caller;
  bool listed;
  friend void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }
};

using ExclusionListTest = support::BoardCaseTest<ListCase>;

TEST_P(ExclusionListTest, AnswersWholeLineMatches) {
  writeFile("DONOT.INC", GetParam().list);
  EXPECT_EQ(isExcluded(files_, GetParam().caller), GetParam().listed);
  EXPECT_EQ(files_.openFiles(), 0u);
}

const std::string john = "JOHN DOE";

// A 10 alone ends no line, so "SYSOP\nJOHN DOE\n" is one long line that matches neither name. The
// zero byte is dropped before comparing; its string is given the length 11 because a plain literal
// would stop at that byte. A name after the byte 1a is past the end of the data and does not
// count.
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
    support::CaseName());

using BadExclusionListTest = support::BoardCaseTest<FileCase>;

TEST_P(BadExclusionListTest, FailsAndReleasesTheFile) {
  support::placeFile("DONOT.INC", GetParam());
  EXPECT_THROW(isExcluded(files_, john), StageFailure);
  EXPECT_EQ(files_.openFiles(), 0u);
}

// A list that starts with 1a has no data and fails like an empty one, whereas a single empty line
// is a readable list without the name. The overlong line stands after a match to show that reading
// goes on to the end even once the name was found.
INSTANTIATE_TEST_SUITE_P(Lists, BadExclusionListTest,
                         ::testing::Values(FileCase{"Missing", std::nullopt}, FileCase{"Empty", ""},
                                           FileCase{"EndOfTextFirst",
                                                    "\x1a"
                                                    "JOHN DOE\r\n"},
                                           FileCase{
                                               "OverlongLineAfterTheName",
                                               "JOHN DOE\r\n" + std::string(40000, 'x') + "\r\n"}),
                         support::CaseName());

}  // namespace
}  // namespace mossbell
