/*
 * Finds the scene plug-in libraries in a folder, loads them in sorted file order, and records
 * which library added which descriptor. It then ranks the registered scene descriptors: first
 * those that importers.txt names, in its order, then the rest by name. That ranking decides which
 * plug-in handles a file extension. Loading, saving and the parameter queries all go through
 * createPlugin, which makes a fresh plug-in object for each call. unloadPlugins clears the
 * descriptors before it calls each library's unload entry point, and the destructor calls
 * unloadPlugins.
 */
#include "scene_factory.h"

#include "b_attribute_desc.h"
#include "b_exception.h"
#include "b_fs.h"
#include "b_log.h"
#include "b_path.h"
#include "b_string_conversion.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <set>

namespace scene {
namespace {

// An empty or all-blank text gives an empty view. For example, "  ab\t" has first = 2 and last =
// 3, so the result is substr(2, 2), which is "ab".
std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Calls `each` with every non-empty token of a `;`-separated list, trimmed.
template <class Each>
void forEachToken(std::string_view list, Each&& each) {
  // `<=` lets the loop visit the text after the last ';'. With "obj; ;fbx" the tokens are "obj",
  // "" and "fbx", and the empty one is skipped. After the last token, end equals size and start
  // becomes size + 1, which ends the loop.
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t end = std::min(list.find(';', start), list.size());
    const std::string_view token = trimmed(list.substr(start, end - start));
    if (!token.empty()) each(token);
    start = end + 1;
  }
}

base::string extensionsOf(const IScenePluginDesc& descriptor, bool importers) {
  // Chooses between the importer and the exporter extension lists of the same descriptor.
  return importers ? descriptor.getImporterExtensions() : descriptor.getExporterExtensions();
}

// The names that an importers.txt lists, comments and blank lines removed.
base::vector<base::string> listedNames(std::string_view importerList) {
  // Errors from opening or reading are not caught here; orderPlugins catches std::exception around
  // this call.
  base::Stream file = base::fs::master().open(importerList, base::fs::openForReading);
  base::vector<base::string> lines;
  base::readLines(file, lines);
  base::vector<base::string> names;
  for (const base::string& line : lines) {
    std::string_view name = trimmed(line);
    // A line that starts with "//" after trimming is dropped whole. Otherwise the text from "//"
    // on is cut off and the rest is trimmed again, so "objImporter // fast" gives "objImporter".
    const std::size_t comment = name.find("//");
    if (comment == 0) continue;
    if (comment != std::string_view::npos) name = trimmed(name.substr(0, comment));
    if (!name.empty()) base::append(names, base::string(name));
  }
  return names;
}

// Runs an entry point of a plug-in library; nothing it throws gets out.
template <class Call>
void guarded(const char* unhandledMessage, Call&& call) {
  // A base::exception reports itself to the log, a std::exception logs its what() text, and
  // anything else logs the given message. In every case the caller carries on.
  try {
    call();
  } catch (const base::exception& error) {
    error.report(base::log());
  } catch (const std::exception& error) {
    base::log().message(base::logScene, base::logError, std::string_view(error.what()));
  } catch (...) {
    base::log().message(base::logScene, base::logError, unhandledMessage);
  }
}

}  // namespace

// The comparison is exact and case-sensitive. A token matches when it equals the extension or when
// its part before the first '|' does. With "obj|Wavefront;fbx", "obj" matches the first token. A
// token without '|' makes find return npos, so substr keeps the whole token. An empty list matches
// nothing.
bool matchesExtension(std::string_view extension, std::string_view list) {
  bool matched = false;
  forEachToken(list, [&](std::string_view token) {
    matched = matched || token == extension || token.substr(0, token.find('|')) == extension;
  });
  return matched;
}

SceneFactory::SceneFactory() : base::PluginFactory("mesh factory") {}

// Unloading here lets each library's unload entry point run before the factory is gone.
SceneFactory::~SceneFactory() { unloadPlugins(); }

void SceneFactory::reloadPlugins() {
  const base::string programFolder = base::getDirectory(base::getExecutablePath());
  // The plug-ins are searched in the executable's folder, and the list is importers.txt in
  // ../data/ relative to that folder.
  reloadPlugins(programFolder, base::getDirectory(programFolder + "../data/") + "importers.txt");
}

void SceneFactory::reloadPlugins(std::string_view pluginDirectory, std::string_view importerList) {
  // Unloading first drops the old descriptors and libraries. orderPlugins runs last so that it
  // sees every descriptor the new libraries added.
  unloadPlugins();
  loadPluginsFromPath(pluginDirectory);
  orderPlugins(importerList);
}

