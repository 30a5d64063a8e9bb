/*
 * Checks the conversion of typed text and the note on trailing spaces, each through a table of
 * cases run by one parameterized test. A conversion case expects either bytes or a problem, and a
 * note case expects either a note or none. Expected problems and notes are built with problemOf
 * and noteOf, so whole Problem values are compared and not just their text.
 */
#include "install/typed_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "support/board_test.h"

namespace mossbell::install {
namespace {

struct TypedCase {
  std::string name;
  std::string typed;
  bool utf8;
  std::optional<std::string> bytes;  // nothing: refused
  std::string problem;               // the refusal's text
  friend void PrintTo(const TypedCase& c, std::ostream* out) { *out << c.name; }
};

class BoardBytesTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(BoardBytesTest, PutsTypedTextInCodePage437OnlyWhenTheLocaleIsUtf8) {
  const TypedCase& c = GetParam();
  OrProblem<std::string> bytes = boardBytesOf(c.typed, c.utf8, "the title");
  if (c.bytes) {
    // An assertion and not an expectation, because the next line reads the value, which is there
    // only on success.
    ASSERT_TRUE(bytes) << bytes.problem().text;
    EXPECT_EQ(*bytes, *c.bytes);
  } else {
    ASSERT_FALSE(bytes) << *bytes;
    EXPECT_EQ(bytes.problem(), problemOf(c.problem));
  }
}

// Literals are split before "and" because a hex escape takes every hex digit that follows, and the
// "a" would become part of it. In "Caf\xE9" the last byte opens a three-byte UTF-8 character that
// never comes, so the text is refused as not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoardBytesTest,
    ::testing::Values(
        TypedCase{"AccentsConverted",
                  "Caf\xC3\xA9 \xC3\x91"
                  "and\xC3\xBA BBS",
                  true,
                  "Caf\x82 \xA5"
                  "and\xA3 BBS",
                  ""},
        TypedCase{"BoxAndGreekConverted", "\xE2\x95\x94\xCE\xB1", true, "\xC9\xE0", ""},
        TypedCase{"AsciiAsItIs", "Night Owl BBS", true, "Night Owl BBS", ""},
        TypedCase{"OtherLocaleTakesBytes", "Caf\xC3\xA9 \xE2\x82\xAC", false,
                  "Caf\xC3\xA9 \xE2\x82\xAC", ""},
        TypedCase{"EuroSignRefused", "Price \xE2\x82\xAC", true, std::nullopt,
                  "the title holds \"\xE2\x82\xAC\" (U+20AC), a character code page 437 has no "
                  "glyph for, so the bulletin cannot show it"},
        TypedCase{"NotUtf8Refused", "Caf\xE9", true, std::nullopt,
                  "the title is not UTF-8 text, although the locale says typed text is"}),
    support::CaseName());

struct NoteCase {
  std::string name;
  std::string excluded;
  bool utf8;
  std::string note;  // empty: no note
  friend void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.name; }
};

class ExcludedNameNoteTest : public ::testing::TestWithParam<NoteCase> {};

TEST_P(ExcludedNameNoteTest, NotesTrailingSpacesOnly) {
  const NoteCase& c = GetParam();
  // Stays empty for a case without a note, so the one comparison checks both whether a note is
  // given and what it says.
  std::optional<Problem> expected;
  if (!c.note.empty()) expected = noteOf(c.note);
  EXPECT_EQ(noteOnExcludedName(c.excluded, c.utf8), expected);
}

// Only spaces at the end count, so "John Doe" gets no note. In the case with two spaces the last
// other character is at index 5 of 8 bytes, which gives 8 - 5 - 1 = 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExcludedNameNoteTest,
    ::testing::Values(
        NoteCase{"NoSpaces", "SYSOP", true, ""}, NoteCase{"InnerSpaceOnly", "John Doe", true, ""},
        NoteCase{"Empty", "", true, ""},
        NoteCase{"OneSpace", "Bob ", false,
                 "the excluded name \"Bob \" ends in 1 space; names are compared exactly, so it "
                 "excludes only a caller whose record has them too"},
        NoteCase{"TwoSpacesShownAsGlyphs", "J\x81rgen  ", true,
                 "the excluded name \"J\xC3\xBCrgen  \" ends in 2 spaces; names are compared "
                 "exactly, so it excludes only a caller whose record has them too"},
        NoteCase{"OnlySpaces", "   ", false,
                 "the excluded name \"   \" ends in 3 spaces; names are compared exactly, so it "
                 "excludes only a caller whose record has them too"}),
    support::CaseName());

}  // namespace
}  // namespace mossbell::install
