// The reader skips holes: on a file system that keeps every run of zero
// bytes as a hole, every item it gives is the item the byte-at-a-time
// reference gives reading the zeros.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/board_facts.h"
#include "core/stage_failure.h"
#include "fileio/text_line_reader.h"
#include "support/board_dir.h"
#include "support/fake_platform.h"
#include "support/reference_line_reader.h"
#include "support/zero_holes.h"

namespace mossbell {
namespace {

using support::writeFile;

// Text with runs of zero bytes of every length that matters: short ones,
// ones across the reader's blocks, and ones just under, at and over the raw
// bound, next to the bytes whose meaning depends on what comes before or
// after them (13, 10, spaces, commas, digits, 26).
std::string textWithZeroRuns(std::mt19937& random) {
  static const std::string plain = "ab 0123456789,-&H";
  static const char special[] = {13, 13, 13, 10, 10, 32, 44, 26};
  std::size_t pieces = 1 + random() % 40;
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) {
    unsigned pick = random() % 10;
    if (pick < 4) {
      std::size_t length = 1 + random() % 12;
      for (std::size_t j = 0; j < length; ++j) text.push_back(plain[random() % plain.size()]);
    } else if (pick < 7) {
      char byte = special[random() % sizeof special];
      if (byte != 26 || random() % 8 == 0) text.push_back(byte);
    } else {
      std::size_t length = random() % 40 == 0  ? maxRawLineBytes - 3 + random() % 6
                           : random() % 4 == 0 ? 4000 + random() % 270'000
                                               : 1 + random() % 9;
      text.append(length, '\0');
    }
  }
  return text;
}

// What one call gives: the line or number, "true"/"false", or "FAIL".
template <typename Reader>
std::string step(Reader& reader, char call) {
  try {
    if (call == 'L') return "L" + reader.readLine();
    if (call == 'N') return "N" + std::to_string(reader.readIntegerField());
    return reader.atEnd() ? "true" : "false";
  } catch (const StageFailure&) {
    return "FAIL";
  }
}

std::string listed(TextLineReader& reader, const std::string& name) {
  try {
    return reader.holdsLine(name) ? "listed" : "not listed";
  } catch (const StageFailure&) {
    return "FAIL";
  }
}

std::string listedByReference(support::ReferenceLineReader& reference, const std::string& name) {
  try {
    bool found = false;
    do {
      found = reference.readLine() == name || found;
    } while (!reference.atEnd());
    return found ? "listed" : "not listed";
  } catch (const StageFailure&) {
    return "FAIL";
  }
}

class ReaderOverHoles : public ::testing::Test {
 protected:
  support::BoardDir dir_;
  support::FaultyFileSystem plain_;
  support::ZeroRunsAsHoles holes_{plain_};
};

// Lines, number fields and atEnd in a random order, then the rest of the
// file searched for a name, over many files.
TEST_F(ReaderOverHoles, GivesWhatReadingTheZerosGives) {
  std::mt19937 random(2024);
  int calls = 0;
  for (int file = 0; file < 300; ++file) {
    writeFile("input.txt", textWithZeroRuns(random));
    TextLineReader reader(holes_, "input.txt");
    support::ReferenceLineReader reference(plain_, "input.txt");
    bool ended = false;
    for (int i = 0; i < 60 && !ended; ++i) {
      unsigned pick = random() % 10;
      char call = pick < 6 ? 'L' : pick < 9 ? 'N' : 'E';
      std::string expected = step(reference, call);
      ASSERT_EQ(step(reader, call), expected) << "file " << file << ", call " << i;
      ++calls;
      ended = expected == "FAIL" || expected == "true";
    }
    for (const std::string name : {"ab", ""}) {
      TextLineReader searcher(holes_, "input.txt");
      support::ReferenceLineReader searched(plain_, "input.txt");
      ASSERT_EQ(listed(searcher, name), listedByReference(searched, name)) << "file " << file;
    }
  }
  EXPECT_GT(calls, 1000);
  EXPECT_GT(holes_.skipped(), std::int64_t{20} << 20);  // holes were skipped, not read
}

}  // namespace
}  // namespace mossbell
