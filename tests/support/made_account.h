// An account made for one test with groupadd and useradd: a name of its
// own, a group of its own as its primary group whose number differs from
// the account's (so a test that mixes the two up fails), and, when asked, a
// second group it belongs to. Removed, with its groups, when the object
// ends. Only root can make one; tests that need one skip otherwise. POSIX
// only.
#pragma once

#include <sys/types.h>

#include <string>

namespace mossbell::support {

class MadeAccount {
 public:
  // `tag` (a few letters) tells the accounts of one test apart; the name
  // also carries the running test's, so tests run side by side never share
  // an account.
  explicit MadeAccount(const std::string& tag, bool withSecondGroup = false);
  ~MadeAccount();
  MadeAccount(const MadeAccount&) = delete;
  MadeAccount& operator=(const MadeAccount&) = delete;

  // Why no account was made; empty when it was.
  const std::string& why() const { return why_; }
  const std::string& name() const { return name_; }
  uid_t account() const { return account_; }
  gid_t ownGroup() const { return ownGroup_; }
  // The second group (its name is secondGroupName); 0 when none was asked for.
  gid_t secondGroup() const { return secondGroup_; }
  const std::string& secondGroupName() const { return secondName_; }

 private:
  void removeAll() const;

  std::string name_;
  std::string secondName_;
  std::string why_;
  uid_t account_ = 0;
  gid_t ownGroup_ = 0;
  gid_t secondGroup_ = 0;
};

}  // namespace mossbell::support
