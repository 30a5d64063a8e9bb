// Finding the bytes that end or change a line, sixteen bytes at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mossbell {

// Sixteen bytes compared at once (the compiler's vector extension, which
// GCC and Clang turn into the machine's vector instructions where it has
// them, and into plain code where it has not).
using Bytes16 = unsigned char __attribute__((vector_size(16)));

// The index (0 to 7) of the first byte in memory order among the eight of
// `word` whose bits are set: the lowest-order byte first on a little-endian
// machine, the highest-order on a big-endian one. `word` is not 0.
inline std::size_t firstMarkedByte(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) {
    return static_cast<std::size_t>(std::countl_zero(word)) / 8;
  } else {
    return static_cast<std::size_t>(std::countr_zero(word)) / 8;
  }
}

// The position in [data, data + size) of the first byte that is 0, 10, 13
// or 26 (the bytes a text line treats specially); `size` when there is none.
// Sixteen bytes at a time on little- and big-endian machines; byte by byte
// on a machine of any other byte order.
inline std::size_t findSpecialByte(const char* data, std::size_t size) {
  std::size_t at = 0;
  if constexpr (std::endian::native == std::endian::little ||
                std::endian::native == std::endian::big) {
    for (; at + 16 <= size; at += 16) {
      Bytes16 bytes;
      std::memcpy(&bytes, data + at, 16);
      auto marks = (bytes == 0) | (bytes == 10) | (bytes == 13) | (bytes == 26);
      std::uint64_t low = 0;
      std::uint64_t high = 0;
      std::memcpy(&low, &marks, 8);
      std::memcpy(&high, reinterpret_cast<const char*>(&marks) + 8, 8);
      if (low != 0) return at + firstMarkedByte(low);
      if (high != 0) return at + 8 + firstMarkedByte(high);
    }
  }
  for (; at < size; ++at) {
    auto byte = static_cast<unsigned char>(data[at]);
    if (byte == 0 || byte == 10 || byte == 13 || byte == 26) return at;
  }
  return size;
}

}  // namespace mossbell
