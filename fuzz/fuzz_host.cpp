/*
 * Serves the fuzz input as a file from memory. The first setInputFile call registers this file
 * system with the master file system and attaches it. Each later open of a path whose last
 * component starts with "fuzz-input" gets a memory stream over the pointer and size stored by the
 * latest setInputFile call. Its folder and file listings are always empty. The two factory getters
 * build their scene factory on first use and load its plug-ins once: the default ones, or the
 * every-value plug-in directory with the data directory's importers list.
 */
#include "fuzz_host.h"

#include "b_exception.h"
#include "b_fs.h"
#include "b_name.h"
#include "b_plugin_factory.h"

#include <string_view>

namespace fuzzing {
namespace {

constexpr std::string_view servedPrefix = "fuzz-input";
// Set by setInputFile and read at each open, so setInputFile must run before the import that
// should see the bytes.
const std::uint8_t* inputData = nullptr;
std::size_t inputSize = 0;

// An enumeration that starts at its end, so every listing of this file system yields no entry.
struct NoEntries final : base::fs::IEnum {
  bool atEnd() const override { return true; }
  void next() override {}
  base::string name() const override { return {}; }
  base::string directory() const override { return {}; }
  std::uint32_t attributes() const override { return 0; }
  std::int64_t size() const override { return 0; }
  std::int64_t modifiedTime() const override { return 0; }
};

class InputFileSystem final : public base::fs::IPlugin {
 public:
  using IPlugin::IPlugin;

  // Only the file name counts: a reader may have made the path absolute.
  bool fileExists(std::string_view path) override {
    // For "dir/fuzz-input.ply" the slash is at 3 and "fuzz-input.ply" is checked. With no
    // separator, npos selects the whole path.
    const std::size_t slash = path.find_last_of("/\\");
    return path.substr(slash == std::string_view::npos ? 0 : slash + 1).starts_with(servedPrefix);
  }
  bool dirExists(std::string_view) override { return false; }
  base::Stream open(std::string_view path, std::uint32_t) override {
    // Any other name fails with file_not_found rather than returning an empty stream.
    if (!fileExists(path)) base::raise<base::fs::file_not_found>("fuzzing::InputFileSystem::open", "fuzz input", path);
    return base::memStream(inputData, static_cast<std::int64_t>(inputSize), path);
  }
  base::ref<base::fs::IEnum> findFolders(std::string_view) override {
    return base::ref<base::fs::IEnum>(new NoEntries);
  }
  base::ref<base::fs::IEnum> findFiles(std::string_view) override { return base::ref<base::fs::IEnum>(new NoEntries); }
};

class InputFileSystemDesc final : public base::fs::PluginDesc {
 public:
  InputFileSystemDesc() : PluginDesc("fuzz input", "", "") {}
  base::IPlugin* create(base::PluginFactory* factory, std::uint32_t index) override {
    return new InputFileSystem(factory, this, index, 0);
  }
};

}  // namespace

void setInputFile(const std::uint8_t* data, std::size_t size) {
  // A function-local static, so the lambda runs on the first call only: registering and attaching
  // happen once per process, and later calls only replace the input.
  static const bool attached = [] {
    base::fs::MasterFS& master = base::fs::master();
    master.factory()->registerDesc(base::ref<base::IPluginDesc>(new InputFileSystemDesc));
    master.attachFS("fuzz input");
    return true;
  }();
  static_cast<void>(attached);
  inputData = data;
  inputSize = size;
}

scene::SceneFactory& pluginFactory() {
  static scene::SceneFactory factory;
  static const bool loaded = [] {
    factory.reloadPlugins();
    return true;
  }();
  static_cast<void>(loaded);
  return factory;
}

scene::SceneFactory& everyValueFactory() {
  static scene::SceneFactory factory;
  static const bool loaded = [] {
    factory.reloadPlugins(MESHPORT_EVERY_VALUE_PLUGIN_DIR, MESHPORT_DATA_DIR "/importers.txt");
    return true;
  }();
  static_cast<void>(loaded);
  return factory;
}

}  // namespace fuzzing