void SceneFactory::loadInstallation(std::string_view pluginDirectory, std::string_view dataDirectory) {
  // Attribute descriptions are loaded before any plug-in, from the same data folder that holds
  // importers.txt.
  loadDescriptionSet(dataDirectory);
  reloadPlugins(pluginDirectory, base::getDirectory(base::string(dataDirectory) + "/") + "importers.txt");
}

void SceneFactory::loadPluginsFromPath(std::string_view directory) {
  base::log().message(base::logScene, base::logDebug, "Loading scene plugins from path '{}' ...", directory);
  base::string pattern(directory);
  // A separator is added only when one is missing. An empty directory gives the pattern "scene_*"
  // plus the suffix, with no folder.
  if (!pattern.empty() && pattern.back() != '/' && pattern.back() != '\\') pattern += '/';
  pattern += "scene_*";
  pattern += base::DynLib::fileSuffix();
  base::vector<base::string> files;
  for (base::ref<base::fs::IEnum> found = base::fs::master().findFiles(pattern); !found->atEnd(); found->next()) {
    base::append(files, found->directory() + found->name());
  }
  // The system lists a folder in no particular order; load in a fixed one.
  std::sort(files.begin(), files.end());
  for (const base::string& file : files) {
    // Each library is loaded under its own guard, so one that throws does not stop the others from
    // loading.
    guarded("Unhandled exception occurred while loading the mesh plugins!", [&] { loadLibrary(file); });
  }
}

void SceneFactory::loadLibrary(const base::string& file) {
  base::log().message(base::logScene, base::logDebug, "Trying to load '{}' as a scene plugin...",
                      std::string_view(file).substr(file.find_last_of("/\\") + 1));
  base::ref<base::DynLib> library(new base::DynLib(file));
  // Without a loadScenePlugin entry point the library is logged as an error and not kept in
  // m_pluginLibraries.
  const auto load = reinterpret_cast<LoadScenePluginFunction>(library->loadSymbol("loadScenePlugin"));
  if (!load) {
    base::log().message(base::logScene, base::logError, "Failed to load scene plugin '{}'!", file);
    return;
  }
  // The snapshot is taken by name. Only names that are new after load ran are credited to this
  // file, so a descriptor registered under an existing name gets no entry.
  const auto before = descriptors();
  // The library is kept before load runs, so it stays listed and gets its unload call even if load
  // throws part way.
  base::append(m_pluginLibraries, library);
  load(*this);
  for (const auto& [name, descriptor] : descriptors()) {
    if (!before.count(name)) m_libraryOf[descriptor.get()] = file;
  }
}

// Example: registered {a, b, c} and a list "c; x; c" give [c, a, b]. x is reported as missing, and
// the second c is ignored.
void SceneFactory::orderPlugins(std::string_view importerList) {
  m_scenePlugins.clear();
  // The registry in name order: the order the plug-ins that the list does not name take.
  base::vector<base::ref<IScenePluginDesc>> registered;
  for (const auto& [name, descriptor] : descriptors()) {
    if (!(descriptor->flags & IScenePluginDesc::sceneDescFlag)) {
      base::log().message(base::logScene, base::logWarning, "'{}' is not a scene plugin descriptor; it is skipped",
                          base::text(name));
      continue;
    }
    // The static_cast relies on the sceneDescFlag check above.
    base::append(registered, base::ref<IScenePluginDesc>(static_cast<IScenePluginDesc*>(descriptor.get())));
  }
  std::sort(registered.begin(), registered.end(),
            [](const auto& a, const auto& b) { return base::text(a->name) < base::text(b->name); });

  base::vector<base::string> names;
  try {
    names = listedNames(importerList);
  } catch (const std::exception&) {
    base::log().message(base::logScene, base::logWarning, "Can't open importers.txt!");
  }
  for (const base::string& name : names) {
    const auto found = std::find_if(registered.begin(), registered.end(),
                                    [&](const auto& descriptor) { return base::text(descriptor->name) == name; });
    if (found == registered.end()) {
      base::log().message(base::logScene, base::logWarning, "Can't find mesh importer called '{}'!", name);
    } else if (std::find(m_scenePlugins.begin(), m_scenePlugins.end(), *found) == m_scenePlugins.end()) {
      base::append(m_scenePlugins, *found);
    }
  }
  for (const base::ref<IScenePluginDesc>& descriptor : registered) {
    if (std::find(m_scenePlugins.begin(), m_scenePlugins.end(), descriptor) == m_scenePlugins.end()) {
      base::append(m_scenePlugins, descriptor);
    }
  }
}

