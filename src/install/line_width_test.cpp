#include "install/line_width.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/board_test.h"

namespace mossbell::install {
namespace {

using support::TextCase;

class Wrapped : public ::testing::TestWithParam<TextCase> {};

TEST_P(Wrapped, BreaksLongLinesAtSpaces) {
  EXPECT_EQ(wrapped(GetParam().text), GetParam().expected);
}

const std::string word9 = "abcdefgh ";  // nine columns with its space

INSTANTIATE_TEST_SUITE_P(
    Cases, Wrapped,
    ::testing::Values(
        TextCase{"ShortLineKept", "note: fine", "note: fine"},
        TextCase{"ExactlyFitsKept", std::string(79, 'x'), std::string(79, 'x')},
        TextCase{"BrokenAtTheLastSpaceThatFits", std::string(70, 'a') + " bbbbbbbbb cc",
                 std::string(70, 'a') + "\n  bbbbbbbbb cc"},
        TextCase{"SpacesAtTheBreakDropped", std::string(79, 'a') + "   b",
                 std::string(79, 'a') + "\n  b"},
        TextCase{"LongWordKeptWhole", std::string(100, 'a') + " b",
                 std::string(100, 'a') + "\n  b"},
        TextCase{"ThreeLines",
                 word9 + word9 + word9 + word9 + word9 + word9 + word9 + word9 + word9 + word9 +
                     word9 + word9 + word9 + word9 + word9 + word9 + word9 + "end",
                 "abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh\n"
                 "  abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh\n"
                 "  abcdefgh end"},
        TextCase{"EachLineOnItsOwn", "short\n" + std::string(78, 'a') + " bb\nend",
                 "short\n" + std::string(78, 'a') + "\n  bb\nend"},
        // A fix that does not fit goes on a line of its own, whole, so that
        // its command is pasted in one piece.
        TextCase{"FixOnALineOfItsOwnAndWhole",
                 "refused: the directory is missing; fix: mkdir -p '/srv/a board with a long "
                 "name/and a deeper directory/misc'",
                 "refused: the directory is missing;\n  fix: mkdir -p '/srv/a board with a long "
                 "name/and a deeper directory/misc'"},
        TextCase{"FixThatFitsStaysOnItsLine", "refused: missing; fix: mkdir misc",
                 "refused: missing; fix: mkdir misc"},
        // Two-byte UTF-8 characters take one column each.
        TextCase{"Utf8CountsCharacters",
                 std::string(39, 'a') + " " +
                     [] {
                       std::string e;
                       for (int i = 0; i < 39; ++i) e += "\xC3\xA9";
                       return e;
                     }(),
                 std::string(39, 'a') + " " +
                     [] {
                       std::string e;
                       for (int i = 0; i < 39; ++i) e += "\xC3\xA9";
                       return e;
                     }()}),
    support::CaseName());

}  // namespace
}  // namespace mossbell::install
