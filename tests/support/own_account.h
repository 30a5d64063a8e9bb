// The accounts of a process that is not the superuser: the account rule
// keeps it as it is, and switching is refused.
#pragma once

#include "platform/platform.h"

namespace mossbell::support {

class OwnAccount final : public platform::Accounts {
 public:
  bool runsAsSuperuser() override { return false; }
  platform::Status factsOf(std::string_view, platform::FileFacts&) override {
    return platform::Status::failure(platform::ErrorKind::other, "stat", "not asked for");
  }
  bool isListed(std::int64_t) override { return false; }
  platform::Status becomeAccount(std::int64_t) override {
    return platform::Status::failure(platform::ErrorKind::accessDenied, "switch", "not allowed");
  }
};

}  // namespace mossbell::support
