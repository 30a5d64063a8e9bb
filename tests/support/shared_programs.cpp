#include "support/shared_programs.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

namespace mossbell::support {
namespace {

namespace fs = std::filesystem;

// The copies of this process: their directory, removed at its end.
class Copies {
 public:
  ~Copies() {
    if (dir_.empty()) return;
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // The copy of `built`, made on first use; `built` when it cannot be made.
  std::string of(const std::string& built) {
    std::lock_guard<std::mutex> hold(lock_);
    auto known = made_.find(built);
    if (known != made_.end()) return known->second;
    std::string copy = make(built);
    made_.emplace(built, copy);
    return copy;
  }

 private:
  std::string make(const std::string& built) {
    if (dir_.empty()) {
      std::string pattern = "/tmp/mossbell-programs-XXXXXX";
      if (::mkdtemp(pattern.data()) == nullptr) return built;
      dir_ = pattern;
      if (::chmod(dir_.c_str(), 0755) != 0) return built;
    }
    // Programs of the same name (two builds' mossbell) get folders of their own.
    std::string folder = dir_ + "/" + std::to_string(made_.size());
    std::error_code error;
    fs::create_directory(folder, error);
    std::string copy = folder + "/" + fs::path(built).filename().string();
    // A script that runs its program under an emulator keeps that program
    // beside it, as PROGRAM.target: the pair is copied together.
    for (const std::string& suffix : {std::string(), std::string(".target")}) {
      if (!suffix.empty() && !fs::exists(built + suffix)) continue;
      fs::copy_file(built + suffix, copy + suffix, fs::copy_options::overwrite_existing, error);
      if (error || ::chmod((copy + suffix).c_str(), 0755) != 0) return built;
    }
    if (::chmod(folder.c_str(), 0755) != 0) return built;
    return copy;
  }

  std::mutex lock_;
  std::string dir_;
  std::map<std::string, std::string> made_;
};

}  // namespace

std::optional<std::string> whyOthersCannotRun(const std::string& path) {
  fs::path absolute = fs::absolute(path).lexically_normal();
  struct stat info {};
  if (::stat(absolute.c_str(), &info) != 0) return path + " cannot be looked at";
  if ((info.st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH)) {
    return path + " may not be read and run by other accounts";
  }
  for (fs::path dir = absolute.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (::stat(dir.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
      return "other accounts may not pass through " + dir.string() + " to reach " + path;
    }
    if (dir == dir.root_path()) break;
  }
  struct statvfs mount {};
  if (::statvfs(absolute.c_str(), &mount) == 0 && (mount.f_flag & ST_NOEXEC) != 0) {
    return path + " is on a file system mounted without execution";
  }
  return std::nullopt;
}

std::string forEveryAccount(const std::string& built) {
  if (!whyOthersCannotRun(built)) return built;
  static Copies copies;
  return copies.of(built);
}

}  // namespace mossbell::support
