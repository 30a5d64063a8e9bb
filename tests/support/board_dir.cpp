#include "support/board_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace mossbell::support {

BoardDir::BoardDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mossbell-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

BoardDir::~BoardDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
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
