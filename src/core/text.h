// Texts are byte strings of 0 to 32,767 bytes, never converted.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/stage_failure.h"

namespace mossbell {

using Text = std::string;

inline constexpr std::size_t maxTextLength = 32767;

// Joins the pieces into one text. A result longer than the text limit is a
// StageFailure, as is running out of memory for it.
inline Text joinText(std::initializer_list<std::string_view> pieces) {
  std::size_t total = 0;
  for (std::string_view piece : pieces) total += piece.size();
  if (total > maxTextLength) throw StageFailure();
  Text result;
  result.reserve(total);
  for (std::string_view piece : pieces) result.append(piece);
  return result;
}

}  // namespace mossbell
