/*
 * Implements the "system" file system on POSIX. PosixPlugin answers existence tests, opens files
 * as PosixStreamWorker streams over open(2) descriptors, lists directories with PosixFindFiles,
 * and wraps remove, rename, replace, copy, touch, readlink and mkdir. Failures become exceptions;
 * when opening, a missing path raises file_not_found, a permission error access_denied and a
 * directory is_directory, while the rest raise api_exception carrying errno. Several steps copy
 * Windows behaviour so both platforms act alike: directories refuse to open, rename never
 * overwrites, and "*.*" matches every name. The plugin's link setting is read at each test or open
 * and copied into each stream, which reuses it on reopen.
 */
#include "b_exception.h"
#include "b_path.h"
#include "b_platform_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

namespace base::fs {
namespace {

// errno values are kept unchanged as the exception's unsigned code.
std::uint32_t code(int error) { return static_cast<std::uint32_t>(error); }

// ENOENT and ENOTDIR are what Windows calls file and path not found.
bool isNotFound(int error) { return error == ENOENT || error == ENOTDIR; }

// Throws an api_exception with a message such as "Can't open 'a/b'" and the errno as code; never
// returns.
[[noreturn]] void fail(const char* function, std::string_view what, std::string_view path, int error) {
  raise<api_exception>(function, fmt::format("{} '{}'", what, path), code(error));
}

[[noreturn]] void refuseDirectory(const base::string& path) {
  raise<is_directory>("base::fs::PosixPlugin::openFile", fmt::format("Can't open '{}'", path), code(EISDIR), path);
}

// followLinks picks stat, which reports what a link points at, or lstat, which reports the link
// itself.
bool statPath(const base::string& path, struct stat& info, bool followLinks) {
  return (followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) == 0;
}

// A mode with neither the read nor the write bit still opens read-only: openCreate alone gives
// O_RDONLY|O_CREAT|O_CLOEXEC. O_CLOEXEC keeps the descriptor out of programs started with exec.
int openFlags(std::uint32_t mode, bool followLinks) {
  const bool reading = mode & openRead;
  const bool writing = mode & openWrite;
  int flags = O_CLOEXEC | (reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY);
  if (mode & openCreate) flags |= O_CREAT;
  // openNew counts only with openCreate; then an existing file makes open fail with EEXIST.
  if ((mode & openCreate) && (mode & openNew)) flags |= O_EXCL;
  // A file opened only for reading is never emptied.
  if (writing && (mode & openTruncate)) flags |= O_TRUNC;
  // O_NOFOLLOW makes open fail when the last component of the path is a link.
  if (!followLinks) flags |= O_NOFOLLOW;
  return flags;
}

// Any other origin yields -1, which lseek rejects with EINVAL, so setPosition then raises.
int seekWhence(std::uint32_t origin) {
  switch (origin) {
    case seekBegin:
      return SEEK_SET;
    case seekCurrent:
      return SEEK_CUR;
    case seekEnd:
      return SEEK_END;
    default:
      return -1;
  }
}

// A file opened with open(2); reads and writes go straight to the system.
class PosixStreamWorker final : public StreamWorker {
 public:
  PosixStreamWorker(const base::string& path, std::uint32_t mode, bool followLinks)
      : StreamWorker(platform::fileStreamCapabilities(mode), path), m_mode(mode), m_followLinks(followLinks) {
    // 0666 is the permission of a new file before the process umask is applied.
    m_file = ::open(path.c_str(), openFlags(mode, followLinks), 0666);
    if (m_file < 0) {
      // errno is saved at once, since building the messages below may change it.
      const int error = errno;
      if (isNotFound(error)) {
        raise<file_not_found>("base::fs::PosixPlugin::openFile",
                              fmt::format("Can't open '{}': {}", path, systemErrorText(code(error))), path);
      }
      if (error == EACCES || error == EPERM) {
        raise<access_denied>("base::fs::PosixPlugin::openFile", fmt::format("Can't open '{}'", path), code(error),
                             path);
      }
      if (error == EISDIR) refuseDirectory(path);
      fail("base::fs::PosixPlugin::openFile", "Can't open", path, error);
    }
    // The system opens a directory for reading; Windows refuses, and so do we.
    struct stat info {};
    // Only a successful fstat is checked; if fstat fails, the stream opens anyway.
    if (::fstat(m_file, &info) == 0 && S_ISDIR(info.st_mode)) {
      ::close(m_file);
      // The descriptor is closed here because a throw from the constructor means the destructor
      // never runs.
      refuseDirectory(path);
    }
  }
  ~PosixStreamWorker() override { closeFile(); }

