// The Windows platform layer on its own: what the rest of the program relies
// on from files, the history replace, the lock and the command interpreter.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/win32_seam.h"
#include "support/board_dir.h"

namespace mossbell::platform {
namespace {

using support::BoardDir;
using support::fileExists;
using support::readFile;
using support::writeFile;

// A handle on `path` held by "another program" (sharing read, write and
// delete, as a reader that lets files be replaced would) for `holdMs`.
class HeldOpen {
 public:
  explicit HeldOpen(const char* path,
                    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)
      : handle_(::CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldOpen() { release(); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
  void release() {
    if (held()) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

class Win32Files : public testing::Test {
 protected:
  BoardDir dir_;
  std::unique_ptr<FileSystem> files_ = makeFileSystem();
};

TEST_F(Win32Files, ReadingAtOrPastTheEndIsSuccessWithNoBytes) {
  writeFile("A.TXT", "abc");
  FileHandle file;
  ASSERT_TRUE(files_->openExisting("A.TXT", OpenMode::readOnly, file).ok());
  char buffer[8];
  std::size_t got = 99;
  EXPECT_TRUE(file->readAt(3, buffer, sizeof buffer, got).ok());
  EXPECT_EQ(got, 0U);
  EXPECT_TRUE(file->readAt(100, buffer, sizeof buffer, got).ok());
  EXPECT_EQ(got, 0U);
  EXPECT_TRUE(file->readAt(1, buffer, sizeof buffer, got).ok());
  EXPECT_EQ(std::string(buffer, got), "bc");
}

TEST_F(Win32Files, OpensOnlyDiskFilesButWritesToADevice) {
  std::filesystem::create_directory("SUB");
  FileHandle file;
  EXPECT_EQ(files_->openExisting("SUB", OpenMode::readOnly, file).kind, ErrorKind::notRegularFile);
  EXPECT_EQ(files_->openExisting("MISSING", OpenMode::readOnly, file).kind, ErrorKind::notFound);
  EXPECT_EQ(files_->openExisting("NOWHERE\\A.TXT", OpenMode::readOnly, file).kind,
            ErrorKind::notFound);
  EXPECT_EQ(files_->openExisting("NUL", OpenMode::readOnly, file).kind, ErrorKind::notRegularFile);
  EXPECT_FALSE(file);
  ASSERT_TRUE(files_->openExisting("NUL", OpenMode::writeOnly, file).ok());
  std::size_t written = 0;
  EXPECT_TRUE(file->writeAt(0, "bytes", 5, written).ok());
  EXPECT_EQ(written, 5U);
  EXPECT_TRUE(file->flushToDisk().ok());
  EXPECT_TRUE(file->close().ok());
  EXPECT_EQ(files_->openExisting(std::string_view("A\0B", 3), OpenMode::readOnly, file).kind,
            ErrorKind::badName);
}

TEST_F(Win32Files, TruncatedOpenEmptiesAFileAndWritesExactBytes) {
  writeFile("B.TXT", "old content");
  FileHandle file;
  ASSERT_TRUE(files_->openTruncated("B.TXT", file).ok());
  std::size_t written = 0;
  ASSERT_TRUE(file->writeAt(0, "a\nb\r\n\x1a", 6, written).ok());
  ASSERT_TRUE(file->close().ok());
  EXPECT_EQ(readFile("B.TXT"), "a\nb\r\n\x1a");
}

// Replaces A.TXT by "new" through the layer's replacement.
Status replaceWithNew(FileSystem& files) {
  std::unique_ptr<Replacement> replacement;
  Status status = files.openForReplace("A.TXT", "A.NEW", replacement);
  if (!status.ok()) return status;
  replacement->takeOriginal().reset();
  FileHandle fresh;
  status = replacement->createNew(fresh);
  if (!status.ok()) return status;
  std::size_t written = 0;
  status = fresh->writeAt(0, "new", 3, written);
  if (status.ok()) status = fresh->flushToDisk();
  if (status.ok()) status = fresh->close();
  if (status.ok()) status = replacement->commit();
  return status;
}

TEST_F(Win32Files, ReplaceKeepsTheHiddenAttributeAndLeavesNoNewFile) {
  writeFile("A.TXT", "old");
  ASSERT_NE(::SetFileAttributesA("A.TXT", FILE_ATTRIBUTE_HIDDEN), 0);
  ASSERT_TRUE(replaceWithNew(*files_).ok());
  EXPECT_EQ(readFile("A.TXT"), "new");
  EXPECT_NE(::GetFileAttributesA("A.TXT") & FILE_ATTRIBUTE_HIDDEN, 0U);
  EXPECT_FALSE(fileExists("A.NEW"));
}

// A file named another way than the system names it (letter case, the
// other separator, a full path, and under wine another drive that leads to
// the same folder, as a mapped drive does) is no link: it is replaced under
// its name.
TEST_F(Win32Files, AFileNamedAnotherWayIsReplacedAsItself) {
  std::filesystem::create_directory("SUB");
  std::vector<std::string> names{"a.txt", dir_.path() + "/sub/a.txt"};
  char prefix[MAX_PATH];
  DWORD length = ::GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH);
  if (length > 0 && length < MAX_PATH && dir_.path().rfind("C:\\", 0) == 0) {
    names.push_back("Z:" + std::string(prefix, length) + "\\drive_c" + dir_.path().substr(2) +
                    "\\b.txt");
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    writeFile(name, "old");
    std::unique_ptr<Replacement> replacement;
    ASSERT_TRUE(files_->openForReplace(name, "A.NEW", replacement).ok());
    EXPECT_FALSE(replacement->reachedThroughLink());
  }
}

TEST_F(Win32Files, ReplaceWaitsForAReaderThatLetsGoSoon) {
  writeFile("A.TXT", "old");
  HeldOpen reader("A.TXT");
  ASSERT_TRUE(reader.held());
  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    reader.release();
  });
  Status status = replaceWithNew(*files_);
  letGo.join();
  EXPECT_TRUE(status.ok()) << status.operation << ": " << status.errorText;
  EXPECT_EQ(readFile("A.TXT"), "new");
}

TEST_F(Win32Files, ReplaceThatCannotHappenKeepsTheOldFileAndRemovesTheNewOne) {
  writeFile("A.TXT", "old");
  HeldOpen reader("A.TXT");
  ASSERT_TRUE(reader.held());
  Status status = replaceWithNew(*files_);
  EXPECT_EQ(status.kind, ErrorKind::accessDenied) << status.operation << ": " << status.errorText;
  reader.release();
  EXPECT_EQ(readFile("A.TXT"), "old");
  EXPECT_FALSE(fileExists("A.NEW"));
}

TEST_F(Win32Files, ReplaceOfAReadOnlyFileIsRefusedBeforeAnythingIsWritten) {
  writeFile("A.TXT", "old");
  ASSERT_NE(::SetFileAttributesA("A.TXT", FILE_ATTRIBUTE_READONLY), 0);
  EXPECT_EQ(replaceWithNew(*files_).kind, ErrorKind::accessDenied);
  ::SetFileAttributesA("A.TXT", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(readFile("A.TXT"), "old");
  EXPECT_FALSE(fileExists("A.NEW"));
}

TEST_F(Win32Files, AStaleNewFileIsReplacedNotWrittenThrough) {
  writeFile("A.TXT", "old");
  writeFile("A.NEW", "stale and longer");
  ASSERT_TRUE(replaceWithNew(*files_).ok());
  EXPECT_EQ(readFile("A.TXT"), "new");
  EXPECT_FALSE(fileExists("A.NEW"));
}

TEST_F(Win32Files, CreatingTakesTheNameOnlyWhenNothingHasIt) {
  std::unique_ptr<Replacement> replacement;
  ASSERT_TRUE(files_->openForCreate("C.TXT", "C.NEW", replacement).ok());
  FileHandle fresh;
  ASSERT_TRUE(replacement->createNew(fresh).ok());
  ASSERT_TRUE(fresh->close().ok());
  writeFile("C.TXT", "there first");
  EXPECT_FALSE(replacement->commit().ok());
  replacement.reset();
  EXPECT_EQ(readFile("C.TXT"), "there first");
  EXPECT_FALSE(fileExists("C.NEW"));
}

TEST_F(Win32Files, TheLockIsExclusiveAndItsFileCannotBeDeletedWhileHeld) {
  FileHandle first;
  ASSERT_TRUE(files_->lockExclusive("MOSSBELL.LCK", "MOSSBELL.DAT", 1000, first).ok());
  EXPECT_EQ(::DeleteFileA("MOSSBELL.LCK"), 0);
  FileHandle second;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(files_->lockExclusive("MOSSBELL.LCK", "MOSSBELL.DAT", 150, second).kind,
            ErrorKind::timedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  EXPECT_FALSE(second);
  ASSERT_TRUE(first->close().ok());
  EXPECT_TRUE(files_->lockExclusive("MOSSBELL.LCK", "MOSSBELL.DAT", 150, second).ok());
}

// Windows enforces a lock on reads and writes: the lock covers one byte far
// past the file's end, so another program still reads and writes its bytes.
TEST_F(Win32Files, TheLockLeavesTheFilesBytesToOthers) {
  FileHandle lock;
  ASSERT_TRUE(files_->lockExclusive("MOSSBELL.LCK", "MOSSBELL.DAT", 1000, lock).ok());
  HANDLE other =
      ::CreateFileA("MOSSBELL.LCK", GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_NE(::WriteFile(other, "abc", 3, &n, nullptr), 0) << ::GetLastError();
  OVERLAPPED start{};
  char buffer[4];
  EXPECT_NE(::ReadFile(other, buffer, sizeof buffer, &n, &start), 0) << ::GetLastError();
  EXPECT_EQ(n, 3U);
  ::CloseHandle(other);
}

// A lock file with a second name (a hard link to a board file, say) is
// refused: holding it would lock that file.
TEST_F(Win32Files, AHardLinkedLockFileIsRefused) {
  writeFile("DONOT.INC", "SYSOP\r\n");
  ASSERT_NE(::CreateHardLinkA("MOSSBELL.LCK", "DONOT.INC", nullptr), 0);
  FileHandle lock;
  EXPECT_EQ(files_->lockExclusive("MOSSBELL.LCK", "MOSSBELL.DAT", 150, lock).kind,
            ErrorKind::linkRefused);
  EXPECT_FALSE(lock);
  EXPECT_EQ(readFile("DONOT.INC"), "SYSOP\r\n");
}

// Every file the file system opens, through each of its operations, is
// opened as a client that no pipe server may act as; a path into a device
// namespace or to a named pipe is refused before anything is opened.
TEST(Win32Opens, EveryOpenForbidsImpersonationAndPipePathsOpenNothing) {
  BoardDir dir;
  std::vector<std::pair<std::wstring, DWORD>> opens;
  std::unique_ptr<FileSystem> files =
      makeFileSystemWith([&](const wchar_t* path, DWORD access, DWORD share,
                             SECURITY_ATTRIBUTES* security, DWORD disposition, DWORD flags) {
        opens.emplace_back(path, flags);
        return ::CreateFileW(path, access, share, security, disposition, flags, nullptr);
      });
  writeFile("A.TXT", "old");
  FileHandle file;
  ASSERT_TRUE(files->openExisting("A.TXT", OpenMode::readWrite, file).ok());
  ASSERT_TRUE(files->openTruncated("B.TXT", file).ok());
  ASSERT_TRUE(files->openOrCreateReadWrite("C.TXT", file).ok());
  ASSERT_TRUE(files->createEmpty("D.TXT").ok());
  ASSERT_TRUE(files->modelNewFilesOn("A.TXT").ok());
  ASSERT_TRUE(replaceWithNew(*files).ok());
  ASSERT_TRUE(files->lockExclusive("MOSSBELL.LCK", "MOSSBELL.DAT", 1000, file).ok());
  file.reset();
  ASSERT_GE(opens.size(), 8U);
  constexpr DWORD identifyOnly = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
  for (const auto& [path, flags] : opens) {
    EXPECT_EQ(flags & (identifyOnly | SECURITY_CONTEXT_TRACKING | SECURITY_EFFECTIVE_ONLY |
                       SECURITY_DELEGATION),
              identifyOnly)
        << std::filesystem::path(path).string();
  }
  opens.clear();
  for (const char* elsewhere : {"\\\\.\\pipe\\mossbell", "//./pipe/mossbell", "\\\\?\\C:\\A.TXT",
                                "\\\\.\\C:", "\\\\server\\PIPE\\x", "\\??\\C:\\A.TXT"}) {
    SCOPED_TRACE(elsewhere);
    EXPECT_EQ(files->openExisting(elsewhere, OpenMode::readOnly, file).kind, ErrorKind::badName);
    EXPECT_EQ(files->openTruncated(elsewhere, file).kind, ErrorKind::badName);
    EXPECT_EQ(files->createEmpty(elsewhere).kind, ErrorKind::badName);
    EXPECT_EQ(files->lockExclusive(elsewhere, "MOSSBELL.DAT", 10, file).kind, ErrorKind::badName);
    std::unique_ptr<Replacement> replacement;
    EXPECT_EQ(files->openForReplace(elsewhere, "A.NEW", replacement).kind, ErrorKind::badName);
  }
  EXPECT_TRUE(opens.empty());
}

// A path that names a stream of a file is refused before anything is
// opened, through each operation.
TEST(Win32Opens, StreamPathsOpenNothing) {
  BoardDir dir;
  int opens = 0;
  std::unique_ptr<FileSystem> files =
      makeFileSystemWith([&](const wchar_t* path, DWORD access, DWORD share,
                             SECURITY_ATTRIBUTES* security, DWORD disposition, DWORD flags) {
        ++opens;
        return ::CreateFileW(path, access, share, security, disposition, flags, nullptr);
      });
  writeFile("A.TXT", "old");
  FileHandle file;
  for (const char* stream : {"A.TXT:evil", "A.TXT::$DATA", "C:A.TXT:x", ".\\A.TXT:x.ans"}) {
    SCOPED_TRACE(stream);
    EXPECT_EQ(files->openExisting(stream, OpenMode::readOnly, file).kind, ErrorKind::badName);
    EXPECT_EQ(files->openTruncated(stream, file).kind, ErrorKind::badName);
    EXPECT_EQ(files->createEmpty(stream).kind, ErrorKind::badName);
    EXPECT_EQ(files->lockExclusive(stream, "MOSSBELL.DAT", 10, file).kind, ErrorKind::badName);
    std::unique_ptr<Replacement> replacement;
    EXPECT_EQ(files->openForReplace(stream, "A.NEW", replacement).kind, ErrorKind::badName);
  }
  EXPECT_EQ(opens, 0);
  EXPECT_EQ(readFile("A.TXT"), "old");
}

// The link rules, by owners: a link is followed when it is the running
// account's (or the Administrators group's, for an administrator) or its
// target's owner's; a file with more names is used when it is the running
// account's or the board directory's owner's.
TEST(Win32Trust, LinksAndSecondNamesByTheirOwners) {
  const std::wstring me = L"S-1-5-21-1-2-3-1001";
  const std::wstring admins = L"S-1-5-32-544";
  const std::wstring board = L"S-1-5-21-1-2-3-1002";
  const std::wstring other = L"S-1-5-21-1-2-3-1003";
  const std::vector<std::wstring> running{me, admins};
  struct LinkCase {
    std::optional<std::wstring> link;
    std::optional<std::wstring> target;
    bool followed;
  };
  for (const LinkCase& c :
       {LinkCase{me, other, true}, LinkCase{admins, other, true}, LinkCase{other, other, true},
        LinkCase{other, me, false}, LinkCase{other, board, false},
        LinkCase{other, std::nullopt, false}, LinkCase{std::nullopt, std::nullopt, false}}) {
    EXPECT_EQ(mayFollowLink(c.link, c.target, running), c.followed)
        << std::filesystem::path(c.link.value_or(L"none")).string() << " -> "
        << std::filesystem::path(c.target.value_or(L"none")).string();
  }
  struct NamesCase {
    DWORD names;
    std::optional<std::wstring> owner;
    bool used;
  };
  for (const NamesCase& c :
       {NamesCase{1, other, true}, NamesCase{2, me, true}, NamesCase{2, admins, true},
        NamesCase{2, board, true}, NamesCase{2, other, false}, NamesCase{3, std::nullopt, false}}) {
    EXPECT_EQ(mayUseFileWithNames(c.names, c.owner, running, board), c.used)
        << c.names << " " << std::filesystem::path(c.owner.value_or(L"none")).string();
  }
  EXPECT_FALSE(mayUseFileWithNames(2, board, running, std::nullopt));
}

// Two paths name the same file when the volume and file index agree:
// another letter case, the current directory before it, a second name.
TEST(Win32Inspection, SameFileByVolumeAndIndex) {
  BoardDir dir;
  writeFile("A.TXT", "a");
  writeFile("B.TXT", "b");
  ASSERT_NE(::CreateHardLinkW(L"SECOND.TXT", L"A.TXT", nullptr), 0);
  std::unique_ptr<BoardInspection> inspection = makeBoardInspection();
  for (const char* same : {"A.TXT", "a.txt", ".\\A.TXT", "./a.TXT", "SECOND.TXT"}) {
    EXPECT_TRUE(inspection->sameFile(same, "A.TXT")) << same;
  }
  for (const char* other : {"B.TXT", "MISSING.TXT", "NUL", "A.TXT:x"}) {
    EXPECT_FALSE(inspection->sameFile(other, "A.TXT")) << other;
    EXPECT_FALSE(inspection->sameFile("A.TXT", other)) << other;
  }
}

TEST(Win32Inspection, PathsFitByTheSystemsLimits) {
  std::unique_ptr<BoardInspection> inspection = makeBoardInspection();
  EXPECT_TRUE(inspection->pathFits("C:\\" + std::string(255, 'a')));
  EXPECT_FALSE(inspection->pathFits("C:\\" + std::string(256, 'a')));
  EXPECT_FALSE(inspection->pathFits(std::string(130, 'a') + "\\" + std::string(130, 'b')));
}

// The environment variable `name` set to `value` for the object's life,
// then put back.
class VariableSetTo {
 public:
  VariableSetTo(const char* name, const std::string& value) : name_(name) {
    DWORD size = ::GetEnvironmentVariableA(name, nullptr, 0);
    if (size > 0) {
      saved_.resize(size);
      saved_.resize(::GetEnvironmentVariableA(name, saved_.data(), size));
      had_ = true;
    }
    ::SetEnvironmentVariableA(name, value.c_str());
  }
  ~VariableSetTo() { ::SetEnvironmentVariableA(name_, had_ ? saved_.c_str() : nullptr); }
  VariableSetTo(const VariableSetTo&) = delete;
  VariableSetTo& operator=(const VariableSetTo&) = delete;

 private:
  const char* name_;
  std::string saved_;
  bool had_ = false;
};

class Win32Processes : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory("bin");
    writeFile("bin\\maker.bat", "@echo made>MADE.TXT\r\n");
  }
  BoardDir dir_;
  std::unique_ptr<ProcessRunner> processes_ = makeProcessRunner();
};

TEST_F(Win32Processes, APathTheInterpreterWouldExpandIsRefusedBeforeAnythingStarts) {
  VariableSetTo path("PATH", dir_.path() + "\\bin");
  Status status = processes_->runWithPath("maker", "%PATH%.ans");
  EXPECT_EQ(status.kind, ErrorKind::badName);
  EXPECT_FALSE(fileExists("MADE.TXT"));
  ASSERT_TRUE(processes_->runWithPath("maker", "plain.ans").ok());
  EXPECT_TRUE(fileExists("MADE.TXT"));
}

// A program is looked up in the folders of PATH alone, by PATHEXT's
// endings: one in the current directory is neither found nor started
// unless PATH names that directory.
TEST_F(Win32Processes, AProgramIsFoundOnPathAloneAndByItsFullPath) {
  writeFile("planted.bat", "@echo made>MADE.TXT\r\n");
  VariableSetTo endings("PATHEXT", ".COM;.EXE;.BAT;.CMD");
  VariableSetTo path("PATH", dir_.path() + "\\bin");
  EXPECT_EQ(processes_->findOnPath("planted"), std::nullopt);
  EXPECT_TRUE(processes_->runWithPath("planted", "plain.ans").ok());
  EXPECT_FALSE(fileExists("MADE.TXT"));
  std::optional<std::string> found = processes_->findOnPath("maker");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, dir_.path() + "\\bin\\maker.BAT");
  VariableSetTo relative("PATH", "bin");
  EXPECT_EQ(processes_->findOnPath("maker"), found);
  VariableSetTo quoted("PATH", "\"" + dir_.path() + "\\bin\";C:\\nowhere");
  EXPECT_EQ(processes_->findOnPath("maker"), found);
  VariableSetTo here("PATH", ".");
  EXPECT_EQ(processes_->findOnPath("planted"), dir_.path() + "\\planted.BAT");
}

// A console of 80 columns by 300 rows, its window rows 100 to 124, the
// cursor at column 10 of row 110.
CONSOLE_SCREEN_BUFFER_INFO consoleAt(SHORT x, SHORT y) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  info.dwSize = {80, 300};
  info.srWindow = {0, 100, 79, 124};
  info.dwCursorPosition = {x, y};
  return info;
}

ConsoleChange changeOf(std::string_view sequence, const CONSOLE_SCREEN_BUFFER_INFO& info,
                       WORD attribute) {
  std::optional<ScreenSequence> read = readScreenSequence(sequence);
  EXPECT_TRUE(read) << sequence.substr(1);
  if (!read) return ConsoleChange{attribute, false, std::nullopt};
  return consoleAfter(*read, info, attribute);
}

// Every command of the console's contract, as the console code sends it,
// does what it asks to the console: the cursor moves within the window,
// clear blanks it, colour sets the attribute.
TEST(Win32ConsoleScreen, ObeysEveryCommandOfTheContract) {
  struct Expected {
    ScreenCommand command;
    bool blank;
    std::optional<COORD> cursor;  // from column 10 of row 110
  };
  const Expected expected[] = {
      {ScreenCommand::colour, false, std::nullopt}, {ScreenCommand::clear, true, std::nullopt},
      {ScreenCommand::home, false, COORD{0, 100}},  {ScreenCommand::up, false, COORD{10, 109}},
      {ScreenCommand::down, false, COORD{10, 111}}, {ScreenCommand::right, false, COORD{11, 110}},
      {ScreenCommand::left, false, COORD{9, 110}},
  };
  ASSERT_EQ(std::size(expected), screenCommands.size());
  for (const Expected& e : expected) {
    ConsoleChange change = changeOf(sequenceOf(e.command), consoleAt(10, 110), 0x1E);
    EXPECT_EQ(change.blankWindow, e.blank) << static_cast<int>(e.command);
    ASSERT_EQ(change.cursor.has_value(), e.cursor.has_value()) << static_cast<int>(e.command);
    if (e.cursor) {
      EXPECT_EQ(change.cursor->X, e.cursor->X) << static_cast<int>(e.command);
      EXPECT_EQ(change.cursor->Y, e.cursor->Y) << static_cast<int>(e.command);
    }
    WORD attribute = e.command == ScreenCommand::colour ? 0x07 : 0x1E;  // the reset: light grey
    EXPECT_EQ(change.attribute, attribute) << static_cast<int>(e.command);
  }
}

// At the window's edges the cursor stays where it is.
TEST(Win32ConsoleScreen, CursorStopsAtTheWindowsEdges) {
  struct Edge {
    ScreenCommand command;
    SHORT x, y;
  };
  for (const Edge& e : {Edge{ScreenCommand::up, 5, 100}, Edge{ScreenCommand::down, 5, 124},
                        Edge{ScreenCommand::right, 79, 110}, Edge{ScreenCommand::left, 0, 110}}) {
    ConsoleChange change = changeOf(sequenceOf(e.command), consoleAt(e.x, e.y), 0x07);
    ASSERT_TRUE(change.cursor);
    EXPECT_EQ(change.cursor->X, e.x) << static_cast<int>(e.command);
    EXPECT_EQ(change.cursor->Y, e.y) << static_cast<int>(e.command);
  }
}

// Every ANSI colour pair the console can send becomes the console attribute
// of the same colours (the console's bits: blue 1, green 2, red 4, bright 8;
// the background's four bits above).
TEST(Win32ConsoleScreen, EveryColourPairBecomesItsAttribute) {
  constexpr WORD bitsOfDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI red 1, green 2, blue 4
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 16; ++bg) {
      WORD want = static_cast<WORD>(bitsOfDigit[fg & 7] | (fg & 8) |
                                    ((bitsOfDigit[bg & 7] | (bg & 8)) << 4));
      ConsoleChange change = changeOf(colourSequence(fg, bg), consoleAt(0, 100), 0x07);
      EXPECT_EQ(change.attribute, want) << fg << " on " << bg;
      EXPECT_FALSE(change.cursor);
    }
  }
  // Bold brightens the foreground, and a dark colour after it stays bright.
  EXPECT_EQ(changeOf("\x1b[1;31m", consoleAt(0, 100), 0x07).attribute, 0x0C);
}

}  // namespace
}  // namespace mossbell::platform
