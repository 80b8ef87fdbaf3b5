#pragma once

#include "b_dynlib.h"
#include "b_plugin_factory.h"
#include "scene_import_report.h"
#include "scene_plugin.h"

#include <string_view>

namespace scene {

/// The front end through which a host loads and saves scene files: it loads the scene
/// plug-in libraries, keeps their descriptors in priority order and picks the plug-in for a
/// file by its extension. It holds scene plug-in descriptors only; the scene's own objects
/// go to the factory passed to load and save.
class SceneFactory : public base::PluginFactory {
 public:
  SceneFactory();
  ~SceneFactory() override;

  /// Unloads everything, loads the plug-ins beside the program and orders them by
  /// data/importers.txt in the folder beside the program's folder.
  void reloadPlugins();
  /// The same with the plug-in folder and the list file given.
  void reloadPlugins(std::string_view pluginDirectory, std::string_view importerList);
  /// Sets a host up in one call: loads the attribute description set of `dataDirectory`
  /// (loadDescriptionSet) and the scene plug-ins of
  /// `pluginDirectory` in the order of `dataDirectory`/importers.txt. The installed package
  /// names both folders: MESHPORT_PLUGIN_DIR and MESHPORT_DATA_DIR.
  void loadInstallation(std::string_view pluginDirectory, std::string_view dataDirectory);
  /// Loads every scene plug-in library (scene_* with the system's library suffix) of a
  /// folder. A library that fails is reported and the scan goes on.
  void loadPluginsFromPath(std::string_view directory);
  /// Puts the registered scene plug-ins in priority order: those the list file names, in its
  /// order, then the others in name order.
  void orderPlugins(std::string_view importerList);
  /// Drops the descriptors, then calls each library's unloadScenePlugin, then frees them.
  void unloadPlugins();

  bool getImporterParameters(std::string_view path, base::AttribMap& parameters);
  /// The importer's (or exporter's) parameters of one registered plug-in, with their
  /// defaults; false when the plug-in has no such side.
  bool getPluginParameters(IScenePluginDesc& descriptor, bool importers, base::AttribMap& parameters);
  bool getExporterParameters(std::string_view path, base::AttribMap& parameters);
  /// Imports `path` into `scene` with the parameters; false when no plug-in reads it or the
  /// import failed. A path without an extension throws base::exception. A file whose data
  /// ends early loads what was read and returns true: lastImport() tells that it was
  /// incomplete.
  bool load(base::PluginFactory& scene, std::string_view path, const base::AttribMap& parameters);
  /// What the last load on this factory learned of its file: whether it loaded, whether
  /// the file was complete (and where its data ended when not), how many warnings and
  /// errors the load logged. A load that throws leaves `loaded` false and the findings it
  /// counted; a host that loads on several threads gives each thread its own factory.
  const ImportReport& lastImport() const { return m_lastImport; }
  bool save(base::PluginFactory& scene, std::string_view path, const base::AttribMap& parameters);
  /// The extension by which a plug-in imports `path` ("ply.gz" before "gz"); empty when
  /// none does.
  base::string importerExtension(std::string_view path);
  /// Whether the plug-in for the extension of `path` recognises the file's content. A path
  /// without an extension throws base::exception, a file that cannot be opened its file
  /// system's exception.
  bool canImport(std::string_view path);
  /// Every importer (or exporter) extension, sorted, unique, `;`-separated.
  base::string getSupportedExtensions(bool importers) const;
  bool isExtensionSupported(std::string_view extension, bool importers) const;

  const base::vector<base::ref<IScenePluginDesc>>& scenePlugins() const { return m_scenePlugins; }
  const base::vector<base::ref<base::DynLib>>& pluginLibraries() const { return m_pluginLibraries; }
  /// The file of the library that registered `descriptor`; empty when none did.
  base::string libraryOf(const base::IPluginDesc* descriptor) const;

 private:
  /// A temporary object of the first plug-in, in priority order, that lists `extension`;
  /// null when none makes one. It is not listed: it goes with its last reference.
  base::ref<base::IPlugin> createFor(std::string_view extension, bool importers);
  /// The extension loop of both sides: the plug-in of the extension after the second-to-last
  /// dot, else of the one after the last dot (put in `chosen` when one has a plug-in), so that
  /// "scan.ply.gz" may have a plug-in of its own and "scan.v2.ply" is a PLY file. A path
  /// without an extension throws `emptyMessage`.
  base::ref<base::IPlugin> createPlugin(std::string_view path, bool importers, const char* function,
                                        std::string_view emptyMessage, base::string* chosen = nullptr);
  void loadLibrary(const base::string& file);

  base::vector<base::ref<IScenePluginDesc>> m_scenePlugins;
  base::vector<base::ref<base::DynLib>> m_pluginLibraries;
  base::map<const base::IPluginDesc*, base::string> m_libraryOf;
  ImportReport m_lastImport;
};

/// Loads the attribute description set of `dataDirectory`/attributes into the process's
/// description manager; a warning names the folder when it holds none.
void loadDescriptionSet(std::string_view dataDirectory);

/// Whether `extension` is one of the `;`-separated tokens of `list` (spaces and tabs around
/// a token ignored; a token "ext|description" also matches as "ext").
bool matchesExtension(std::string_view extension, std::string_view list);

}  // namespace scene
