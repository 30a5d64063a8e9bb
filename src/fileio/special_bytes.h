// Finding the bytes that end or change a line, sixteen bytes at a time.
// Each search has a plain form, byte by byte, that gives the same answer:
// it is what machines of a byte order neither little- nor big-endian run,
// and what the tests compare the vector path with.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace mossbell {

// Sixteen bytes compared at once (the compiler's vector extension, which
// GCC and Clang turn into the machine's vector instructions where it has
// them, and into plain code where it has not).
using Bytes16 = unsigned char __attribute__((vector_size(16)));

namespace vector {

inline constexpr bool available =
    std::endian::native == std::endian::little || std::endian::native == std::endian::big;

inline Bytes16 load(const char* at) {
  Bytes16 bytes;
  std::memcpy(&bytes, at, 16);
  return bytes;
}

// The comparison result's two halves; byte i of the vector is bits 8i to
// 8i+7 of its half on either byte order (a big-endian machine's halves are
// byte-swapped to make it so).
struct Halves {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  bool any() const { return (low | high) != 0; }
};

template <typename Mask>
Halves halves(const Mask& mask) {
  Halves h;
  std::memcpy(&h.low, &mask, 8);
  std::memcpy(&h.high, reinterpret_cast<const char*>(&mask) + 8, 8);
  if constexpr (std::endian::native == std::endian::big) {
    h.low = __builtin_bswap64(h.low);
    h.high = __builtin_bswap64(h.high);
  }
  return h;
}

// The index of the first set byte of a mask that has one.
inline std::size_t firstSet(const Halves& h) {
  if (h.low != 0) return static_cast<std::size_t>(std::countr_zero(h.low)) / 8;
  return 8 + static_cast<std::size_t>(std::countr_zero(h.high)) / 8;
}

// The index of the last set byte of a mask that has one.
inline std::size_t lastSet(const Halves& h) {
  if (h.high != 0) return 15 - static_cast<std::size_t>(std::countl_zero(h.high)) / 8;
  return 7 - static_cast<std::size_t>(std::countl_zero(h.low)) / 8;
}

}  // namespace vector

inline bool isSpecialByte(unsigned char byte) {
  return byte == 0 || byte == 10 || byte == 13 || byte == 26;
}

// The position in [data, data + size) of the first byte that is 0, 10, 13
// or 26 (the bytes a text line treats specially); `size` when there is none.
inline std::size_t findSpecialBytePlain(const char* data, std::size_t size) {
  for (std::size_t at = 0; at < size; ++at) {
    if (isSpecialByte(static_cast<unsigned char>(data[at]))) return at;
  }
  return size;
}

inline std::size_t findSpecialByte(const char* data, std::size_t size) {
  std::size_t at = 0;
  if constexpr (vector::available) {
    for (; at + 16 <= size; at += 16) {
      Bytes16 bytes = vector::load(data + at);
      vector::Halves marks =
          vector::halves((bytes == 0) | (bytes == 10) | (bytes == 13) | (bytes == 26));
      if (marks.any()) return at + vector::firstSet(marks);
    }
  }
  return at + findSpecialBytePlain(data + at, size - at);
}

// The number of zero bytes at the start of `data`.
inline std::size_t zeroRunLengthPlain(const char* data, std::size_t size) {
  std::size_t at = 0;
  while (at < size && data[at] == 0) ++at;
  return at;
}

inline std::size_t zeroRunLength(const char* data, std::size_t size) {
  std::size_t at = 0;
  if constexpr (vector::available) {
    for (; at + 16 <= size; at += 16) {
      vector::Halves others = vector::halves(vector::load(data + at) != 0);
      if (others.any()) return at + vector::firstSet(others);
    }
  }
  return at + zeroRunLengthPlain(data + at, size - at);
}

// Whether the byte at `at` keeps a stretch of lines from being plain: a 0,
// a 26, or a 10 that does not come right after a 13 (the first byte of
// `data` counts as coming after no 13).
inline bool breaksPlainLines(const char* data, std::size_t at) {
  auto byte = static_cast<unsigned char>(data[at]);
  return byte == 0 || byte == 26 || (byte == 10 && (at == 0 || data[at - 1] != 13));
}

// The length of the stretch at the start of `data` in which every line end
// is 13 or 13 10 and no byte is dropped or ends the data: the position of
// the first byte that breaksPlainLines; `size` when there is none.
inline std::size_t plainLinesLengthPlain(const char* data, std::size_t size) {
  for (std::size_t at = 0; at < size; ++at) {
    if (breaksPlainLines(data, at)) return at;
  }
  return size;
}

inline std::size_t plainLinesLength(const char* data, std::size_t size) {
  if (size == 0 || breaksPlainLines(data, 0)) return 0;
  std::size_t at = 1;
  if constexpr (vector::available) {
    // Four vectors a step: such bytes are rare, so one test serves 64 bytes.
    auto marks = [data](std::size_t from) {
      Bytes16 bytes = vector::load(data + from);
      Bytes16 before = vector::load(data + from - 1);
      return (bytes == 0) | (bytes == 26) | ((bytes == 10) & (before != 13));
    };
    for (; at + 64 <= size; at += 64) {
      if (vector::halves(marks(at) | marks(at + 16) | marks(at + 32) | marks(at + 48)).any()) {
        break;
      }
    }
    for (; at + 16 <= size; at += 16) {
      vector::Halves found = vector::halves(marks(at));
      if (found.any()) return at + vector::firstSet(found);
    }
  }
  for (; at < size; ++at) {
    if (breaksPlainLines(data, at)) return at;
  }
  return size;
}

