// The whole import, from the scene factory's load to the finished scene, of the generated
// files through the scene_ply plug-in loaded from disk. Each run is split into its phases by
// the importer's own debug messages (header; body with conversion; delta encoding; scene
// assembly), and on Linux its peak memory is set against the size of the scene it leaves.

#include "b_log.h"
#include "in_turns.h"
#include "ply_bench_files.h"
#include "scene_factory.h"
#include "scene_index_delta.h"
#include "scene_mesh.h"
#include "scene_render.h"
#include "scene_schema.h"
#include "scene_schema_registry.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <string_view>

namespace {

using bench::Encoding;
using bench::FaceOrder;
using bench::Shape;
using Clock = std::chrono::steady_clock;

// The phases of one import, ended by these debug messages of the reader and the importer;
// the last one ends when load returns.
constexpr std::array<std::string_view, 3> phaseEnds = {"Begin parsing the ply elements.", "Encoding the index deltas.",
                                                       "Building the scene."};
constexpr std::array<const char*, 4> phaseNames = {"header_ms", "body_ms", "delta_ms", "assembly_ms"};

class PhaseClock final : public base::LogSink {
 public:
  PhaseClock() : m_level(base::log().level()) {
    base::log().setLevel(base::logDebug);
    base::log().setStderr(false);
    base::log().addSink(this);
  }
  ~PhaseClock() override {
    base::log().removeSink(this);
    base::log().setStderr(true);
    base::log().setLevel(m_level);
  }
  void write(base::name_id, int, std::string_view text) override {
    for (std::size_t k = 0; k < phaseEnds.size(); ++k) {
      if (text == phaseEnds[k]) m_ends[k] = Clock::now();
    }
  }
  void start() { m_start = Clock::now(); }
  // Adds the phases of the import that ended now to `totals`, in milliseconds.
  void finish(std::array<double, 4>& totals) const {
    Clock::time_point from = m_start;
    for (std::size_t k = 0; k < totals.size(); ++k) {
      const Clock::time_point to = k < m_ends.size() ? m_ends[k] : Clock::now();
      totals[k] += std::chrono::duration<double, std::milli>(to - from).count();
      from = to;
    }
  }

