#include "fileio/special_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace mossbell {
namespace {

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
