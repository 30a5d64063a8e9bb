#include "fileio/special_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace mossbell {
namespace {

// Buffers of text-like bytes: letters, CR LF and CR line ends, now and then
// a 0, a 10 alone or a 26, at every length up to a few vectors.
std::string randomLines(std::mt19937& random, std::size_t size) {
  static const char pieces[] = "ab\r\r\r\n\n\0\x1a";
  std::string text;
  while (text.size() < size) {
    unsigned pick = random() % 100;
    if (pick < 60) {
      text.push_back("abc "[random() % 4]);
    } else if (pick < 90) {
      text += "\r\n";
    } else {
      text.push_back(pieces[random() % (sizeof pieces - 1)]);
    }
  }
  text.resize(size);
  return text;
}

// The vector searches give what their plain forms give (the forms that
// machines without the vector path run), at every length and alignment.
TEST(SpecialBytes, VectorSearchesAgreeWithThePlainForms) {
  std::mt19937 random(2026);
  int found = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = randomLines(random, random() % 200);
    const char* data = text.data();
    std::size_t size = text.size();
    ASSERT_EQ(findSpecialByte(data, size), findSpecialBytePlain(data, size));
    std::string zeros = std::string(random() % 40, '\0') + text;
    ASSERT_EQ(zeroRunLength(zeros.data(), zeros.size()),
              zeroRunLengthPlain(zeros.data(), zeros.size()));
    ASSERT_EQ(plainLinesLength(data, size), plainLinesLengthPlain(data, size)) << round;
    ASSERT_EQ(findLastReturn(data, size), findLastReturnPlain(data, size)) << round;
    for (const char* name : {"a", "ab", "abc", "b a", "c"}) {
      std::size_t expectedEnd = 0;
      std::size_t end = 0;
      std::size_t plain = plainLinesAndNamePlain(data, size, name, expectedEnd);
      ASSERT_EQ(plainLinesAndName(data, size, name, end), plain) << round << " " << name;
      ASSERT_EQ(end, expectedEnd) << round << " " << name;
      found += expectedEnd != size;
    }
  }
  EXPECT_GT(found, 1000);
}

// Each special byte at every position of the first three sixteen-byte
// blocks and the tail after them, alone and behind a later one; the bytes
// around it are ordinary, high bytes included.
TEST(FindSpecialByte, FindsTheFirstAtEveryPosition) {
  for (char special : {'\0', '\n', '\r', '\x1a'}) {
    for (std::size_t size : {std::size_t{7}, std::size_t{16}, std::size_t{53}}) {
      for (std::size_t at = 0; at < size; ++at) {
        std::string text(size, '\xff');
        for (std::size_t i = 0; i < size; ++i) text[i] = i % 2 ? 'x' : '\x80';
        text[at] = special;
        if (at + 9 < size) text[at + 9] = '\r';
        EXPECT_EQ(findSpecialByte(text.data(), size), at)
            << "byte " << int(special) << " at " << at << " of " << size;
      }
    }
  }
}

TEST(FindSpecialByte, GivesTheSizeWhenThereIsNone) {
  std::string text(70, 'x');
  text[3] = '\x0b';  // bytes next to the special ones are ordinary
  text[40] = '\x19';
  text[41] = '\x0e';
  EXPECT_EQ(findSpecialByte(text.data(), text.size()), text.size());
  EXPECT_EQ(findSpecialByte(text.data(), 0), 0u);
}

}  // namespace
}  // namespace mossbell
