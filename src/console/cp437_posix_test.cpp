// The glyph table against an independent reference: the C library's own
// code page 437 converter, through iconv(1).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/cp437.h"
#include "support/board_dir.h"

namespace mossbell {
namespace {

// The UTF-8 that `iconv -f CP437 -t UTF-8` makes of `bytes`; nothing when
// iconv cannot be run.
std::optional<std::string> iconvFromCp437(const std::string& bytes) {
  support::BoardDir dir;
  support::writeFile("bytes", bytes);
  FILE* pipe = ::popen("iconv -f CP437 -t UTF-8 bytes 2>/dev/null", "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  return ::pclose(pipe) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

// Bytes 128 to 255, where code page 437 has its own letters, symbols and
// box lines (below 128 the converter keeps ASCII and control codes, which
// the PC screen draws as glyphs of its own). Each converts back to its byte.
TEST(Cp437Glyphs, MatchTheSystemConverterAndConvertBack) {
  std::string high;
  for (int byte = 128; byte <= 255; ++byte) high.push_back(static_cast<char>(byte));
  std::optional<std::string> reference = iconvFromCp437(high);
  if (!reference) GTEST_SKIP() << "iconv cannot convert from CP437 here";
  EXPECT_EQ(renderCp437(high), *reference);
  for (int byte = 127; byte <= 255; ++byte) {
    std::string unmapped;
    std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(toCodePage437(renderCp437(one), unmapped), one) << "byte " << byte << " " << unmapped;
  }
}

}  // namespace
}  // namespace mossbell
