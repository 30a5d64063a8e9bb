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

// The position in [data, data + size) of the first byte that is 0, 10, 13
// or 26 (the bytes a text line treats specially); `size` when there is none.
inline std::size_t findSpecialByte(const char* data, std::size_t size) {
  std::size_t at = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; at + 16 <= size; at += 16) {
      Bytes16 bytes;
      std::memcpy(&bytes, data + at, 16);
      auto marks = (bytes == 0) | (bytes == 10) | (bytes == 13) | (bytes == 26);
      std::uint64_t low = 0;
      std::uint64_t high = 0;
      std::memcpy(&low, &marks, 8);
      std::memcpy(&high, reinterpret_cast<const char*>(&marks) + 8, 8);
      if (low != 0) return at + static_cast<std::size_t>(std::countr_zero(low)) / 8;
      if (high != 0) return at + 8 + static_cast<std::size_t>(std::countr_zero(high)) / 8;
    }
  }
  for (; at < size; ++at) {
    auto byte = static_cast<unsigned char>(data[at]);
    if (byte == 0 || byte == 10 || byte == 13 || byte == 26) return at;
  }
  return size;
}

}  // namespace mossbell