  // Loops until count bytes are read or the file ends, retrying on EINTR, so a short count means
  // end of file. The hasher sees exactly the bytes returned.
  std::uint32_t read(void* buffer, std::uint32_t count) override {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
      const ssize_t got = ::read(m_file, bytes + done, count - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) fail("base::fs::PosixPlugin::readFile", "Can't read", name(), errno);
      if (got == 0) break;
      done += static_cast<std::uint32_t>(got);
    }
    if (hasher() && done) hasher()->update(bytes, done);
    return done;
  }
  std::uint32_t write(const void* buffer, std::uint32_t count) override {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
      const ssize_t put = ::write(m_file, bytes + done, count - done);
      if (put < 0 && errno == EINTR) continue;
      // A write of zero bytes would loop forever, so it is reported as ENOSPC.
      if (put <= 0) fail("base::fs::PosixPlugin::writeFile", "Can't write", name(), put < 0 ? errno : ENOSPC);
      done += static_cast<std::uint32_t>(put);
    }
    return done;
  }
  std::int64_t setPosition(std::int64_t offset, std::uint32_t origin) override {
    // The old position is needed only with a hasher, to log a real move.
    const std::int64_t previous = hasher() ? getPosition() : 0;
    const off_t position = ::lseek(m_file, offset, seekWhence(origin));
    if (position < 0) fail("base::fs::PosixPlugin::fileSetPosition", "Can't move in", name(), errno);
    if (hasher() && position != previous) platform::logHashedMove(previous);
    return position;
  }
  std::int64_t getPosition() override {
    const off_t position = ::lseek(m_file, 0, SEEK_CUR);
    if (position < 0) fail("base::fs::PosixPlugin::fileGetPosition", "Can't tell the position in", name(), errno);
    return position;
  }
  std::int64_t getSize() override {
    struct stat info {};
    if (::fstat(m_file, &info) != 0)
      fail("base::fs::PosixPlugin::fileGetSize", "Can't tell the size of", name(), errno);
    return info.st_size;
  }
  void setSize(std::int64_t size) override {
    if (::ftruncate(m_file, size) != 0)
      fail("base::fs::PosixPlugin::fileTrunc", "Can't change the size of", name(), errno);
    // Shrinking below the position pulls the position back to the new end; growing leaves it. At
    // 100, setSize(40) moves to 40 and setSize(200) stays at 100.
    if (getPosition() > size) ::lseek(m_file, size, SEEK_SET);
  }
  // True also when the position was moved past the end.
  bool isEOF() override { return getPosition() >= getSize(); }
  void flush() override {
    // Does nothing for a stream without write capability; fsync pushes the data to the device, not
    // only to the kernel.
    if ((capabilities() & capWrite) && ::fsync(m_file) != 0) {
      fail("base::fs::PosixPlugin::fileFlush", "Can't flush", name(), errno);
    }
  }
  // Capabilities drop to 0 after closing; the destructor's later closeFile finds -1 and does
  // nothing.
  void close() override {
    closeFile();
    setCapabilities(0);
  }
  Stream reopen() override {
    // Opens a new descriptor on the same path, with the mode platform::reopenMode derives and the
    // same link rule.
    return Stream::adopt(new PosixStreamWorker(name(), platform::reopenMode(m_mode), m_followLinks));
  }

 private:
  // Setting -1 keeps close() followed by the destructor from closing one descriptor twice.
  void closeFile() {
    if (m_file >= 0) ::close(m_file);
    m_file = -1;
  }

  int m_file = -1;
  std::uint32_t m_mode;
  bool m_followLinks;
};

