// The PLY plug-in as tests and fuzz targets build it a second time: its importer reads with
// the reader's plans turned away, so every value reaches the builder one by one through
// plyProperty. An import through it must give what the plug-in's own import gives.

#include "ply_plugin_desc.h"
#include "scene_schema_registry.h"

namespace {

// The builder as a receiver that makes no plans.
struct EveryValue {
  ply::MeshBuilder& builder;

  bool plyElement(const ply::Element& element) { return builder.plyElement(element); }
  void beginInstance(std::uint32_t index) { builder.beginInstance(index); }
  void dropInstance(std::uint32_t index) { builder.dropInstance(index); }
  void plyProperty(const ply::Element& element, const ply::Property& property, const ply::ValueArray& values) {
    builder.plyProperty(element, property, values);
  }
  void dataEnded(std::uint64_t read) { builder.dataEnded(read); }
};

ply::ReadResult readEveryValue(base::Stream& stream, ply::MeshBuilder& builder) {
  EveryValue receiver{builder};
  return builder.read(stream, receiver);
}

}  // namespace

SCENE_PLUGIN_EXPORT int loadScenePlugin(base::PluginFactory& factory) {
  scene::internSchemaNames();
  factory.registerDesc(base::ref<base::IPluginDesc>(new ply::PlyPluginDesc(readEveryValue)));
  return 0;
}

SCENE_PLUGIN_EXPORT int unloadScenePlugin(base::PluginFactory&) { return 0; }
