#pragma once

#include "ply_exporter.h"
#include "ply_mesh_builder.h"
#include "scene_plugin.h"

#include <string_view>

namespace ply {

/// The PLY plug-in object: it imports a file by reading it into a MeshBuilder and committing
/// the builder to the factory, and answers "ISceneExporter" with its exporter part.
class PLYImporter final : public scene::SceneImportPlugin {
 public:
  /// How a file's header and body reach the builder: the reader, with the builder as its
  /// receiver. A test plug-in gives one that has every value delivered one by one.
  using ReadFunction = ReadResult (*)(base::Stream& stream, MeshBuilder& builder);
  /// The reader with the builder's plans.
  static ReadResult readPlanned(base::Stream& stream, MeshBuilder& builder) { return builder.read(stream); }

  PLYImporter(base::PluginFactory* factory, base::IPluginDesc* descriptor, std::uint32_t index,
              ReadFunction read = readPlanned);

  /// Whether the file starts, after white space, with "ply" in any letter case. A file that
  /// cannot be opened throws its file system's exception.
  bool canImport(std::string_view path) override;
  /// The nine parameters with their defaults; the map's type becomes "sceneImporter".
  void getParameters(base::AttribMap& parameters) override;
  /// Reads the file and commits what was read into `factory`. A file that cannot be opened,
  /// a header that fails, a type the factory cannot make and the conversion errors throw, a
  /// header's with its cause, and leave the factory as it was. A body that ends early keeps
  /// what was read, cut to the instances read whole (with a warning), and the import
  /// succeeds: the object is marked incomplete (scene::markIncomplete) for the scene
  /// factory's report.
  bool importScene(base::PluginFactory& factory, std::string_view path) override;
  /// "ISceneImporter" gives the importer part, "ISceneExporter" the exporter part.
  base::IPluginInterface* queryInterface(base::name_id name) const override;

 private:
  ReadFunction m_read;
  // Parameters (mirrored by attributes of the same names).
  bool m_importMeshes = true;
  bool m_importTriangulateMeshes = false;
  bool m_importColors = true;
  bool m_importTextureCoordinates = true;
  std::uint8_t m_importNormals = 2;
  bool m_importMaterials = true;
  bool m_importPoints = true;
  bool m_importCustomProperties = false;
  std::uint8_t m_importThreads = 0;
  PLYExporter m_exporter{*this};  // reads the parameters the factory copies into this object
};

}  // namespace ply
