/*
 * Implements the "system" file system on Windows with wide-character Win32 calls: paths come in as
 * UTF-8 and go through wideText, and names going out go through utf8Text. WinPlugin answers
 * existence tests from file attributes, opens WinStreamWorker streams over CreateFileW handles,
 * lists folders with WinFindFiles, and wraps move, replace, copy, delete, touch, link reading and
 * folder creation. Errors become exceptions carrying the GetLastError code; when opening,
 * file_not_found, is_directory and access_denied are picked out. systemText retries the calls that
 * fill a caller-sized buffer, for the temp folder, the current folder and full paths.
 */
#include "b_exception.h"
#include "b_path.h"
#include "b_platform_fs.h"
#include "b_win_text.h"

#include <windows.h>
// The shell's and the device-control declarations need windows.h first.
#include <shellapi.h>
#include <winioctl.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

namespace base::fs {
namespace {

using platform::wideText;

// Both codes mean a missing name: either the file itself or a folder on its path.
bool isNotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

[[noreturn]] void fail(const char* function, std::string_view what, std::string_view path, DWORD error) {
  raise<api_exception>(function, fmt::format("{} '{}'", what, path), error);
}

// Gives INVALID_FILE_ATTRIBUTES when the path is missing or can't be examined; callers treat that
// as not there.
DWORD attributesOf(std::string_view path) { return GetFileAttributesW(wideText(path).c_str()); }

// Closes a system handle when it goes.
struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

// Sets which other opens may share the file while it is open; with neither bit the file is held
// exclusively.
DWORD shareMode(std::uint32_t mode) {
  const bool read = mode & shareRead;
  if (mode & shareWrite) return read ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_WRITE;
  return read ? FILE_SHARE_READ : 0;
}

// Maps the create, new and truncate bits to CreateFileW's rule: openCreate|openWrite|openTruncate
// gives CREATE_ALWAYS, openCreate alone OPEN_ALWAYS, and neither OPEN_EXISTING.
DWORD creationRule(std::uint32_t mode) {
  // A file opened only for reading is never emptied.
  const bool truncate = (mode & openTruncate) && (mode & openWrite);
  // openNew counts only with openCreate and then wins over truncation; an existing file makes the
  // open fail.
  if ((mode & openCreate) && (mode & openNew)) return CREATE_NEW;
  if (mode & openCreate) return truncate ? CREATE_ALWAYS : OPEN_ALWAYS;
  return truncate ? TRUNCATE_EXISTING : OPEN_EXISTING;
}

// A file opened with CreateFileW; reads and writes go straight to the system.
class WinStreamWorker final : public StreamWorker {
 public:
  WinStreamWorker(const base::string& path, std::uint32_t mode, bool followLinks)
      : StreamWorker(platform::fileStreamCapabilities(mode), path), m_mode(mode), m_followLinks(followLinks) {
    // With neither the read nor the write bit the access is 0, which opens the file only to query
    // it.
    const DWORD access = ((mode & openRead) ? GENERIC_READ : 0) | ((mode & openWrite) ? GENERIC_WRITE : 0);
    const DWORD flags =
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    m_file = CreateFileW(wideText(path).c_str(), access, shareMode(mode), nullptr, creationRule(mode), flags, nullptr);
    if (m_file != INVALID_HANDLE_VALUE) return;
    const DWORD error = GetLastError();
    if (isNotFound(error)) {
      raise<file_not_found>("base::fs::WinPlugin::openFile",
                            fmt::format("Can't open '{}': {}", path, systemErrorText(error)), path);
    }
    // Windows refuses a directory as access denied: the path tells which it was.
    const DWORD attributes = GetFileAttributesW(wideText(path).c_str());
    // The directory test comes before the access-denied one because Windows reports both with the
    // same code.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      raise<is_directory>("base::fs::WinPlugin::openFile", fmt::format("Can't open '{}'", path), error, path);
    }
    if (error == ERROR_ACCESS_DENIED) {
      raise<access_denied>("base::fs::WinPlugin::openFile", fmt::format("Can't open '{}'", path), error, path);
    }
    fail("base::fs::WinPlugin::openFile", "Can't open", path, error);
  }
  ~WinStreamWorker() override { closeFile(); }

