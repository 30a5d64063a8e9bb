// Work done in a child process that sees a directory of the test's as a
// read-only file system: a bind mount of it, made read-only, in a mount
// namespace of the child's own, so nothing outside the child ever sees the
// mount (it goes when the child ends). Needs root (CAP_SYS_ADMIN). POSIX
// (Linux) only.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace mossbell::support {

// Runs `work` in a child in which `directory` (a full path) is read-only;
// its answer (0 to 99) is returned. Nothing when the system refused the
// mount or the child ended otherwise; `why` then says so.
std::optional<int> inReadOnlyMount(const std::string& directory, const std::function<int()>& work,
                                   std::string& why);

}  // namespace mossbell::support
