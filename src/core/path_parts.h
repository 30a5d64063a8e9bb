// Splitting a path into its directory and its last part, by the path rules
// of an operating system (its separators, and drive letters where it has
// them).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace mossbell {

// The directory part of `path`: everything before its last separator, or
// the root itself ("/", "C:\"), or the drive alone ("C:" of "C:NEWS");
// nothing when the path names a file of the current directory.
std::optional<std::string> directoryOf(std::string_view path,
                                       const platform::SystemConventions& system);

// The last part of `path`: what follows its last separator or its drive.
std::string lastPartOf(std::string_view path, const platform::SystemConventions& system);

}  // namespace mossbell
