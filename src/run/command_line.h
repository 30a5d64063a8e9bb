// The two arguments mossbell answers instead of running.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mossbell {

// The text to print, without a run, when the only argument is "--help" (the
// usage) or "--version" (the program's name and `version`); nothing for
// every other command line, whose arguments the run ignores.
std::optional<std::string> answerWithoutRunning(const std::vector<std::string>& args,
                                                std::string_view version);

}  // namespace mossbell