// Windows matches "*.*" against every name, with or without a dot.
base::string namePatternOf(std::string_view pattern) {
  const std::size_t separator = pattern.find_last_of("/\\");
  const std::string_view name = pattern.substr(separator == std::string_view::npos ? 0 : separator + 1);
  return name == "*.*" ? base::string("*") : base::string(name);
}

// The files (Files true) or the sub-directories of one directory whose names match a pattern.
template <bool Files>
class PosixFindFiles final : public IEnum {
 public:
  explicit PosixFindFiles(std::string_view pattern)
      : m_directory(getDirectory(pattern)), m_pattern(namePatternOf(pattern)) {
    // An empty directory part means the current directory.
    m_listing = ::opendir(m_directory.empty() ? "." : m_directory.c_str());
    if (!m_listing) fail(constructorName(), "Can't search for files in", m_directory, errno);
    // Looks for the first match at once, so a listing with no match is at its end right after
    // construction.
    advance();
  }
  ~PosixFindFiles() override { closeListing(); }

  bool atEnd() const override { return !m_listing; }
  void next() override {
    if (!m_listing) raise<exception>("base::fs::PosixFindFiles::next", "invalid call to PosixFindFiles::next()");
    advance();
  }
  base::string name() const override { return m_name; }
  base::string directory() const override { return m_directory; }
  std::uint32_t attributes() const override { return m_attributes; }
  std::int64_t size() const override { return m_size; }
  std::int64_t modifiedTime() const override { return m_modified; }

 private:
  static const char* constructorName() {
    return Files ? "base::fs::PosixFindFiles<1>::PosixFindFiles" : "base::fs::PosixFindFiles<0>::PosixFindFiles";
  }

  void advance() {
    for (;;) {
      // errno is cleared because readdir returns null both at the end and on error, and only errno
      // tells the two apart.
      errno = 0;
      const dirent* entry = ::readdir(m_listing);
      if (!entry) {
        const int error = errno;
        // The listing is closed before any throw, so atEnd() is true afterwards in both cases.
        closeListing();
        if (error) fail("base::fs::PosixFindFiles::next", "Can't search for files in", m_directory, error);
        return;
      }
      // With flags 0, "*" also matches names that start with a dot, "." and ".." among them;
      // describe then decides.
      if (::fnmatch(m_pattern.c_str(), entry->d_name, 0) == 0 && describe(entry->d_name)) return;
    }
  }

  // Reads the entry's properties; false when the listing does not show it.
  bool describe(const char* entryName) {
    // Entries are examined relative to the open directory's descriptor, so the name never has to
    // be joined to m_directory.
    const int folder = ::dirfd(m_listing);
    struct stat own {};
    // An entry that vanished after readdir, or that can't be examined, is skipped.
    if (::fstatat(folder, entryName, &own, AT_SYMLINK_NOFOLLOW) != 0) return false;
    struct stat target = own;
    const bool link = S_ISLNK(own.st_mode);
    // A link stands for what it points at; a dangling one is listed as a file.
    if (link && ::fstatat(folder, entryName, &target, 0) != 0) target = own;
    const bool isDirectory = S_ISDIR(target.st_mode);
    // platform::listsEntry decides from the name, the kind and Files which entries appear.
    if (!platform::listsEntry(entryName, isDirectory, Files)) return false;
    m_name = entryName;
    m_attributes = 0;
    if (isDirectory) m_attributes |= entryDirectory;
    if (link) m_attributes |= entryLink;
    // A leading dot counts as hidden, as is usual on POSIX.
    if (entryName[0] == '.') m_attributes |= entryHidden;
    // Read-only means the owner lacks write permission; the group and other bits are not looked
    // at.
    if (!(target.st_mode & S_IWUSR)) m_attributes |= entryReadOnly;
    // Only regular files report a size; directories and devices report 0.
    m_size = S_ISREG(target.st_mode) ? target.st_size : 0;
    // Seconds since 1970, the same scale WinFindFiles returns.
    m_modified = target.st_mtime;
    return true;
  }

  void closeListing() {
    if (m_listing) ::closedir(m_listing);
    m_listing = nullptr;
  }

