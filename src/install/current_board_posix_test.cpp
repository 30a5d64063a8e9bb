// The board read from sparse files of the real file system: each board file
// with a tail of 1 GiB that is a hole but for a CR LF ending every MiB, or
// a hole and nothing else, reads for the installer, --check and --preview
// as a small file with the same lines and zero bytes does, and its holes
// are not read.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/board_facts.h"
#include "install/board_check.h"
#include "install/current_board.h"
#include "install/preview.h"
#include "support/board_test.h"
#include "support/sparse_file.h"

namespace mossbell::install {
namespace {

using support::gibibyte;
using support::mebibyte;
using support::writeFile;

constexpr std::int64_t islands = gibibyte / mebibyte;

// What the three uses make of the board.
struct Answers {
  std::vector<std::string> findings;  // --check's, as printed
  bool configurationRead = false;     // the installer's defaults
  bool exclusionRead = false;
  std::vector<Text> excluded;
  std::string preview;  // what --preview draws, or its refusal

  bool operator==(const Answers&) const = default;
  friend void PrintTo(const Answers& a, std::ostream* out) {
    for (const std::string& finding : a.findings) *out << finding << "\n";
    *out << a.configurationRead << a.exclusionRead << " " << a.excluded.size() << " names\n"
         << a.preview;
  }
};

Answers answersOf(platform::FileSystem& files, platform::BoardInspection& inspection) {
  Answers answers;
  support::RecordingProcessRunner processes;
  std::unique_ptr<platform::Accounts> accounts = platform::makeAccounts();
  for (const Finding& finding : checkBoard(files, inspection, processes, *accounts, {"/board"})) {
    answers.findings.push_back(finding.line());
  }
  CurrentBoard current = currentBoardOf(readBoard(files, inspection, BoardUse::install));
  answers.configurationRead = current.configurationRead;
  answers.exclusionRead = current.exclusionRead;
  answers.excluded = current.values.excluded;
  support::RecordingTerminal terminal(false, 80);
  std::optional<Problem> refused =
      previewBulletin(readBoard(files, inspection, BoardUse::preview), terminal);
  answers.preview = refused ? refused->text : terminal.out;
  return answers;
}

struct SparseCase {
  std::string name;
  std::string file;
  bool lineEnds;  // a CR LF ending every MiB; else nothing but the hole
  friend void PrintTo(const SparseCase& c, std::ostream* out) { *out << c.name; }
};

using SparseBoardFile = support::BoardCaseTest<SparseCase>;

TEST_P(SparseBoardFile, ReadsAsItsSmallEquivalentWithoutReadingTheHoles) {
  const SparseCase& c = GetParam();
  writeFile("MossBell.Cfg", configurationBytes(BoardChoices{}));
  writeFile("DONOT.INC", exclusionBytes({"SYSOP"}));
  writeFile("MOSSBELL.DAT", freshHistoryBytes());
  const std::string prefix = support::readFile(c.file);
  std::string small = prefix;
  if (c.lineEnds) {
    for (std::int64_t i = 0; i < islands; ++i) small += std::string("\0\r\n", 3);
  } else {
    small += std::string(maxRawLineBytes + 1, '\0');
  }
  writeFile(c.file, small);
  Answers expected = answersOf(files_, *inspection_);

  std::string why = support::makeSparseFile(
      c.file, gibibyte, prefix,
      c.lineEnds ? support::lineEndEveryMebibyte(gibibyte) : std::vector<support::Piece>{});
  if (!why.empty()) GTEST_SKIP() << why;
  support::FaultyFileSystem files;
  EXPECT_EQ(answersOf(files, *inspection_), expected);
  // Three readings (--check, the installer's, --preview's where it reads
  // the file), each a few KiB per MiB; reading the holes would be 3 GiB.
  EXPECT_LE(files.bytesRead(c.file), 3 * (islands * 16 * 1024 + 512 * 1024));
  EXPECT_EQ(files.openFiles(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Files, SparseBoardFile,
                         ::testing::Values(SparseCase{"ConfigurationLineEnds", "MossBell.Cfg",
                                                      true},
                                           SparseCase{"ConfigurationHole", "MossBell.Cfg", false},
                                           SparseCase{"ExclusionListLineEnds", "DONOT.INC", true},
                                           SparseCase{"ExclusionListHole", "DONOT.INC", false},
                                           SparseCase{"HistoryLineEnds", "MOSSBELL.DAT", true},
                                           SparseCase{"HistoryHole", "MOSSBELL.DAT", false}),
                         support::CaseName());

}  // namespace
}  // namespace mossbell::install
