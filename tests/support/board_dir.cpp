#include "support/board_dir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace mossbell::support {

namespace {

// Creates a new directory of a random name in the system's temporary
// directory, readable and writable by this account only where the system
// has such permissions; throws when none can be made.
std::string makeFreshDirectory() {
  std::random_device seed;
  std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / ("mossbell-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, error);
      return candidate.string();
    }
  }
  throw std::runtime_error("cannot create a temporary directory in " + base.string());
}

// Gives this account back the right to change everything under `root`
// that a test took it away from (a read-only file cannot be removed on some
// systems, a closed directory cannot be emptied on any). Links, and files
// with more than one name, are left alone, so nothing outside `root`
// changes. Failures are ignored.
void reopenForRemoval(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
  std::error_code walking;
  fs::recursive_directory_iterator entry(root, fs::directory_options::skip_permission_denied,
                                         walking);
  for (; !walking && entry != fs::recursive_directory_iterator(); entry.increment(walking)) {
    std::error_code unreadable;
    fs::file_status status = entry->symlink_status(unreadable);
    if (unreadable) continue;
    if (fs::is_directory(status)) {
      fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    } else if (fs::is_regular_file(status) && entry->hard_link_count(unreadable) == 1 &&
               (status.permissions() & fs::perms::owner_write) == fs::perms::none) {
      fs::permissions(entry->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    }
  }
}

}  // namespace

BoardDir::BoardDir() {
  path_ = makeFreshDirectory();
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

BoardDir::~BoardDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  reopenForRemoval(path_);
  std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool fileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::symlink_status(path, ignored).type() !=
             std::filesystem::file_type::not_found &&
         !ignored;
}

bool isDirectory(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

std::string currentDirectory() {
  return std::filesystem::current_path().string();
}

std::string baseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::string emptyHistory() {
  std::string lines;
  for (int i = 0; i < 15; ++i) lines += "\r\n";
  return lines;
}

std::string callerRecord(std::string_view name, std::string_view middle, std::string_view right) {
  std::string record(name);
  record.resize(142, '\0');
  record += middle;
  record += right;
  return record;
}

std::string configuration(std::string_view title, std::string_view recordPath,
                          std::string_view base, std::string_view colours) {
  std::string text;
  for (char c : colours) text += c == ',' ? std::string("\r\n") : std::string(1, c);
  for (std::string_view line :
       {std::string_view("\r\n"), title, std::string_view("\r\n"), recordPath,
        std::string_view("\r\n"), base, std::string_view("\r\n")}) {
    text += line;
  }
  return text;
}

std::string oldHistory() {
  std::string text;
  for (int i = 0; i < 5; ++i) text += "Earlier " + std::to_string(i) + "\r\nTown\r\n1:00\r\n";
  return text;
}

void writeBoard(const BoardContents& board) {
  writeFile("MossBell.Cfg", configuration(board.title, board.recordPath, board.base));
  writeFile(board.recordPath, callerRecord(board.callerName));
  writeFile("DONOT.INC", board.exclusions);
  writeFile("MOSSBELL.DAT", board.history);
}

}  // namespace mossbell::support