  // A single ReadFile call; at the end of the file it succeeds with fewer bytes or 0. The hasher
  // sees exactly what was read.
  std::uint32_t read(void* buffer, std::uint32_t count) override {
    DWORD got = 0;
    if (!ReadFile(m_file, buffer, count, &got, nullptr))
      fail("base::fs::WinPlugin::readFile", "Can't read", name(), GetLastError());
    if (hasher() && got) hasher()->update(buffer, got);
    return got;
  }
  // Returns the count that WriteFile reports.
  std::uint32_t write(const void* buffer, std::uint32_t count) override {
    DWORD put = 0;
    if (!WriteFile(m_file, buffer, count, &put, nullptr))
      fail("base::fs::WinPlugin::writeFile", "Can't write", name(), GetLastError());
    return put;
  }
  std::int64_t setPosition(std::int64_t offset, std::uint32_t origin) override {
    // The old position is needed only with a hasher, to log a real move.
    const std::int64_t previous = hasher() ? getPosition() : 0;
    const std::int64_t position = move(offset, origin, "base::fs::WinPlugin::fileSetPosition");
    if (hasher() && position != previous) platform::logHashedMove(previous);
    return position;
  }
  std::int64_t getPosition() override { return move(0, seekCurrent, "base::fs::WinPlugin::fileGetPosition"); }
  std::int64_t getSize() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(m_file, &size))
      fail("base::fs::WinPlugin::fileGetSize", "Can't tell the size of", name(), GetLastError());
    return size.QuadPart;
  }
  void setSize(std::int64_t size) override {
    // SetEndOfFile cuts or grows the file at the pointer, so the pointer goes to the new size
    // first and back afterwards, clamped to the new end: at 100, setSize(40) leaves 40 and
    // setSize(200) leaves 100.
    const std::int64_t previous = getPosition();
    move(size, seekBegin, "base::fs::WinPlugin::fileTrunc");
    if (!SetEndOfFile(m_file))
      fail("base::fs::WinPlugin::fileTrunc", "Can't change the size of", name(), GetLastError());
    move(std::min(previous, size), seekBegin, "base::fs::WinPlugin::fileTrunc");
  }
  bool isEOF() override { return getPosition() >= getSize(); }
  void flush() override {
    if ((capabilities() & capWrite) && !FlushFileBuffers(m_file)) {
      fail("base::fs::WinPlugin::fileFlush", "Can't flush", name(), GetLastError());
    }
  }
  void close() override {
    closeFile();
    setCapabilities(0);
  }
  Stream reopen() override {
    return Stream::adopt(new WinStreamWorker(name(), platform::reopenMode(m_mode), m_followLinks));
  }

 private:
  // seekBegin, seekCurrent and seekEnd map to FILE_BEGIN, FILE_CURRENT and FILE_END; an origin
  // above seekEnd fails with ERROR_INVALID_PARAMETER before any call. Returns the new position.
  std::int64_t move(std::int64_t offset, std::uint32_t origin, const char* function) {
    const DWORD method = origin == seekBegin ? FILE_BEGIN : origin == seekCurrent ? FILE_CURRENT : FILE_END;
    if (origin > seekEnd) fail(function, "Can't move in", name(), ERROR_INVALID_PARAMETER);
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(m_file, distance, &position, method)) fail(function, "Can't move in", name(), GetLastError());
    return position.QuadPart;
  }
  void closeFile() {
    if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
  }

  HANDLE m_file = INVALID_HANDLE_VALUE;
  std::uint32_t m_mode;
  bool m_followLinks;
};