 private:
  int m_level;
  Clock::time_point m_start;
  std::array<Clock::time_point, 3> m_ends;
};

#ifdef __linux__
// The process's resident memory in bytes, now ("VmRSS") or at its peak since the last reset
// ("VmHWM").
double residentBytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  double kilobytes = 0;
  while (status >> key) {
    if (key.substr(0, key.size() - 1) == field) {
      status >> kilobytes;
      return kilobytes * 1024;
    }
  }
  return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
#endif

void setRate(benchmark::State& state, const std::string& path) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

// Importer parameters of a benchmark: what it changes from the defaults.
enum class Asked { defaults, bare };

// Sets the importer parameters of a benchmark.
void setParameters(base::AttribMap& parameters, Shape shape, Asked asked, std::uint8_t threads) {
  // A splat cloud is imported with all its fields; a bare import leaves out the mesh's
  // colours, texture coordinates and normals.
  if (shape == Shape::splat) parameters.attribute(base::intern("importCustomProperties"), true);
  if (threads) parameters.attribute(base::intern("importThreads"), threads);
  if (asked == Asked::bare) {
    parameters.attribute(base::intern("importColors"), false);
    parameters.attribute(base::intern("importTextureCoordinates"), false);
    parameters.attribute<std::uint8_t>(base::intern("importNormals"), 0);
  }
}

// One import into a fresh scene; its phases are added to `totals`. Returns the scene.
base::ref<base::PluginFactory> importOnce(benchmark::State& state, const std::string& path,
                                          const base::AttribMap& parameters, PhaseClock& phases,
                                          std::array<double, 4>& totals) {
  base::ref<base::PluginFactory> sceneFactory(new base::PluginFactory("scene"));
  scene::register_scene_schema(*sceneFactory);
  phases.start();
  if (!bench::plugins().load(*sceneFactory, path, parameters)) state.SkipWithError("import failed");
  phases.finish(totals);
  return sceneFactory;
}

void setPhaseCounters(benchmark::State& state, const std::array<double, 4>& totals, std::string_view suffix = "") {
  for (std::size_t k = 0; k < totals.size(); ++k) {
    state.counters[std::string(phaseNames[k]) + std::string(suffix)] =
        totals[k] / static_cast<double>(state.iterations());
  }
}

void BM_PlyImport(benchmark::State& state, Shape shape, Encoding encoding, FaceOrder order = FaceOrder::sorted,
                  Asked asked = Asked::defaults) {
  const std::string path = bench::plyFile(shape, encoding, order);
  base::AttribMap parameters;
  setParameters(parameters, shape, asked, 0);
  bench::plugins();  // loaded once, before the clock runs, as a host loads them at start-up
  PhaseClock phases;
  std::array<double, 4> totals{};
  double peak = 0, kept = 0;
  for (auto _ : state) {
#ifdef __linux__
    state.PauseTiming();
    resetPeak();
    const double before = residentBytes("VmRSS");
    state.ResumeTiming();
#endif
    const base::ref<base::PluginFactory> imported = importOnce(state, path, parameters, phases, totals);
#ifdef __linux__
    state.PauseTiming();
    peak = std::max(peak, residentBytes("VmHWM") - before);
    kept = std::max(kept, residentBytes("VmRSS") - before);
    state.ResumeTiming();
#endif
    benchmark::DoNotOptimize(imported->objects().data());
  }
  setPhaseCounters(state, totals);
  if (kept > 0) {
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["scene_MB"] = kept / 1e6;
  }
  setRate(state, path);
}

// One thread against two, imported in turns; each count's time and phases as counters.
void BM_ImportThreads(benchmark::State& state, Shape shape, Encoding encoding, FaceOrder order) {
  const std::string path = bench::plyFile(shape, encoding, order);
  std::array<base::AttribMap, 2> parameters;
  setParameters(parameters[0], shape, Asked::defaults, 1);
  setParameters(parameters[1], shape, Asked::defaults, 2);
  bench::plugins();
  PhaseClock phases;
  std::array<std::array<double, 4>, 2> totals{};
  bench::inTurns(state, {"one_thread_ms", "two_threads_ms"}, [&](std::size_t k) {
    benchmark::DoNotOptimize(importOnce(state, path, parameters[k], phases, totals[k])->objects().data());
  });
  setPhaseCounters(state, totals[0], "_1");
  setPhaseCounters(state, totals[1], "_2");
}

// The index lists of a mesh's face-varying sets (the texcoord mesh's UV set).
base::vector<base::vector<std::uint32_t>*> setChannels(base::IPlugin& mesh) {
  base::vector<base::vector<std::uint32_t>*> channels;
  const base::AttribArray* sets = scene::findArrayMember(mesh, scene::mesh_schema::uvSets());
  for (std::uint32_t k = 0; sets && k < sets->size(); ++k) {
    base::AttribMap* set = scene::mapAt(*sets, k);
    base::Attribute** channel = set ? set->findAttributeMutable(scene::meshUVSet_schema::indices()) : nullptr;
    if (channel && *channel)
      channels.push_back(&set->attribute<base::vector<std::uint32_t>>(scene::meshUVSet_schema::indices(), {}));
  }
  return channels;
}

// The encoding of the imported mesh's indices alone, from the faces in the file's order each
// time (the order an import meets): its face indices, and for the texcoord mesh the UV set's
// channel, which the import numbers 0, 1, 2, ... in the file's order.
void BM_DeltaEncode(benchmark::State& state, Shape shape, FaceOrder order) {
  const std::string path = bench::plyFile(shape, Encoding::little, order);
  base::ref<base::PluginFactory> sceneFactory(new base::PluginFactory("scene"));
  scene::register_scene_schema(*sceneFactory);
  base::AttribMap parameters;
  bench::plugins().load(*sceneFactory, path, parameters);
  base::IPlugin& mesh = *sceneFactory->object(0);
  const base::vector<std::uint32_t> inFileOrder = bench::meshIndices(order);
  base::vector<std::uint32_t> corners(inFileOrder.size());
  std::iota(corners.begin(), corners.end(), 0u);
  const base::vector<base::vector<std::uint32_t>*> channels = setChannels(mesh);
  for (auto _ : state) {
    state.PauseTiming();
    mesh.attribute(scene::mesh_schema::indices(), inFileOrder);
    for (base::vector<std::uint32_t>* channel : channels) *channel = corners;
    mesh.attribute(scene::mesh_schema::indicesDeltaCompression(), false);
    state.ResumeTiming();
    scene::encodeIndexDeltas(mesh);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inFileOrder.size()));
}

