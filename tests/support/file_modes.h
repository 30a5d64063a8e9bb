// A file's permission bits, owner and group in one comparable text. POSIX
// only.
#pragma once

#include <string>

namespace mossbell::support {

// The mode, owner and group of `name` (not following a link), as
// "0664 1000:2000"; "missing" when there is nothing of that name.
std::string modeOwnerGroup(const std::string& name);

}  // namespace mossbell::support