  base::string m_directory;
  base::string m_pattern;
  DIR* m_listing = nullptr;
  base::string m_name;
  std::uint32_t m_attributes = 0;
  std::int64_t m_size = 0;
  std::int64_t m_modified = 0;
};

// The file system of a POSIX system, named "system" like its Windows twin.
class PosixPlugin final : public IPlugin {
 public:
  PosixPlugin(PluginFactory* factory, PluginDesc* descriptor, std::uint32_t index)
      : IPlugin(factory, descriptor, index, systemCapabilities) {}

  // Atomic, since it may change while other threads open files or test paths.
  bool symLinksPermitted() const override { return m_followLinks; }
  void symLinksPermitted(bool permitted) override { m_followLinks = permitted; }
  bool fileExists(std::string_view path) override {
    struct stat info {};
    // Anything that exists and is not a directory counts as a file, devices and sockets included;
    // with links followed, a dangling link counts as missing.
    return statPath(base::string(path), info, m_followLinks) && !S_ISDIR(info.st_mode);
  }
  bool dirExists(std::string_view path) override {
    struct stat info {};
    return statPath(base::string(path), info, m_followLinks) && S_ISDIR(info.st_mode);
  }
  Stream open(std::string_view path, std::uint32_t mode) override {
    return Stream::adopt(new PosixStreamWorker(base::string(path), platform::effectiveOpenMode(mode), m_followLinks));
  }
  ref<IEnum> findFolders(std::string_view pattern) override { return ref<IEnum>(new PosixFindFiles<false>(pattern)); }
  ref<IEnum> findFiles(std::string_view pattern) override { return ref<IEnum>(new PosixFindFiles<true>(pattern)); }
  void remove(std::string_view path, bool recursive) override;
  void rename(std::string_view from, std::string_view to) override;
  void replace(std::string_view from, std::string_view to) override;
  void copy(std::string_view from, std::string_view to) override;
  void touch(std::string_view path) override;
  base::string readLink(std::string_view path) override;
  void mkdir(std::string_view path) override;
  base::string curdir() override { return currentPath(); }

 private:
  std::atomic<bool> m_followLinks{true};
};

void PosixPlugin::remove(std::string_view path, bool recursive) {
  const base::string file(path);
  struct stat info {};
  // lstat, so a link is removed itself rather than its target; a missing path fails with lstat's
  // errno.
  if (!statPath(file, info, false)) fail("base::fs::PosixPlugin::remove", "Can't remove", file, errno);
  std::error_code error;
  if (recursive) {
    // remove_all deletes a whole tree or a single file, and removes links inside it without
    // following them.
    std::filesystem::remove_all(std::filesystem::path(path), error);
  } else if ((S_ISDIR(info.st_mode) ? ::rmdir(file.c_str()) : ::unlink(file.c_str())) != 0) {
    error.assign(errno, std::generic_category());
  }
  if (error) fail("base::fs::PosixPlugin::remove", "Can't remove", file, error.value());
}

void PosixPlugin::rename(std::string_view from, std::string_view to) {
  const base::string source(from);
  const base::string target(to);
  // Like Windows, a move never replaces a file that is there already.
  struct stat info {};
  // lstat, so even a dangling link at the target blocks the move.
  if (statPath(target, info, false)) fail("base::fs::PosixPlugin::rename", "Can't rename to", target, EEXIST);
  if (::rename(source.c_str(), target.c_str()) != 0)
    fail("base::fs::PosixPlugin::rename", "Can't rename", source, errno);
}

void PosixPlugin::replace(std::string_view from, std::string_view to) {
  const base::string source(from);
  const base::string target(to);
  // The new file keeps the old one's permissions (a private file stays private).
  struct stat old {};
  // Only the permission bits are copied, and only from a regular file; a chmod failure is ignored.
  if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::chmod(source.c_str(), old.st_mode & 07777);
  // rename() replaces a file atomically.
  if (::rename(source.c_str(), target.c_str()) != 0) {
    const int error = errno;
    // EISDIR: the target is an existing directory and the source is not.
    if (error == EISDIR) {
      raise<is_directory>("base::fs::PosixPlugin::replace", fmt::format("Can't replace '{}'", target), code(error),
                          target);
    }
    fail("base::fs::PosixPlugin::replace", "Can't replace", target, error);
  }
}

