/*
 * Tests a scene factory that loads importer plug-in libraries from a test directory, orders them
 * by a priority list file, and picks one per file by extension for loading, saving and parameter
 * queries. A fixture writes the list file to a temporary path, reloads the factory over it and
 * captures the log, so each test can check both the plug-in order and what was reported. A load's
 * outcome is read back as the name attribute of the last object in the target scene. The last
 * tests cover the extension matcher and a plug-in factory's compaction on their own.
 */
#include "scene_factory.h"
#include "b_exception.h"
#include "b_fs.h"
#include "log_capture.h"
#include "thrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;
using testing_support::LogCapture;

// Names in the order scenePlugins() holds them, which is the priority order the tests compare
// against.
std::vector<std::string> order(const scene::SceneFactory& factory) {
  std::vector<std::string> names;
  for (const auto& descriptor : factory.scenePlugins()) names.emplace_back(base::text(descriptor->name));
  return names;
}

// A substring match, so a test can name a fragment of a message without its prefix or the path
// around it.
bool logged(const LogCapture& log, const std::string& text) {
  return std::any_of(log.entries.begin(), log.entries.end(),
                     [&](const LogCapture::Entry& entry) { return entry.text.find(text) != std::string::npos; });
}

// A scene factory over the test plug-ins, ordered by an importers.txt the test writes.
class SceneFactoryTest : public ::testing::Test {
 protected:
  // The file only exists once reload writes it; the destructor's remove simply returns false for a
  // test that already deleted it.
  SceneFactoryTest() : listFile(std::string(base::fs::tmpFilename())) {}
  ~SceneFactoryTest() override { stdfs::remove(listFile); }

  // The temporary stream is flushed and closed at the end of this statement, so the list is on
  // disk before reloadPlugins reads it.
  void reload(const std::string& list) {
    std::ofstream(listFile) << list;
    factory.reloadPlugins(TEST_PLUGIN_DIR, listFile.string());
  }

  // "(nothing)" when the scene holds no object, "(unnamed)" when its last object has no name
  // attribute.
  std::string recordOf(const base::PluginFactory& scene) const {
    if (scene.objects().empty()) return "(nothing)";
    const base::string* name = scene.objects().back()->findAttribute<base::string>(base::intern("name"));
    return name ? std::string(*name) : "(unnamed)";
  }

  // Declared before the factory, so it is built first and destroyed last, and still captures what
  // the factory logs while it is built or torn down.
  LogCapture log;  // the failing test libraries are reported on every load
  stdfs::path listFile;
  scene::SceneFactory factory;
};

TEST_F(SceneFactoryTest, LoadingGoesOnPastLibrariesThatFail) {
  reload("");
  // pair (two descriptors), gamma; broken, no_entry and throws are reported.
  EXPECT_EQ(factory.pluginLibraries().size(), 3u);
  // With an empty list, every plug-in keeps its name order.
  EXPECT_EQ(order(factory), (std::vector<std::string>{"AlphaImporter", "BetaImporter", "GammaImporter"}));
  EXPECT_TRUE(logged(log, "scene_broken"));
  EXPECT_TRUE(logged(log, "Failed to load scene plugin '"));
  EXPECT_TRUE(logged(log, "scene_no_entry"));
  EXPECT_TRUE(logged(log, "the throwing test plug-in cannot load"));
  EXPECT_TRUE(logged(log, "'NotAScenePlugin' is not a scene plugin descriptor; it is skipped"));
  EXPECT_TRUE(logged(log, "Trying to load 'scene_pair"));
  // libraryOf maps a descriptor back to the library file it came from.
  EXPECT_NE(factory.libraryOf(factory.scenePlugins()[0].get()).find("scene_pair"), base::string::npos);
}

TEST_F(SceneFactoryTest, ImportersTxtPutsNamedPluginsFirst) {
  // Lines are trimmed, whole-line and trailing // comments and blank lines are skipped, an unknown
  // name is logged and dropped, and an unlisted plug-in (Alpha) follows the listed ones: Gamma,
  // Beta, then Alpha.
  reload("// priority list\n  GammaImporter   \n  // AlphaImporter\n\nMissingImporter\nBetaImporter // second\n");
  EXPECT_EQ(order(factory), (std::vector<std::string>{"GammaImporter", "BetaImporter", "AlphaImporter"}));
  EXPECT_TRUE(logged(log, "Can't find mesh importer called 'MissingImporter'!"));
  EXPECT_FALSE(logged(log, "Can't open importers.txt!"));
}

TEST_F(SceneFactoryTest, AMissingImportersTxtKeepsEveryPluginInNameOrder) {
  // Reloading without a list file must still load every plug-in.
  stdfs::remove(listFile);
  factory.reloadPlugins(TEST_PLUGIN_DIR, listFile.string());
  EXPECT_EQ(order(factory), (std::vector<std::string>{"AlphaImporter", "BetaImporter", "GammaImporter"}));
  EXPECT_TRUE(logged(log, "Can't open importers.txt!"));
}

