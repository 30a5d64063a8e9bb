// The built programs as other accounts reach them. Tests that run a program
// as another account (through setpriv, as root) need every directory above
// it to let that account in, which a clone under a private home or a
// `mktemp -d` folder does not.
#pragma once

#include <optional>
#include <string>

namespace mossbell::support {

// Why an account other than the owner could not run the file at `path`: a
// directory above it or the file itself shuts the others out, or it lies
// on a file system mounted without execution. Nothing when it could.
std::optional<std::string> whyOthersCannotRun(const std::string& path);

// `built` where every account may run it: `built` itself when
// whyOthersCannotRun finds nothing; else a copy in a directory of this test
// process's own under /tmp (0755, made on first use, removed when the
// process ends), one copy per program. `built` itself when no copy can be
// made; whyOthersCannotRun on the result then says why.
std::string forEveryAccount(const std::string& built);

}  // namespace mossbell::support
