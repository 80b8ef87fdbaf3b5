#pragma once

#include "ply_importer.h"
#include "scene_plugin.h"

namespace ply {

/// The descriptor of the PLY plug-in ("PlyImporter"): it makes PLYImporter objects, which
/// read ".ply" and ".ply.gz" and write ".ply", each reading files through `read`.
class PlyPluginDesc final : public scene::IScenePluginDesc {
 public:
  explicit PlyPluginDesc(PLYImporter::ReadFunction read = PLYImporter::readPlanned) : m_read(read) {
    name = base::intern("PlyImporter");
    author = "Tarn Velisk";
  }
  base::IPlugin* create(base::PluginFactory* factory, std::uint32_t index) override {
    return new PLYImporter(factory, this, index, m_read);
  }
  base::string getImporterExtensions() const override { return "ply;ply.gz"; }
  base::string getExporterExtensions() const override { return "ply"; }

 private:
  PLYImporter::ReadFunction m_read;
};

}  // namespace ply
