/*
 * Feeds argument lists to parseOptions() and reads back what it made of them; no board directory
 * or terminal is needed. Accepted lines are compared field by field after an ASSERT that a value
 * is held, since OrProblem gives its value only then. Refused lines form a table that one
 * parameterised test runs, comparing the whole Problem. The last test looks at usageText() alone
 * and fixes the wording and layout of the item lines.
 */
#include "install/options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/board_test.h"

namespace mossbell::install {
namespace {

// Each item gets a different value, so a flag that filled its neighbour's slot would show. Both
// spellings are used, the value as the next argument ("--frame-colour", "1") and after an equals
// sign ("--title-colour=2"). --check is left out because it cannot be combined with items, --force
// or --reset-history.
TEST(Options, EveryItemHasAFlag) {
  OrProblem<InstallOptions> o = parseOptions({"--dir",
                                              "board",
                                              "--frame-colour",
                                              "1",
                                              "--title-colour=2",
                                              "--heading-colour",
                                              "3",
                                              "--name-colour",
                                              "4",
                                              "--middle-colour",
                                              "5",
                                              "--right-colour",
                                              "6",
                                              "--title",
                                              "T",
                                              "--caller-record",
                                              "rec",
                                              "--bulletin-base",
                                              "base",
                                              "--exclude",
                                              "A",
                                              "--exclude=B",
                                              "--force",
                                              "--reset-history"});
  ASSERT_TRUE(o) << o.problem().text;
  EXPECT_EQ(o->directory, "board");
  // The slots run frame, title, heading, name, middle, right, so the values 1 to 6 must come out
  // in that order.
  EXPECT_EQ(o->given.colours, (std::array<std::optional<int>, 6>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(o->given.title, "T");
  EXPECT_EQ(o->given.callerRecord, "rec");
  EXPECT_EQ(o->given.bulletinBase, "base");
  // A repeated --exclude adds a name instead of replacing the one before, in either spelling.
  EXPECT_EQ(o->given.excluded, (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(o->force && o->resetHistory && o->given.any());
}

// Each --account adds one account for --check to judge the board for.
TEST(Options, AccountsGoWithCheck) {
  // An account is kept as text even when it is all digits, so "1001" stays a string beside
  // "nobody".
  OrProblem<InstallOptions> o = parseOptions({"--check", "--account", "nobody", "--account=1001"});
  ASSERT_TRUE(o) << o.problem().text;
  EXPECT_TRUE(o->check);
  EXPECT_EQ(o->accounts, (std::vector<std::string>{"nobody", "1001"}));
}

// --help and --version are answered whatever else is given.
TEST(Options, HelpGoesWithAnything) {
  // Without -h this pair is refused, as the CheckAndPreview case below shows; asking for help
  // lifts that rule.
  OrProblem<InstallOptions> o = parseOptions({"--check", "--preview", "-h"});
  ASSERT_TRUE(o) << o.problem().text;
  EXPECT_TRUE(o->help);
}

// The directory says where to work and is not part of GivenItems, so any() stays false. That is
// what lets --dir stand beside --check, while --title there is refused.
TEST(Options, DirectoryAloneIsNoItem) {
  OrProblem<InstallOptions> o = parseOptions({"--dir", "x", "--check"});
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->given.any());
  EXPECT_TRUE(o->check);
}

// Only the items given are set, so every other keeps the board's value.
TEST(Options, ItemsNotGivenStayUnset) {
  // The empty string after --exclude is a value of its own, not a missing one, so it must be taken
  // rather than answered with "needs a value".
  OrProblem<InstallOptions> o = parseOptions({"--middle-colour", "3", "--exclude", "", "--batch"});
  ASSERT_TRUE(o) << o.problem().text;
  // Only slot 4, the middle column, is set; the other five hold nothing rather than 0, which is
  // itself a valid colour.
  EXPECT_EQ(o->given.colours,
            (std::array<std::optional<int>, 6>{std::nullopt, std::nullopt, std::nullopt,
                                               std::nullopt, 3, std::nullopt}));
  EXPECT_FALSE(o->given.title || o->given.callerRecord || o->given.bulletinBase);
  // One empty name is not the same as no --exclude at all, which would leave the optional unset.
  EXPECT_EQ(o->given.excluded, std::vector<std::string>{""});
  // The colour alone makes this true: an excluded name counts in any() but not in
  // anyConfigurationItem().
  EXPECT_TRUE(o->given.anyConfigurationItem());
  EXPECT_TRUE(o->batch);
}

// One refused command line and the text it must give. PrintTo makes GoogleTest show a failing case
// by its name instead of dumping its bytes.
struct BadCase {
  std::string name;
  std::vector<std::string> args;
  std::string error;
  friend void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }
};

class BadOptionsTest : public ::testing::TestWithParam<BadCase> {};

// Bad usage is a problem of the installer's own: no file applies.
TEST_P(BadOptionsTest, SaysWhatIsWrong) {
  OrProblem<InstallOptions> o = parseOptions(GetParam().args);
  // problem() may be read only when no value is held, so the test has to stop here if the line was
  // accepted.
  ASSERT_FALSE(o);
  // Problem's equality covers level, place and text, so a right message with a file name or a
  // note's level would still fail.
  EXPECT_EQ(o.problem(), problemOf(GetParam().error));
}

// The conflict cases put --check or --preview first in some rows and last in others, so a conflict
// must be found whichever comes first. "--name-colour=" gives an empty value, refused as no
// number, while a bare "--title" at the end has no value at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadOptionsTest,
    ::testing::Values(
        BadCase{"UnknownOption", {"--bogus"}, "unknown option \"--bogus\" (see --help)"},
        BadCase{"MissingValue", {"--title"}, "--title needs a value"},
        BadCase{"ColourNotANumber",
                {"--frame-colour", "blue"},
                "--frame-colour needs a whole number, not \"blue\""},
        BadCase{"EmptyColour", {"--name-colour="}, "--name-colour needs a whole number, not \"\""},
        BadCase{"Argument", {"extra"}, "unknown option \"extra\" (see --help)"},
        BadCase{"CheckAndPreview",
                {"--check", "--preview"},
                "--check and --preview cannot be used together"},
        BadCase{"CheckWithAnItem",
                {"--title", "T", "--check"},
                "--check only reads the board: it takes no board item, --force or"
                " --reset-history"},
        BadCase{"PreviewWithForce",
                {"--preview", "--force"},
                "--preview only reads the board: it takes no board item, --force or"
                " --reset-history"},
        BadCase{"AccountWithoutCheck",
                {"--account", "nobody", "--batch"},
                "--account goes with --check only"},
        BadCase{"AccountWithoutName", {"--check", "--account"}, "--account needs a value"},
        BadCase{"CheckWithResetHistory",
                {"--reset-history", "--check"},
                "--check only reads the board: it takes no board item, --force or"
                " --reset-history"}),
    support::CaseName());

// The items' lines of --help come from the one table of items: the option
// and its value in a column of 24, the help, and a colour's default.
TEST(Options, HelpGivesEachItemItsLine) {
  // Each line is two spaces, then option and value padded to 24, then the help: "--dir DIR" is 9
  // characters and takes 15 spaces. A continued line is indented by the full 26. The text stops in
  // the middle of the --exclude help, so what follows it is not fixed here.
  const std::string items =
      "  --dir DIR               the board directory (default: the current one)\n"
      "  --frame-colour N        colour of the box frame, 0-15 (default 9)\n"
      "  --title-colour N        colour of the title (default 15)\n"
      "  --heading-colour N      colour of the heading (default 14)\n"
      "  --name-colour N         colour of the caller names (default 11)\n"
      "  --middle-colour N       colour of the middle column (default 10)\n"
      "  --right-colour N        colour of the right column (default 12)\n"
      "  --title TEXT            the bulletin's title, at most 55 bytes\n"
      "  --caller-record PATH    the board's record of its latest caller\n"
      "  --bulletin-base PATH    path and base name of the bulletin (BASE.ans,\n"
      "                          BASE.mec), at most 111 characters\n"
      "  --exclude NAME          a name never to show;";
  // The lines must appear together and in this order, but text before and after them may change
  // freely.
  EXPECT_NE(usageText().find(items), std::string::npos) << usageText();
}

}  // namespace
}  // namespace mossbell::install
