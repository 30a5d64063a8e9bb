/*
 * A single table, indexed by byte, serves both directions. Drawing looks up each byte's glyph and
 * encodes it for the terminal's character set, while typed text is decoded one UTF-8 sequence at a
 * time and each code point is searched for in the table. Both users of the decoder treat failure
 * differently: conversion gives up at once, the search for multi-byte sequences moves on one byte.
 */
#include "console/cp437.h"

namespace mossbell {
namespace {

// The glyph of every code page 437 byte, 0x00 to 0xFF, as Unicode code points.
constexpr char32_t glyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Appends the UTF-8 bytes of a code point below U+10000.
void appendUtf8(char32_t codePoint, std::string& bytes) {
  // No glyph in the table lies above 0x266B, so three bytes are enough.
  if (codePoint < 0x80) {
    bytes.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    bytes.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    bytes.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    // For 0x2554 the shifts and masks leave 0x2, 0x15 and 0x14, which gives the bytes E2 95 94.
    bytes.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    bytes.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

// Whether `byte` passes unchanged under `how`.
bool kept(unsigned char byte, const Cp437Rendering& how) {
  // Byte 127 falls under neither flag, so it is drawn even when both are set.
  return (how.keepControls && byte < 32) || (how.keepHighBytes && byte >= 128);
}

// The bytes of one glyph in a character set other than UTF-8: the
// terminal's own byte where the set holds the glyph, else its ASCII
// character, else '?'.
void appendInCharset(unsigned char byte, platform::ScreenCharset charset, std::string& out) {
  char32_t glyph = glyphs[byte];
  // Code page 437 bytes below 128 are left out because a terminal may act on 1 to 31 as controls.
  // The ISO 8859-1 range starts at 0xA0, since 0x80 to 0x9F are control codes there.
  bool own = (charset == platform::ScreenCharset::codePage437 && byte >= 128) ||
             (charset == platform::ScreenCharset::latin1 && glyph >= 0xA0 && glyph <= 0xFF);
  if (own) {
    // ISO 8859-1 numbers its characters as Unicode does, so the code point is the byte: 0x81 goes
    // out as 0xFC.
    out.push_back(static_cast<char>(charset == platform::ScreenCharset::latin1 ? glyph : byte));
  } else if (glyph >= 0x20 && glyph < 0x7F) {
    out.push_back(static_cast<char>(glyph));
  } else {
    out.push_back('?');
  }
}

// Decodes the UTF-8 sequence at `text[at]`, advancing `at`; nothing when the
// bytes there are no well-formed sequence below U+10000 or a continuation.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& at) {
  auto lead = static_cast<unsigned char>(text[at]);
  // Zero marks a byte that cannot start a sequence of up to three: a continuation byte, or 0xF0
  // and above.
  std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
  if (length == 0 || at + length > text.size()) return std::nullopt;
  char32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1F) : (lead & 0x0F);
  for (std::size_t i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (next & 0x3F);
  }
  // C0 AF would come out as 0x2F, a slash that has a one-byte form, so a value too small for its
  // length is refused.
  bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800);
  if (overlong) return std::nullopt;
  // `at` moves only on success; after a failure it still marks the lead byte.
  at += length;
  return code;
}

// The code page 437 byte whose glyph is `code`, above the ASCII range.
std::optional<unsigned char> byteOfGlyph(char32_t code) {
  // The search starts at 0x7F, whose glyph is 0x2302, so the result is never a control byte below
  // 32.
  for (int byte = 0x7F; byte <= 0xFF; ++byte) {
    if (glyphs[byte] == code) return static_cast<unsigned char>(byte);
  }
  return std::nullopt;
}

std::string hexOf(char32_t code) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string hex = "U+";
  for (int shift = 12; shift >= 0; shift -= 4) hex.push_back(digits[(code >> shift) & 0xF]);
  return hex;
}

}  // namespace

std::optional<std::string> toCodePage437(std::string_view utf8, std::string& unmapped) {
  std::string bytes;
  // The loop has no step of its own because decodeUtf8 moves `at` past each character it accepts.
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t start = at;
    std::optional<char32_t> code = decodeUtf8(utf8, at);
    if (!code) {
      unmapped = "the text is not UTF-8";
      return std::nullopt;
    }
    // U+007F is left out: byte 127 stands for the glyph 0x2302, so the search below runs and finds
    // no match.
    if (*code < 0x7F) {
      bytes.push_back(static_cast<char>(*code));
      continue;
    }
    std::optional<unsigned char> byte = byteOfGlyph(*code);
    if (!byte) {
      unmapped = "\"" + std::string(utf8.substr(start, at - start)) + "\" (" + hexOf(*code) + ")";
      return std::nullopt;
    }
    bytes.push_back(static_cast<char>(*byte));
  }
  return bytes;
}

bool holdsUtf8Sequence(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) continue;
    // Decoding works on a copy, so a stray byte costs one step only: in 82 C3 A9 the first byte
    // fails and C3 A9 is still found.
    std::size_t next = at;
    std::optional<char32_t> code = decodeUtf8(bytes, next);
    if (code && *code >= 0x80) return true;
  }
  return false;
}

std::string renderCp437(std::string_view bytes, const Cp437Rendering& how) {
  std::string shown;
  shown.reserve(bytes.size());
  for (char c : bytes) {
    // Where char is signed, 0x82 would be negative and index before the table without this cast.
    auto byte = static_cast<unsigned char>(c);
    if (kept(byte, how) || (byte >= 32 && byte < 127)) {
      shown.push_back(c);
    } else if (how.charset == platform::ScreenCharset::utf8) {
      appendUtf8(glyphs[byte], shown);
    } else {
      appendInCharset(byte, how.charset, shown);
    }
  }
  return shown;
}

}  // namespace mossbell
