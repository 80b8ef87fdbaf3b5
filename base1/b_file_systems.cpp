/*
 * Builds, on first use, one process-wide plugin factory with the system, gzip, memory and master
 * file-system descriptors registered, and hands out the master file system it creates; aliases()
 * hands out a separate alias table built the same lazy way.
 */
#include "b_fs.h"
#include "b_fs_gzip.h"
#include "b_fs_memory_desc.h"
#include "b_platform_fs.h"

namespace base::fs {
namespace {

class MasterPluginDesc final : public PluginDesc {
 public:
  MasterPluginDesc() : PluginDesc("master", "", "") {}
  base::IPlugin* create(PluginFactory* factory, std::uint32_t index) override {
    return new MasterFS(factory, this, index);
  }
};

// The factory of the process's file systems, and the master made from it (destroyed first).
struct FileSystems {
  ref<PluginFactory> factory{new PluginFactory("file systems")};
  ref<MasterFS> master;

  FileSystems() {
    factory->registerDesc(platform::systemFileSystem());
    factory->registerDesc(gzipFileSystem());
    factory->registerDesc(memoryFileSystem());
    factory->registerDesc(ref<IPluginDesc>(new MasterPluginDesc));
    master = ref<MasterFS>(static_cast<MasterFS*>(
        factory->create(intern("master"), PluginFactory::createOrNull | PluginFactory::createUnlisted).get()));
  }
};

}  // namespace

MasterFS& master() {
  // A function-local static, so the factory and master are built on the first call to master(),
  // and C++ makes that first construction thread-safe.
  static FileSystems fileSystems;
  return *fileSystems.master;
}

AliasTable& aliases() {
  static AliasTable table;
  return table;
}

}  // namespace base::fs
