/*
 * Serves caller-owned byte buffers as read-only files. Each MemoryFile registers its bytes in a
 * process-wide map under a fresh "(memory N)/name" path and removes them when it dies. The memory
 * plug-in looks paths up in that map under its mutex. The bytes are viewed, not copied, so they
 * must outlive their MemoryFile.
 */
#include "b_fs_memory.h"

#include "b_fs_memory_desc.h"

#include "b_exception.h"
#include "b_fs.h"
#include "b_fs_enums.h"
#include "b_path.h"
#include "b_string_conversion.h"

#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <span>

namespace base::fs {
namespace {

// The bytes served, by path.
struct ServedFiles {
  std::mutex lock;
  base::map<base::string, std::span<const std::uint8_t>, std::less<>> files;
  // Counts the MemoryFiles made, so that each gets its own path even for equal names.
  std::atomic<std::uint64_t> lastNumber{0};
};

ServedFiles& served() {
  static ServedFiles files;
  return files;
}

// Serves the files of `served()`; lists nothing and changes nothing (capability word 0).
class MemoryPlugin final : public IPlugin {
 public:
  MemoryPlugin(PluginFactory* factory, PluginDesc* descriptor, std::uint32_t index)
      : IPlugin(factory, descriptor, index, 0) {}

  // A served file always has a non-null data pointer, so null means absent.
  bool fileExists(std::string_view path) override { return find(path).data() != nullptr; }
  bool dirExists(std::string_view) override { return false; }
  Stream open(std::string_view path, std::uint32_t mode) override {
    const std::span<const std::uint8_t> bytes = find(path);
    if ((mode & openWrite) || !bytes.data()) {
      raise<file_not_found>("base::fs::MemoryPlugin::open", fmt::format("{}: not served from memory", path), path);
    }
    Stream stream = memStream(bytes.data(), static_cast<std::int64_t>(bytes.size()), path);
    // 0x1f 0x8b opens gzip data; data so marked under a "gz" extension is decompressed while it is
    // read.
    const bool gzip = bytes.size() >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
    return gzip && asciiLower(getExtension(path)) == "gz" ? inflateStream(stream, path) : stream;
  }
  ref<IEnum> findFolders(std::string_view) override { return nothing(); }
  ref<IEnum> findFiles(std::string_view) override { return nothing(); }

 private:
  // An enumeration over no plug-ins, so it yields nothing.
  static ref<IEnum> nothing() { return ref<IEnum>(new MultiFindFilesEnum<NextFile>({}, {})); }
  static std::span<const std::uint8_t> find(std::string_view path) {
    const std::lock_guard guard(served().lock);
    const auto found = served().files.find(path);
    return found == served().files.end() ? std::span<const std::uint8_t>() : found->second;
  }
};

class MemoryPluginDesc final : public PluginDesc {
 public:
  MemoryPluginDesc() : PluginDesc("memory", "", "") {}
  base::IPlugin* create(PluginFactory* factory, std::uint32_t index) override {
    return new MemoryPlugin(factory, this, index);
  }
};

}  // namespace

ref<IPluginDesc> memoryFileSystem() { return ref<IPluginDesc>(new MemoryPluginDesc); }

MemoryFile::MemoryFile(std::string_view name, const void* data, std::size_t size) {
  const std::size_t slash = name.find_last_of("/\\");
  // E.g. the name C:\data\scan.ply, given as the third file made, gives "(memory 3)/scan.ply".
  m_path = fmt::format("(memory {})/{}", ++served().lastNumber,
                       name.substr(slash == std::string_view::npos ? 0 : slash + 1));
  const std::lock_guard guard(served().lock);
  // An empty file is served from a valid address, so that it is found.
  static const std::uint8_t none = 0;
  served().files[m_path] = std::span(size ? static_cast<const std::uint8_t*>(data) : &none, size);
}

MemoryFile::~MemoryFile() {
  const std::lock_guard guard(served().lock);
  served().files.erase(m_path);
}

}  // namespace base::fs
