#include "support/made_account.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace mossbell::support {
namespace {

// A number of the running test's own, for names and account numbers: of
// its name and its process, so that the same test run at once from two
// checkouts never shares an account either.
std::size_t testHash() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name =
      test == nullptr ? "none" : std::string(test->test_suite_name()) + "." + test->name();
  return std::hash<std::string>{}(name + ":" + std::to_string(::getpid()));
}

// Runs `command` until it succeeds or 10 s have passed: the account tools
// fail at once while another process holds the account database's lock,
// which they hold through several file syncs.
bool succeeds(const std::string& command) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::optional<gid_t> groupNumber(const std::string& name) {
  group* entry = ::getgrnam(name.c_str());
  if (entry == nullptr) return std::nullopt;
  return entry->gr_gid;
}

}  // namespace

MadeAccount::MadeAccount(const std::string& tag, bool withSecondGroup) {
  std::size_t hash = testHash();
  name_ = "mb" + tag + std::to_string(hash % 1000000);
  if (withSecondGroup) secondName_ = name_ + "g";
  if (::geteuid() != 0) {
    why_ = "needs root to make an account";
    return;
  }
  removeAll();
  if (!succeeds("groupadd " + name_) || (withSecondGroup && !succeeds("groupadd " + secondName_))) {
    why_ = "groupadd could not make the account's groups";
    return;
  }
  std::optional<gid_t> own = groupNumber(name_);
  std::optional<gid_t> second = withSecondGroup ? groupNumber(secondName_) : gid_t{0};
  if (!own || !second) {
    why_ = "the groups made are not in the group database";
    return;
  }
  ownGroup_ = *own;
  secondGroup_ = *second;
  // The account's number is chosen above the numbers useradd and groupadd
  // give out themselves (so it differs from both groups' and leaves the
  // numbering of accounts other tests make alone), a free one at each try.
  std::string groups = withSecondGroup ? " -G " + secondName_ : "";
  auto candidate = static_cast<uid_t>(61000 + hash % 4000);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool made = false;
  while (!made && std::chrono::steady_clock::now() < deadline) {
    while (::getpwuid(candidate) != nullptr) ++candidate;
    made =
        std::system(("useradd --no-create-home --shell /usr/sbin/nologin -N -g " + name_ + groups +
                     " -u " + std::to_string(candidate) + " " + name_ + " >/dev/null 2>&1")
                        .c_str()) == 0;
    if (!made) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  passwd* entry = made ? ::getpwnam(name_.c_str()) : nullptr;
  if (entry == nullptr || entry->pw_gid != ownGroup_ || entry->pw_uid == ownGroup_) {
    why_ = "useradd could not make an account whose numbers differ from its groups'";
    return;
  }
  account_ = entry->pw_uid;
}

MadeAccount::~MadeAccount() {
  if (::geteuid() == 0) removeAll();
}

void MadeAccount::removeAll() const {
  if (::getpwnam(name_.c_str()) != nullptr) (void)succeeds("userdel " + name_);
  if (groupNumber(name_)) (void)succeeds("groupdel " + name_);
  if (!secondName_.empty() && groupNumber(secondName_)) (void)succeeds("groupdel " + secondName_);
}

}  // namespace mossbell::support