// The position of the last byte 13 in [data, data + size); `size` when
// there is none.
inline std::size_t findLastReturnPlain(const char* data, std::size_t size) {
  for (std::size_t at = size; at > 0; --at) {
    if (data[at - 1] == 13) return at - 1;
  }
  return size;
}

inline std::size_t findLastReturn(const char* data, std::size_t size) {
  std::size_t at = size;
  if constexpr (vector::available) {
    for (; at >= 16; at -= 16) {
      vector::Halves found = vector::halves(vector::load(data + at - 16) == 13);
      if (found.any()) return at - 16 + vector::lastSet(found);
    }
  }
  std::size_t rest = findLastReturnPlain(data, at);
  return rest == at ? size : rest;
}

// Whether the line starting at `at` of a stretch of plain lines (see
// plainLinesLength; the stretch starts at a line's start) is exactly
// `name`: `name` stands there, right after the start or a line end, with a
// 13 right after it.
inline bool isLineAt(const char* data, std::size_t at, std::string_view name) {
  return (at == 0 || data[at - 1] == 13 || data[at - 1] == 10) && data[at + name.size()] == 13 &&
         std::memcmp(data + at, name.data(), name.size()) == 0;
}

// plainLinesLength and a search for `name` in one pass: the length of the
// plain stretch at the start of `data` (which starts at a line's start),
// and in `nameEnd` the position of the 13 after the first place in the
// stretch where `name` stands as a line (see isLineAt) with that 13 inside
// the stretch; `size` when there is none. `name` is not empty and holds no
// 0, 10, 13 or 26; all `size` bytes may be looked at.
inline std::size_t plainLinesAndNamePlain(const char* data, std::size_t size, std::string_view name,
                                          std::size_t& nameEnd) {
  std::size_t plain = plainLinesLengthPlain(data, size);
  nameEnd = size;
  for (std::size_t at = 0; at + name.size() < plain; ++at) {
    if (isLineAt(data, at, name)) {
      nameEnd = at + name.size();
      break;
    }
  }
  return plain;
}

namespace vector {

// The first place in the 64 bytes from `at` where `name` stands as a line
// (see isLineAt), as the position of the 13 after it; `end` when none.
// The places are the set bytes of the first-byte and 13 tests.
inline std::size_t firstLineIn64(const char* data, std::size_t at, std::string_view name,
                                 std::size_t end) {
  const auto first = static_cast<unsigned char>(name.front());
  const std::size_t n = name.size();
  for (std::size_t from = at; from < at + 64; from += 16) {
    Halves found = halves((load(data + from) == first) & (load(data + from + n) == 13));
    for (std::size_t half = 0; half < 2; ++half) {
      std::uint64_t bits = half == 0 ? found.low : found.high;
      for (; bits != 0; bits &= ~(0xFFULL << (std::countr_zero(bits) & ~7))) {
        std::size_t place = from + 8 * half + static_cast<std::size_t>(std::countr_zero(bits)) / 8;
        if (isLineAt(data, place, name)) return place + n;
      }
    }
  }
  return end;
}

}  // namespace vector

// The vector form takes 64 bytes a step: the bytes that end the stretch,
// and the places where the name's first byte stands with a 13 the name's
// length after it; it compares only in a step that has such a place.
inline std::size_t plainLinesAndName(const char* data, std::size_t size, std::string_view name,
                                     std::size_t& nameEnd) {
  nameEnd = size;
  const std::size_t n = name.size();
  if (size == 0 || breaksPlainLines(data, 0)) return 0;
  std::size_t at = 1;
  std::size_t searched = 0;  // the places below this are looked at
  if constexpr (vector::available) {
    if (n < size && isLineAt(data, 0, name)) nameEnd = n;
    searched = 1;
    const auto first = static_cast<unsigned char>(name.front());
    for (; at + n + 64 <= size; at += 64) {
      Bytes16 odd{};
      Bytes16 places{};
      for (std::size_t from = at; from < at + 64; from += 16) {
        Bytes16 bytes = vector::load(data + from);
        Bytes16 before = vector::load(data + from - 1);
        odd |= (bytes == 0) | (bytes == 26) | ((bytes == 10) & (before != 13));
        places |= (bytes == first) & (vector::load(data + from + n) == 13);
      }
      if (nameEnd == size && vector::halves(places).any())
        nameEnd = vector::firstLineIn64(data, at, name, size);
      searched = at + 64;
      if (vector::halves(odd).any()) break;
    }
  }
  while (at < size && !breaksPlainLines(data, at)) ++at;
  if (nameEnd != size && nameEnd >= at) nameEnd = size;  // past the stretch: none before it
  for (std::size_t place = searched; nameEnd == size && place + n < at; ++place) {
    if (isLineAt(data, place, name)) nameEnd = place + n;
  }
  return at;
}

}  // namespace mossbell