void PosixPlugin::copy(std::string_view from, std::string_view to) {
  const base::string source(from);
  struct stat info {};
  // The source is examined through links, so a link to a folder is refused too and a link to a
  // file copies the file's contents.
  if (!statPath(source, info, true)) fail("base::fs::PosixPlugin::copy", "Can't copy", source, errno);
  if (S_ISDIR(info.st_mode)) fail("base::fs::PosixPlugin::copy", "Can't copy", source, EISDIR);
  std::error_code error;
  // overwrite_existing lets the copy replace a file at the target, unlike rename.
  std::filesystem::copy_file(std::filesystem::path(from), std::filesystem::path(to),
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) fail("base::fs::PosixPlugin::copy", "Can't copy to", to, error.value());
}

void PosixPlugin::touch(std::string_view path) {
  const base::string file(path);
  // A null time list sets both access and modification time to now; a missing file fails instead
  // of being created.
  if (::utimensat(AT_FDCWD, file.c_str(), nullptr, 0) != 0)
    fail("base::fs::PosixPlugin::touch", "Can't touch", file, errno);
}

base::string PosixPlugin::readLink(std::string_view path) {
  const base::string file(path);
  struct stat info {};
  if (!statPath(file, info, false)) fail("base::fs::PosixPlugin::readLink", "Can't read the link", file, errno);
  // A path that is not a link gives an empty string, not an error.
  if (!S_ISLNK(info.st_mode)) return {};
  base::string target(16384, '\0');
  // readlink writes no terminating zero and returns the byte count, so the string is cut to that
  // length.
  const ssize_t length = ::readlink(file.c_str(), target.data(), target.size());
  if (length < 0) fail("base::fs::PosixPlugin::readLink", "Can't read the link", file, errno);
  target.resize(static_cast<std::size_t>(length));
  return target;
}

void PosixPlugin::mkdir(std::string_view path) {
  const base::string folder(path);
  // 0777 before the umask; the parent folder must already exist.
  if (::mkdir(folder.c_str(), 0777) == 0) return;
  const int error = errno;
  // A missing parent raises a plain exception instead of an api_exception with a code.
  if (isNotFound(error)) raise<exception>("base::fs::PosixPlugin::mkdir", "Invalid path to create '" + folder + "'");
  fail("base::fs::PosixPlugin::mkdir", "Can't create the folder", folder, error);
}

class PosixPluginDesc final : public PluginDesc {
 public:
  PosixPluginDesc() : PluginDesc("system", "Tarn Velisk", "") {}
  base::IPlugin* create(PluginFactory* factory, std::uint32_t index) override {
    return new PosixPlugin(factory, this, index);
  }
};

}  // namespace

base::string tmpPath() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) raise<api_exception>("base::fs::tmpPath", "Can't get the temp folder", code(error.value()));
  base::string path(folder.native());
  // Ends the folder with a slash so that file names can be appended directly.
  if (path.back() != '/') path += '/';
  return path;
}

base::string tmpFilename() {
  // mkstemp replaces the six trailing X's in place with a unique suffix and creates the file, so
  // the returned name already exists as an empty file.
  base::string path = tmpPath() + "meshport-XXXXXX";
  const int file = ::mkstemp(path.data());
  if (file < 0) raise<api_exception>("base::fs::tmpFilename", "Can't get a temp file name", code(errno));
  ::close(file);
  return path;
}

base::string currentPath() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  if (error) raise<api_exception>("base::fs::currentPath", "Can't get the current directory", code(error.value()));
  return base::string(folder.native());
}

base::string absolutePath(std::string_view path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), error);
  if (error) raise<api_exception>("base::fs::absolutePath", "Can't get the current directory", code(error.value()));
  // lexically_normal drops "." and folds ".." as text only, without asking the file system, so
  // links are not resolved.
  return base::string(full.lexically_normal().native());
}

}  // namespace base::fs

namespace base::platform {
// Handed to the factory as the system file-system descriptor.
ref<fs::PluginDesc> systemFileSystem() { return ref<fs::PluginDesc>(new fs::PosixPluginDesc); }
}  // namespace base::platform
