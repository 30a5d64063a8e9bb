// What the hostile-board tests put in place of a board file.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace mossbell::support {

// Makes something at a path; 0 when it did, as the system calls answer.
using Maker = std::function<int(const char*)>;

// Removes `name` and puts what `make` creates in its place.
inline void replaceWith(const std::string& name, const Maker& make) {
  ::unlink(name.c_str());
  ASSERT_EQ(make(name.c_str()), 0) << name;
}

inline int makeDirectory(const char* path) {
  return ::mkdir(path, 0755);
}

inline int makeFifo(const char* path) {
  return ::mkfifo(path, 0644);
}

inline Maker linkTo(const std::string& target) {
  return [target](const char* path) { return ::symlink(target.c_str(), path); };
}

}  // namespace mossbell::support