// The files (Files true) or the sub-directories whose names match a pattern.
template <bool Files>
class WinFindFiles final : public IEnum {
 public:
  explicit WinFindFiles(std::string_view pattern) : m_directory(getDirectory(pattern)) {
    // FindFirstFileW already yields the first entry, so the constructor only has to check it.
    m_search = FindFirstFileW(wideText(pattern).c_str(), &m_entry);
    if (m_search == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // No match at all is an empty listing, not an error: m_search stays invalid and atEnd() is
      // true.
      if (error == ERROR_FILE_NOT_FOUND) return;
      fail(Files ? "base::fs::WinFindFiles<1>::WinFindFiles" : "base::fs::WinFindFiles<0>::WinFindFiles",
           "Can't search for files", pattern, error);
    }
    // If the first entry is not one to list, moves on to the first that is.
    if (!listed()) advance();
  }
  ~WinFindFiles() override { closeSearch(); }

  bool atEnd() const override { return m_search == INVALID_HANDLE_VALUE; }
  void next() override {
    if (atEnd()) raise<exception>("base::fs::WinFindFiles::next", "invalid call to WinFindFiles::next()");
    advance();
  }
  // At the end the name and the attributes read as empty and 0.
  base::string name() const override { return atEnd() ? base::string() : platform::utf8Text(m_entry.cFileName); }
  base::string directory() const override { return m_directory; }
  // The raw Win32 attribute bits of the entry.
  std::uint32_t attributes() const override { return atEnd() ? 0 : m_entry.dwFileAttributes; }
  std::int64_t size() const override {
    if (atEnd() || (m_entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296 bytes.
    return (static_cast<std::int64_t>(m_entry.nFileSizeHigh) << 32) | m_entry.nFileSizeLow;
  }
  std::int64_t modifiedTime() const override {
    if (atEnd()) return 0;
    // File times count 100 ns steps from 1601-01-01.
    const std::int64_t ticks = (static_cast<std::int64_t>(m_entry.ftLastWriteTime.dwHighDateTime) << 32) |
                               m_entry.ftLastWriteTime.dwLowDateTime;
    // Subtracting the 100 ns ticks from 1601 to 1970 and dividing by ten million gives seconds
    // since 1970, the scale the POSIX listing returns.
    return (ticks - 116444736000000000LL) / 10000000;
  }

 private:
  bool listed() const {
    return platform::listsEntry(platform::utf8Text(m_entry.cFileName),
                                (m_entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, Files);
  }
  // The current entry was already seen, so at least one FindNextFileW runs before listed() is
  // asked.
  void advance() {
    do {
      if (!FindNextFileW(m_search, &m_entry)) {
        const DWORD error = GetLastError();
        closeSearch();
        // ERROR_NO_MORE_FILES is the normal end; the search is closed before any throw, so atEnd()
        // holds either way.
        if (error != ERROR_NO_MORE_FILES)
          fail("base::fs::WinFindFiles::next", "Can't search for files", m_directory, error);
        return;
      }
    } while (!listed());
  }
  void closeSearch() {
    if (m_search != INVALID_HANDLE_VALUE) FindClose(m_search);
    m_search = INVALID_HANDLE_VALUE;
  }

  base::string m_directory;
  HANDLE m_search = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW m_entry{};
};

// The reparse data of a symbolic link; the system headers keep this layout to the driver kit.
struct SymbolicLinkReparse {
  DWORD tag;
  WORD dataLength;
  WORD reserved;
  // The offsets and lengths of the substitute and print names are in bytes and count from the
  // start of path.
  WORD substituteOffset;
  WORD substituteLength;
  WORD printOffset;
  WORD printLength;
  ULONG flags;
  // Stands for the name data of variable length that follows in the buffer.
  WCHAR path[1];
};

class WinPlugin final : public IPlugin {
 public:
  WinPlugin(PluginFactory* factory, PluginDesc* descriptor, std::uint32_t index)
      : IPlugin(factory, descriptor, index, systemCapabilities) {}

  bool symLinksPermitted() const override { return m_followLinks; }
  void symLinksPermitted(bool permitted) override { m_followLinks = permitted; }
  bool fileExists(std::string_view path) override {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  bool dirExists(std::string_view path) override {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  Stream open(std::string_view path, std::uint32_t mode) override {
    return Stream::adopt(new WinStreamWorker(base::string(path), platform::effectiveOpenMode(mode), m_followLinks));
  }
  ref<IEnum> findFolders(std::string_view pattern) override { return ref<IEnum>(new WinFindFiles<false>(pattern)); }
  ref<IEnum> findFiles(std::string_view pattern) override { return ref<IEnum>(new WinFindFiles<true>(pattern)); }
  void remove(std::string_view path, bool recursive) override;
  // MoveFileW fails when the target exists, so a rename never overwrites, as in the POSIX plugin.
  void rename(std::string_view from, std::string_view to) override {
    if (!MoveFileW(wideText(from).c_str(), wideText(to).c_str())) {
      fail("base::fs::WinPlugin::rename", "Can't rename", from, GetLastError());
    }
  }
  // A plain move never replaces a file: replacing needs the flag.
  void replace(std::string_view from, std::string_view to) override {
    if (!MoveFileExW(wideText(from).c_str(), wideText(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      fail("base::fs::WinPlugin::replace", "Can't replace", to, GetLastError());
    }
  }
  void copy(std::string_view from, std::string_view to) override {
    const DWORD attributes = attributesOf(from);
    // A folder is refused with ERROR_DIRECTORY before CopyFileW; a missing source falls through
    // and fails there.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      fail("base::fs::WinPlugin::copy", "Can't copy", from, ERROR_DIRECTORY);
    }
    // FALSE lets the copy overwrite an existing target.
    if (!CopyFileW(wideText(from).c_str(), wideText(to).c_str(), FALSE)) {
      fail("base::fs::WinPlugin::copy", "Can't copy", from, GetLastError());
    }
  }
  void touch(std::string_view path) override;
  base::string readLink(std::string_view path) override;
  void mkdir(std::string_view path) override {
    if (CreateDirectoryW(wideText(path).c_str(), nullptr)) return;
    const DWORD error = GetLastError();
    // ERROR_PATH_NOT_FOUND means a parent folder is missing; any other error, such as an existing
    // folder, raises api_exception.
    if (error == ERROR_PATH_NOT_FOUND) {
      raise<exception>("base::fs::WinPlugin::mkdir", "Invalid path to create '" + base::string(path) + "'");
    }
    fail("base::fs::WinPlugin::mkdir", "Can't create the folder", path, error);
  }
  base::string curdir() override { return currentPath(); }

 private:
  std::atomic<bool> m_followLinks{true};
};

void WinPlugin::remove(std::string_view path, bool recursive) {
  const std::wstring file = wideText(path);
  if (recursive) {
    // The shell takes a list of paths, each ended by a zero, the list by another.
    std::wstring list = file + L'\0';
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = list.c_str();
    // FOF_NO_UI shows no confirmation, progress or error dialogs.
    operation.fFlags = FOF_NO_UI;
    const int error = SHFileOperationW(&operation);
    // SHFileOperationW returns its own codes, not GetLastError values, and these go out as the
    // exception code.
    if (error != 0) fail("base::fs::WinPlugin::remove", "Can't remove", path, static_cast<DWORD>(error));
    return;
  }
  // Without recursion a folder must be empty for RemoveDirectoryW; a path whose attributes can't
  // be read takes the DeleteFileW branch and fails there.
  const DWORD attributes = GetFileAttributesW(file.c_str());
  const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (!(folder ? RemoveDirectoryW(file.c_str()) : DeleteFileW(file.c_str()))) {
    fail("base::fs::WinPlugin::remove", "Can't remove", path, GetLastError());
  }
}

void WinPlugin::touch(std::string_view path) {
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open folders too, so folders can be touched; the
  // handle needs only FILE_WRITE_ATTRIBUTES.
  const HandleCloser file{CreateFileW(wideText(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE) fail("base::fs::WinPlugin::touch", "Can't touch", path, GetLastError());
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  // The null keeps the creation time; the last access and last write times become now.
  if (!SetFileTime(file.handle, nullptr, &now, &now))
    fail("base::fs::WinPlugin::touch", "Can't touch", path, GetLastError());
}

base::string WinPlugin::readLink(std::string_view path) {
  const HandleCloser link{CreateFileW(wideText(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
  if (link.handle == INVALID_HANDLE_VALUE)
    fail("base::fs::WinPlugin::readLink", "Can't read the link", path, GetLastError());
  alignas(8) BYTE buffer[16384];
  DWORD length = 0;
  // Any failure, a path that is not a reparse point included, reads as not a link and gives an
  // empty string.
  if (!DeviceIoControl(link.handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer, &length, nullptr)) {
    return {};
  }
  const auto* reparse = reinterpret_cast<const SymbolicLinkReparse*>(buffer);
  // Data too short for the header, or a reparse point of another kind such as a junction, gives an
  // empty string.
  if (length < offsetof(SymbolicLinkReparse, path) || reparse->tag != IO_REPARSE_TAG_SYMLINK) return {};
  // The print name must lie within what the call returned: printOffset 0 and printLength 20 need
  // 20 + 0 + 20 = 40 bytes.
  const std::size_t end = offsetof(SymbolicLinkReparse, path) + reparse->printOffset + reparse->printLength;
  if (end > length) return {};
  // The print name is the target as shown to users; the offsets are in bytes, so they are divided
  // by sizeof(WCHAR) to index path.
  return platform::utf8Text(
      std::wstring_view(reparse->path + reparse->printOffset / sizeof(WCHAR), reparse->printLength / sizeof(WCHAR)));
}

class WinPluginDesc final : public PluginDesc {
 public:
  WinPluginDesc() : PluginDesc("system", "Tarn Velisk", "") {}
  base::IPlugin* create(PluginFactory* factory, std::uint32_t index) override {
    return new WinPlugin(factory, this, index);
  }
};

// The text a system call writes into a buffer it sizes: `call(size, buffer)` gives the
// length written, or the size needed when the buffer is too small, or 0 on failure.
template <class Call>
base::string systemText(Call&& call, const char* function, const char* failure) {
  // Starts at MAX_PATH wide characters and grows to the size the call asks for, over at most ten
  // tries.
  std::wstring text(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 10; ++attempt) {
    const DWORD length = call(static_cast<DWORD>(text.size()), text.data());
    if (length == 0) raise<api_exception>(function, failure, GetLastError());
    // A length below the buffer size leaves out the ending zero, so the text is complete;
    // otherwise it is the size needed. With 260 characters and a 300-character folder, the call
    // returns 301 and the buffer grows to 302.
    if (length < text.size()) return platform::utf8Text(std::wstring_view(text.data(), length));
    text.resize(length + 1);
  }
  // Ten tries that never fit, as with a path that keeps growing, raise ERROR_INSUFFICIENT_BUFFER.
  raise<api_exception>(function, failure, static_cast<std::uint32_t>(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace

base::string tmpPath() {
  return systemText([](DWORD size, wchar_t* buffer) { return GetTempPathW(size, buffer); }, "base::fs::tmpPath",
                    "Can't get the temp folder");
}

base::string tmpFilename() {
  wchar_t name[MAX_PATH + 1];
  // With 0 as the unique number the system picks a free name and creates the empty file, so the
  // name is already taken when it is returned.
  if (!GetTempFileNameW(wideText(tmpPath()).c_str(), L"mp", 0, name)) {
    raise<api_exception>("base::fs::tmpFilename", "Can't get a temp file name", GetLastError());
  }
  return platform::utf8Text(name);
}

base::string currentPath() {
  return systemText([](DWORD size, wchar_t* buffer) { return GetCurrentDirectoryW(size, buffer); },
                    "base::fs::currentPath", "Can't get the current directory");
}

base::string absolutePath(std::string_view path) {
  const std::wstring relative = wideText(path);
  return systemText(
      [&](DWORD size, wchar_t* buffer) { return GetFullPathNameW(relative.c_str(), size, buffer, nullptr); },
      "base::fs::absolutePath", "Can't get the current directory");
}

}  // namespace base::fs

namespace base::platform {
// Handed to the factory as the system file-system descriptor.
ref<fs::PluginDesc> systemFileSystem() { return ref<fs::PluginDesc>(new fs::WinPluginDesc); }
}  // namespace base::platform
