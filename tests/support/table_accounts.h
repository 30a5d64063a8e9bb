// Accounts whose board entries are a table: whether the process runs as the
// superuser is set, taking an account is recorded, and refused when
// `refuseSwitch`.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace mossbell::support {

class TableAccounts final : public platform::Accounts {
 public:
  bool runsAsSuperuser() override { return superuser; }
  platform::Status factsOf(std::string_view name, platform::FileFacts& facts) override {
    auto found = entries.find(std::string(name));
    if (found == entries.end()) {
      return platform::Status::failure(platform::ErrorKind::notFound, "stat", "missing");
    }
    facts = found->second;
    return platform::Status::success();
  }
  bool isListed(std::int64_t account) override { return !unlisted.contains(account); }
  platform::Status becomeAccount(std::int64_t account) override {
    switches.push_back(account);
    if (refuseSwitch) {
      return platform::Status::failure(platform::ErrorKind::accessDenied, "setresuid",
                                       "Operation not permitted");
    }
    return platform::Status::success();
  }

  bool superuser = true;
  bool refuseSwitch = false;
  std::map<std::string, platform::FileFacts> entries;
  std::set<std::int64_t> unlisted;  // accounts without an entry in the account database
  std::vector<std::int64_t> switches;
};

}  // namespace mossbell::support