// The picture of an imported file as `scenetool preview` draws it, the import left out: the
// faces are decoded in place once, then the scene is drawn each time.
void BM_DrawImported(benchmark::State& state, Shape shape) {
  base::ref<base::PluginFactory> sceneFactory(new base::PluginFactory("scene"));
  scene::register_scene_schema(*sceneFactory);
  base::AttribMap parameters;
  parameters.attribute(base::intern("importTextureCoordinates"), false);
  if (!bench::plugins().load(*sceneFactory, bench::plyFile(shape, Encoding::little, FaceOrder::sorted), parameters))
    state.SkipWithError("import failed");
  scene::renderSceneInPlace(*sceneFactory, {});
  for (auto _ : state) benchmark::DoNotOptimize(scene::renderScene(*sceneFactory, {}));
}

#define IMPORT_BENCHMARKS(shape, encoding) \
  BENCHMARK_CAPTURE(BM_PlyImport, shape##_##encoding, Shape::shape, Encoding::encoding)->Unit(benchmark::kMillisecond);

IMPORT_BENCHMARKS(mesh, little)
IMPORT_BENCHMARKS(mesh, big)
IMPORT_BENCHMARKS(mesh, ascii)
IMPORT_BENCHMARKS(cloud, little)
IMPORT_BENCHMARKS(cloud, big)
IMPORT_BENCHMARKS(cloud, ascii)
IMPORT_BENCHMARKS(texcoordMesh, little)
IMPORT_BENCHMARKS(splat, little)

// Faces in the orders real files hold them.
#define ORDER_BENCHMARKS(shape, encoding, order)                                                                    \
  BENCHMARK_CAPTURE(BM_PlyImport, shape##_##encoding##_##order, Shape::shape, Encoding::encoding, FaceOrder::order) \
      ->Unit(benchmark::kMillisecond);

ORDER_BENCHMARKS(mesh, little, reversed)
ORDER_BENCHMARKS(mesh, little, blocks)
ORDER_BENCHMARKS(mesh, little, groups)
ORDER_BENCHMARKS(mesh, little, random)

// One thread against two, as the host asks for them.
#define THREAD_BENCHMARKS(shape, encoding, order)                                                     \
  BENCHMARK_CAPTURE(BM_ImportThreads, shape##_##encoding##_##order, Shape::shape, Encoding::encoding, \
                    FaceOrder::order)                                                                 \
      ->UseManualTime()                                                                               \
      ->Unit(benchmark::kMillisecond);

THREAD_BENCHMARKS(mesh, ascii, sorted)
THREAD_BENCHMARKS(cloud, ascii, sorted)
THREAD_BENCHMARKS(mesh, little, random)
THREAD_BENCHMARKS(mesh, little, sorted)
THREAD_BENCHMARKS(cloud, little, sorted)
ORDER_BENCHMARKS(mesh, ascii, random)
ORDER_BENCHMARKS(texcoordMesh, little, random)

// Data switched off: positions and faces alone.
BENCHMARK_CAPTURE(BM_PlyImport, mesh_little_bare, Shape::mesh, Encoding::little, FaceOrder::sorted, Asked::bare)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_DrawImported, mesh, Shape::mesh)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DrawImported, cloud, Shape::cloud)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_DeltaEncode, mesh_sorted, Shape::mesh, FaceOrder::sorted)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DeltaEncode, mesh_reversed, Shape::mesh, FaceOrder::reversed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DeltaEncode, mesh_blocks, Shape::mesh, FaceOrder::blocks)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DeltaEncode, mesh_groups, Shape::mesh, FaceOrder::groups)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DeltaEncode, mesh_random, Shape::mesh, FaceOrder::random)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DeltaEncode, texcoordMesh_sorted, Shape::texcoordMesh, FaceOrder::sorted)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DeltaEncode, texcoordMesh_random, Shape::texcoordMesh, FaceOrder::random)
    ->Unit(benchmark::kMillisecond);

}  // namespace