TEST_F(SceneFactoryTest, UnloadingReportsAFailureAndFreesEveryLibrary) {
  reload("");
  // Cleared so that only what the unload logs is checked.
  log.entries.clear();
  factory.unloadPlugins();
  EXPECT_TRUE(logged(log, "the gamma test plug-in cannot unload"));
  EXPECT_TRUE(factory.pluginLibraries().empty());
  EXPECT_TRUE(factory.scenePlugins().empty());
  EXPECT_TRUE(factory.descriptors().empty());
  // Loading again after an unload works.
  reload("");
  EXPECT_EQ(factory.scenePlugins().size(), 3u);
}

TEST_F(SceneFactoryTest, LoadPicksThePluginByExtensionInTwoPasses) {
  reload("BetaImporter\nAlphaImporter\n");
  base::PluginFactory scene("scene");
  base::AttribMap parameters;
  parameters.attribute<base::string>(base::intern("quality")) = "high";
  // An upper-case extension still finds Alpha here.
  EXPECT_TRUE(factory.load(scene, "dir/model.ALPHA", parameters));
  EXPECT_EQ(recordOf(scene), "AlphaImporter dir/model.ALPHA high");
  // The first pass looks for "raw.ply" (Beta lists it), ahead of Gamma's "ply".
  EXPECT_TRUE(factory.load(scene, "scan.raw.ply", parameters));
  EXPECT_EQ(recordOf(scene), "BetaImporter scan.raw.ply high");
  // No plug-in lists "old.ply", so the second pass tries "ply" and finds Gamma.
  EXPECT_TRUE(factory.load(scene, "scan.old.ply", parameters));
  EXPECT_EQ(recordOf(scene), "GammaImporter scan.old.ply high");
  // Both list "shared"; the list file put Beta first.
  EXPECT_TRUE(factory.load(scene, "x.shared", parameters));
  EXPECT_EQ(recordOf(scene), "BetaImporter x.shared high");
  EXPECT_FALSE(factory.load(scene, "model.none", parameters));
  EXPECT_FALSE(factory.load(scene, "refused.alpha", parameters));
  EXPECT_FALSE(factory.load(scene, "fail.alpha", parameters));
  EXPECT_TRUE(factory.objects().empty());  // temporary plug-in objects are never listed
}

TEST_F(SceneFactoryTest, APathWithoutExtensionThrows) {
  reload("");
  base::PluginFactory scene("scene");
  base::AttribMap parameters;
  // Both separators end a directory, so the dot in "data.old" is never taken as the extension.
  EXPECT_EQ(stream_tests::thrownText([&] { factory.load(scene, "data.old\\model", parameters); }),
            "mesh factory|data.old\\model| Can't load meshes without an extension!");
  EXPECT_EQ(stream_tests::thrownText([&] { factory.load(scene, "data.old/model", parameters); }),
            "mesh factory|data.old/model| Can't load meshes without an extension!");
  // The parameter queries and save report without the path, and save names a missing format rather
  // than a missing extension.
  EXPECT_EQ(stream_tests::thrownText([&] { factory.getImporterParameters("model", parameters); }),
            "mesh factory: Can't load meshes without an extension!");
  EXPECT_EQ(stream_tests::thrownText([&] { factory.getExporterParameters("model", parameters); }),
            "mesh factory: Can't save meshes without an extension!");
  EXPECT_EQ(stream_tests::thrownText([&] { factory.save(scene, "model", parameters); }),
            "mesh factory: Can't save meshes without a provided format!");
}

