#include "core/path_parts.h"

namespace mossbell {
namespace {

// Whether `path` starts with a drive ("C:"), where drives exist.
bool hasDrive(std::string_view path, const platform::SystemConventions& system) {
  if (!system.driveLetters || path.size() < 2 || path[1] != ':') return false;
  char letter = path[0];
  return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

// Where the last part of `path` starts.
std::size_t lastPartStart(std::string_view path, const platform::SystemConventions& system) {
  std::size_t separator = path.find_last_of(system.separators);
  if (separator != std::string_view::npos) return separator + 1;
  return hasDrive(path, system) ? 2 : 0;
}

}  // namespace

std::optional<std::string> directoryOf(std::string_view path,
                                       const platform::SystemConventions& system) {
  std::size_t start = lastPartStart(path, system);
  if (start == 0) return std::nullopt;
  std::size_t root = hasDrive(path, system) ? 2 : 0;  // the drive stays with its root
  bool separatorEnds = system.separators.find(path[start - 1]) != std::string_view::npos;
  std::size_t end = separatorEnds && start - 1 > root ? start - 1 : start;
  return std::string(path.substr(0, end));
}

std::string lastPartOf(std::string_view path, const platform::SystemConventions& system) {
  return std::string(path.substr(lastPartStart(path, system)));
}

}  // namespace mossbell