void SceneFactory::unloadPlugins() {
  // The descriptors' code lives in the libraries: they go first.
  clearDescriptors();
  // m_libraryOf is keyed by raw descriptor pointers, so it is emptied along with the descriptors.
  m_scenePlugins.clear();
  m_libraryOf.clear();
  for (const base::ref<base::DynLib>& library : m_pluginLibraries) {
    guarded("Unhandled exception occurred while unloading the mesh plugins!", [&] {
      const auto unload = reinterpret_cast<UnloadScenePluginFunction>(library->loadSymbol("unloadScenePlugin"));
      // A library without unloadScenePlugin is skipped, and each call is guarded so that every
      // library is still released.
      if (unload) unload(*this);
    });
  }
  m_pluginLibraries.clear();
}

// Gives an empty string for a descriptor that loadLibrary never credited to a file.
base::string SceneFactory::libraryOf(const base::IPluginDesc* descriptor) const {
  const auto found = m_libraryOf.find(descriptor);
  return found == m_libraryOf.end() ? base::string() : found->second;
}

// Walks the plug-ins in ranked order. If a matching descriptor's create returns null, the search
// goes on to the next one; it returns null when none matches.
base::ref<base::IPlugin> SceneFactory::createFor(std::string_view extension, bool importers) {
  for (const base::ref<IScenePluginDesc>& descriptor : m_scenePlugins) {
    if (!matchesExtension(extension, extensionsOf(*descriptor, importers))) continue;
    base::ref<base::IPlugin> object(descriptor->create(this, base::IPlugin::unlisted));
    if (object) return object;
  }
  return nullptr;
}

base::ref<base::IPlugin> SceneFactory::createPlugin(std::string_view path, bool importers, const char* function,
                                                    std::string_view emptyMessage, base::string* chosen) {
  base::string previous;
  // Tries the extension that getExtension gives with its flag set, then the one without it. An
  // empty extension in either pass raises base::exception with the caller's message. When the
  // second form equals the first, the lookup is not repeated. `chosen` receives the form that
  // produced the object.
  for (const bool second : {true, false}) {
    // Only the path's side is lower-cased; the plug-in lists are matched exactly as written.
    const base::string extension = base::asciiLower(base::getExtension(path, second));
    if (extension.empty()) base::raise<base::exception>(function, emptyMessage);
    if (extension == previous) return nullptr;
    if (base::ref<base::IPlugin> object = createFor(extension, importers)) {
      if (chosen) *chosen = extension;
      return object;
    }
    previous = extension;
  }
  return nullptr;
}

base::string SceneFactory::importerExtension(std::string_view path) {
  base::string extension;
  // Returning early avoids the raise in createPlugin, which has no message to give here. The
  // result is also empty when no importer matches.
  if (base::getExtension(path).empty()) return extension;
  createPlugin(path, true, "scene::SceneFactory::importerExtension", {}, &extension);
  return extension;
}

bool SceneFactory::canImport(std::string_view path) {
  // A path without an extension raises rather than returning false.
  const base::ref<base::IPlugin> object = createPlugin(path, true, "scene::SceneFactory::canImport",
                                                       "mesh factory: Can't load meshes without an extension!");
  ISceneImporter* importer = object ? importerOf(*object) : nullptr;
  return importer && importer->canImport(path);
}

bool SceneFactory::getImporterParameters(std::string_view path, base::AttribMap& parameters) {
  // Checked before any plug-in object is made. A file that does not exist yet still gets its
  // parameters without being tested by canImport.
  const bool exists = base::fs::master().fileExists(path);
  const base::ref<base::IPlugin> object = createPlugin(path, true, "scene::SceneFactory::getImporterParameters",
                                                       "mesh factory: Can't load meshes without an extension!");
  if (!object) return false;
  if (ISceneImporter* importer = importerOf(*object)) {
    if (!exists || importer->canImport(path)) importer->getParameters(parameters);
  }
  // Returns true once an importer plug-in object was made, even when it is not an ISceneImporter
  // or rejects the file.
  return true;
}