TEST_F(SceneFactoryTest, ParametersAndSaving) {
  reload("");
  base::AttribMap parameters;
  // The file need not exist for Beta's import parameters to be returned.
  EXPECT_TRUE(factory.getImporterParameters("missing.beta", parameters));
  EXPECT_EQ(*parameters.findAttribute<base::string>(base::intern("parametersFrom")), "BetaImporter");
  // An existing file that the importer refuses: true, but no parameters.
  const stdfs::path refused = stdfs::path(listFile).replace_filename("refused.gamma");
  std::ofstream(refused) << "x";
  base::AttribMap none;
  EXPECT_TRUE(factory.getImporterParameters(refused.string(), none));
  EXPECT_EQ(none.findAttribute<base::string>(base::intern("parametersFrom")), nullptr);
  stdfs::remove(refused);
  EXPECT_FALSE(factory.getImporterParameters("x.none", parameters));

  base::AttribMap exportParameters;
  EXPECT_TRUE(factory.getExporterParameters("out.alpha", exportParameters));
  EXPECT_EQ(*exportParameters.findAttribute<base::string>(base::intern("parametersFrom")), "AlphaImporter");
  // Beta has no exporter, so no parameters.
  EXPECT_FALSE(factory.getExporterParameters("out.beta", exportParameters));
  // Dots in the name before the extension: the exporter is found as the importer is.
  base::AttribMap dotted;
  EXPECT_TRUE(factory.getExporterParameters("scan.v2.alpha", dotted));

  // One plug-in's sides, whatever the file: Alpha imports and exports, Beta only imports.
  for (const auto& descriptor : factory.scenePlugins()) {
    const std::string_view name = base::text(descriptor->name);
    base::AttribMap imports, exports;
    EXPECT_TRUE(factory.getPluginParameters(*descriptor, true, imports)) << name;
    EXPECT_EQ(*imports.findAttribute<base::string>(base::intern("parametersFrom")), name);
    // The export side answers true only for Alpha, the one plug-in with an exporter.
    EXPECT_EQ(factory.getPluginParameters(*descriptor, false, exports), name == "AlphaImporter") << name;
  }
  EXPECT_TRUE(factory.objects().empty());

  base::PluginFactory scene("scene");
  EXPECT_FALSE(factory.save(scene, "out.alpha", parameters));  // the test exporter wants objects
  scene.create(base::intern("record"));
  // Upper case and extra dots in the name still reach Alpha's exporter.
  EXPECT_TRUE(factory.save(scene, "OUT.ALPHA", parameters));
  EXPECT_TRUE(factory.save(scene, "copy.of.scan.alpha", parameters));
  EXPECT_FALSE(factory.save(scene, "out.beta", parameters));
  EXPECT_TRUE(factory.objects().empty());
}

// A host's round: parameters, import, export. Each call's importer or exporter object is its
// own and never listed, so nothing is removed afterwards either: removing what was never
// listed is logged as a misuse.
TEST_F(SceneFactoryTest, ImportingAndSavingRemoveNothing) {
  reload("");
  log.entries.clear();
  base::PluginFactory scene("scene");
  base::AttribMap parameters;
  EXPECT_TRUE(factory.getImporterParameters("model.alpha", parameters));
  EXPECT_TRUE(factory.load(scene, "model.alpha", parameters));
  base::AttribMap exportParameters;
  EXPECT_TRUE(factory.getExporterParameters("out.alpha", exportParameters));
  EXPECT_TRUE(factory.save(scene, "out.alpha", exportParameters));
  EXPECT_FALSE(logged(log, "Attempt to remove"));
  EXPECT_TRUE(factory.objects().empty());
}

TEST_F(SceneFactoryTest, SupportedExtensions) {
  reload("");
  // Every importer's extensions joined by ';', the shared one listed once per plug-in, with a
  // description after '|'.
  EXPECT_EQ(factory.getSupportedExtensions(true), "alpha;beta;gamma;ply;raw.ply;shared;shared|Shared test format");
  EXPECT_EQ(factory.getSupportedExtensions(false), "alpha");
  EXPECT_TRUE(factory.isExtensionSupported("shared", true));
  EXPECT_TRUE(factory.isExtensionSupported("raw.ply", true));
  // Unlike load, this lookup does not fold case.
  EXPECT_FALSE(factory.isExtensionSupported("PLY", true));
  EXPECT_FALSE(factory.isExtensionSupported("beta", false));
}

TEST(MatchesExtension, TokensAreTrimmedAndMayCarryADescription) {
  EXPECT_TRUE(scene::matchesExtension("ply", "ply|Stanford polygon file"));
  // Tokens are split on ';' and trimmed before comparing.
  EXPECT_TRUE(scene::matchesExtension("obj", "ply; obj ;fbx"));
  // A whole token that carries a '|' still matches when the extension equals it exactly.
  EXPECT_TRUE(scene::matchesExtension("ply|x", "ply|x"));
  EXPECT_FALSE(scene::matchesExtension("pl", "ply"));
  // An empty extension matches none of the empty tokens.
  EXPECT_FALSE(scene::matchesExtension("", ";;"));
  EXPECT_FALSE(scene::matchesExtension("PLY", "ply"));
}

TEST(PluginFactoryCompact, DropsOnlyTheEmptySlotsAtTheEnd) {
  base::PluginFactory factory("objects");
  for (int i = 0; i < 4; ++i) factory.create(base::intern("thing"));
  factory.remove(1);
  factory.remove(3);
  // Removing 1 and 3 leaves one empty slot at the end: it is dropped, while slot 1 stays, so three
  // slots remain and object 2 keeps index 2. A second call finds no empty slot at the end and
  // returns 0.
  EXPECT_EQ(factory.compact(), 1u);
  EXPECT_EQ(factory.objects().size(), 3u);
  EXPECT_EQ(factory.object(2)->index(), 2u);
  EXPECT_EQ(factory.compact(), 0u);
}

}  // namespace
