/*
 * Holds wrapped() to a table of inputs and the exact text expected back, line breaks and indents
 * included. One parameterised test compares the two strings, so a new rule needs just a new row.
 * Several rows sit right at the limit of 79 columns, where a count off by one would show.
 */
#include "install/line_width.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace mossbell::install {
namespace {

struct WrapCase {
  std::string name;
  std::string text;
  std::string wrapped;
  // GoogleTest finds this by argument-dependent lookup and prints the case name on a failure, in
  // place of a dump of the object's bytes.
  friend void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.name; }
};

class Wrapped : public ::testing::TestWithParam<WrapCase> {};

TEST_P(Wrapped, BreaksLongLinesAtSpaces) {
  // The indent is left out, so the expected texts carry the default of two spaces on their
  // continued lines.
  EXPECT_EQ(wrapped(GetParam().text), GetParam().wrapped);
}

const std::string word9 = "abcdefgh ";  // nine columns with its space

// In BrokenAtTheLastSpaceThatFits the text up to the second space takes 70 + 1 + 9 = 80 columns,
// one too many, so the cut falls at the first space. In ThreeLines eight words take 8 * 9 - 1 = 71
// columns and a ninth would make 80; the indent brings the second line to 73.
INSTANTIATE_TEST_SUITE_P(
    Cases, Wrapped,
    ::testing::Values(
        WrapCase{"ShortLineKept", "note: fine", "note: fine"},
        WrapCase{"ExactlyFitsKept", std::string(79, 'x'), std::string(79, 'x')},
        WrapCase{"BrokenAtTheLastSpaceThatFits", std::string(70, 'a') + " bbbbbbbbb cc",
                 std::string(70, 'a') + "\n  bbbbbbbbb cc"},
        WrapCase{"SpacesAtTheBreakDropped", std::string(79, 'a') + "   b",
                 std::string(79, 'a') + "\n  b"},
        WrapCase{"LongWordKeptWhole", std::string(100, 'a') + " b",
                 std::string(100, 'a') + "\n  b"},
        WrapCase{"ThreeLines",
                 word9 + word9 + word9 + word9 + word9 + word9 + word9 + word9 + word9 + word9 +
                     word9 + word9 + word9 + word9 + word9 + word9 + word9 + "end",
                 "abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh\n"
                 "  abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh\n"
                 "  abcdefgh end"},
        WrapCase{"EachLineOnItsOwn", "short\n" + std::string(78, 'a') + " bb\nend",
                 "short\n" + std::string(78, 'a') + "\n  bb\nend"},
        // A fix that does not fit goes on a line of its own, whole, so that
        // its command is pasted in one piece.
        WrapCase{"FixOnALineOfItsOwnAndWhole",
                 "refused: the directory is missing; fix: mkdir -p '/srv/a board with a long "
                 "name/and a deeper directory/misc'",
                 "refused: the directory is missing;\n  fix: mkdir -p '/srv/a board with a long "
                 "name/and a deeper directory/misc'"},
        WrapCase{"FixThatFitsStaysOnItsLine", "refused: missing; fix: mkdir misc",
                 "refused: missing; fix: mkdir misc"},
        // Two-byte UTF-8 characters take one column each.
        WrapCase{"Utf8CountsCharacters",
                 std::string(39, 'a') + " " +
                     [] {
                       std::string e;
                       // Adds two bytes but one column: the line has 39 + 1 + 39 = 79 columns and
                       // just fits, while its 118 bytes would not.
                       for (int i = 0; i < 39; ++i) e += "\xC3\xA9";
                       return e;
                     }(),
                 std::string(39, 'a') + " " +
                     [] {
                       std::string e;
                       for (int i = 0; i < 39; ++i) e += "\xC3\xA9";
                       return e;
                     }()}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mossbell::install
