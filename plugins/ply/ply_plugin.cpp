// The scene plug-in library: its two entry points, which register the PLY plug-in's descriptor.

#include "ply_plugin_desc.h"
#include "scene_schema_registry.h"

SCENE_PLUGIN_EXPORT int loadScenePlugin(base::PluginFactory& factory) {
  // This library's copy of the schema names must be the handles the host uses.
  scene::internSchemaNames();
  factory.registerDesc(base::ref<base::IPluginDesc>(new ply::PlyPluginDesc));
  return 0;
}

SCENE_PLUGIN_EXPORT int unloadScenePlugin(base::PluginFactory&) { return 0; }