bool SceneFactory::getPluginParameters(IScenePluginDesc& descriptor, bool importers, base::AttribMap& parameters) {
  // Uses the given descriptor directly, with no extension lookup. The result is true only if the
  // object has the asked-for interface.
  const base::ref<base::IPlugin> object(descriptor.create(this, base::IPlugin::unlisted));
  if (!object) return false;
  ISceneImporter* importer = importers ? importerOf(*object) : nullptr;
  ISceneExporter* exporter = importers ? nullptr : exporterOf(*object);
  if (importer) importer->getParameters(parameters);
  if (exporter) exporter->getParameters(parameters);
  return importer || exporter;
}

bool SceneFactory::getExporterParameters(std::string_view path, base::AttribMap& parameters) {
  const base::ref<base::IPlugin> object = createPlugin(path, false, "scene::SceneFactory::getExporterParameters",
                                                       "mesh factory: Can't save meshes without an extension!");
  // Returns false both when no plug-in matches and when the object is not an exporter.
  ISceneExporter* exporter = object ? exporterOf(*object) : nullptr;
  if (exporter) exporter->getParameters(parameters);
  return exporter != nullptr;
}

bool SceneFactory::load(base::PluginFactory& scene, std::string_view path, const base::AttribMap& parameters) {
  // The reset comes first, so a load that fails or throws leaves a fresh report, apart from the
  // findings count.
  m_lastImport = ImportReport{};
  // The findings are counted however the load ends, a throw included.
  struct FindingsCount {
    std::uint64_t& findings;
    const std::uint64_t before = base::Log::findingsOnThisThread();
    // `findings` refers to the member itself, so the reassignment of m_lastImport below leaves it
    // valid. The destructor runs after that reassignment, so the count is not lost.
    ~FindingsCount() { findings = base::Log::findingsOnThisThread() - before; }
  } counted{m_lastImport.findings};
  const base::ref<base::IPlugin> object =
      createPlugin(path, true, "scene::SceneFactory::load",
                   fmt::format("mesh factory|{}| Can't load meshes without an extension!", path));
  if (!object) return false;
  ISceneImporter* importer = importerOf(*object);
  if (!importer || !importer->canImport(path)) return false;
  // The caller's parameters overwrite the plug-in object's own attributes before the import.
  object->copyFrom(parameters, base::copyOverwrite);
  // Notes that arrived with the copied parameters are removed, so the report below reflects only
  // this import.
  clearImportNotes(*object);
  const bool loaded = importer->importScene(scene, path);
  // The report comes from the notes the importer left on its object.
  m_lastImport = importReportOf(*object);
  m_lastImport.loaded = loaded;
  return loaded;
}

bool SceneFactory::save(base::PluginFactory& scene, std::string_view path, const base::AttribMap& parameters) {
  const base::ref<base::IPlugin> object = createPlugin(path, false, "scene::SceneFactory::save",
                                                       "mesh factory: Can't save meshes without a provided format!");
  ISceneExporter* exporter = object ? exporterOf(*object) : nullptr;
  if (!exporter) return false;
  // No report is kept for a save; the result is only the exporter's return value.
  object->copyFrom(parameters, base::copyOverwrite);
  return exporter->exportScene(scene, path);
}

base::string SceneFactory::getSupportedExtensions(bool importers) const {
  // The set removes duplicates and sorts the tokens. Tokens keep their '|' part, so
  // "obj|Wavefront;fbx" and "fbx" join to "fbx;obj|Wavefront". With no plug-ins the result is
  // empty.
  std::set<base::string> extensions;
  for (const base::ref<IScenePluginDesc>& descriptor : m_scenePlugins) {
    forEachToken(extensionsOf(*descriptor, importers), [&](std::string_view token) { extensions.emplace(token); });
  }
  base::string joined;
  for (const base::string& extension : extensions) {
    if (!joined.empty()) joined += ';';
    joined += extension;
  }
  return joined;
}

bool SceneFactory::isExtensionSupported(std::string_view extension, bool importers) const {
  return std::any_of(m_scenePlugins.begin(), m_scenePlugins.end(), [&](const base::ref<IScenePluginDesc>& descriptor) {
    // The extension is compared exactly, with no lower-casing here.
    return matchesExtension(extension, extensionsOf(*descriptor, importers));
  });
}

void loadDescriptionSet(std::string_view dataDirectory) {
  const base::string folder = base::getDirectory(base::string(dataDirectory) + "/attributes/");
  // An empty folder only logs a warning; loading goes on without the descriptions.
  if (base::attribDescManager().loadFolder(folder) == 0) {
    base::log().message(base::logScene, base::logWarning,
                        "No attribute descriptions found in {}: attribute types and defaults are unknown", folder);
  }
}

}  // namespace scene
