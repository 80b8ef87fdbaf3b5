/*
 * Builds random PLY models from a seed and writes them as files, either valid or broken in one
 * recorded way. randomModel chooses a mix of element kinds, and each element is made from property
 * plans whose fillers draw values one instance at a time. randomValidFile writes the model in one
 * of three encodings. randomInvalidFile then breaks that file with its own random stream: a
 * malformed ASCII line, an index past the vertices, or a cut body. It records what it did and the
 * message the importer should report. Every draw moves the shared Random along, so reordering any
 * call changes the bytes a given seed produces.
 */
#include "ply_generator.h"

#include "test_random.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <numeric>

namespace testing_support {
namespace {

using ply::DataType;

const std::vector<DataType> allTypes = {DataType::int8,  DataType::uint8,  DataType::int16,   DataType::uint16,
                                        DataType::int32, DataType::uint32, DataType::float32, DataType::float64};

// Names that no semantic claims: plain, in UTF-8, in Latin-1 (not UTF-8), with bytes that
// no word may hold.
const std::vector<std::string> keptNames = {
    "quality",    "confidence", "intensity", "label", "scalar_i", "\xC3\xA9t\xC3\xA9", "\xE6\xB8\xA9\xE5\xBA\xA6",
    "qualit\xE9", "a,b",        "#tag"};
// The literal is split in two because the letters after the last escape are hex digits and would
// otherwise extend that escape.
const std::vector<std::string> unknownElementNames = {"camera", "range_grid",
                                                      "donn\xC3\xA9"
                                                      "es",
                                                      "blob", "meta"};

// 10 to the power of -3 to 6, written out: the math library's pow may round differently on
// another platform, and a seed must give the same bytes everywhere.
double scaleOf(Random& random, std::int64_t highest) {
  static constexpr double scales[] = {1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
  // With between inclusive, highest 4 draws indices 0 to 7, so the scale goes up to 1e4. Highest 6
  // draws indices 0 to 9, up to 1e6.
  return scales[random.between(0, highest + 3)];
}

// A value of `type`, exact in it: a real of a few digits, or any integer of the type.
double randomValue(Random& random, DataType type) {
  switch (type) {
    // A float32 value is rounded through float, so the double the model stores is exactly what a
    // float32 field holds. About 5% of draws give negative zero instead.
    case DataType::float32:
      if (random.chance(5)) return -0.0;
      return static_cast<float>((random.unit() - 0.5) * scaleOf(random, 4));
    case DataType::float64:
      return (random.unit() - 0.5) * scaleOf(random, 6);
    default:
      // Integer types draw across their whole range, and every bound, uint32's included, fits in
      // int64.
      return static_cast<double>(
          random.between(static_cast<std::int64_t>(lowestOf(type)), static_cast<std::int64_t>(highestOf(type))));
  }
}

// A colour channel: 0 to 1 for the real types, any value for integers.
double randomChannel(Random& random, DataType type) {
  if (type == DataType::float32) return static_cast<float>(random.unit());
  if (type == DataType::float64) return random.unit();
  return randomValue(random, type);
}

DataType anyType(Random& random) { return random.pick(allTypes); }

// A type that holds every integer in [low, high].
DataType typeHolding(Random& random, double low, double high) {
  // Callers pass ranges from 0 up to at most the largest vertex index or a small count. int32,
  // uint32 and both real types always qualify, so the list is never empty.
  std::vector<DataType> types;
  for (const DataType type : allTypes) {
    if (lowestOf(type) <= low && highestOf(type) >= high) types.push_back(type);
  }
  return random.pick(types);
}

// A scalar has no count, so its count type is only filler.
ModelProperty scalar(std::string name, DataType type) { return {std::move(name), type, false, DataType::uint8}; }

ModelProperty list(std::string name, DataType type, DataType countType) {
  return {std::move(name), type, true, countType};
}

// Per-instance values that some properties of an element take; the others are filled by
// the element's own rule.
using Filler = std::function<std::vector<double>(Random&, std::size_t instance)>;

// Pairs a property with the filler that draws its per-instance values. The filler for texcoord
// returns nothing and is filled in later by faceElement.
struct PropertyPlan {
  ModelProperty property;
  Filler fill;
};

// Kept properties: scalars of any type, a list of any lengths (0 to 5).
void addKeptProperties(Random& random, std::vector<PropertyPlan>& plans) {
  // Adds 0 to 2 scalars, each with a name drawn from keptNames, so duplicate names can occur.
  for (std::int64_t k = random.between(0, 2); k > 0; --k) {
    const DataType type = anyType(random);
    plans.push_back({scalar(random.pick(keptNames), type),
                     [type](Random& r, std::size_t) { return std::vector<double>{randomValue(r, type)}; }});
  }
  if (random.chance(25)) {
    const DataType type = anyType(random);
    // About a quarter of the time this adds one list property with its own item type and count
    // type, holding 0 to 5 items.
    plans.push_back({list(random.pick(keptNames), type, anyType(random)), [type](Random& r, std::size_t) {
                       std::vector<double> items(static_cast<std::size_t>(r.between(0, 5)));
                       for (double& item : items) item = randomValue(r, type);
                       return items;
                     }});
  }
}

// Three channels of one type (named with `prefix`), and an alpha of its own type at times.
void addColours(Random& random, std::vector<PropertyPlan>& plans, const std::string& prefix = "") {
  // Half the colour groups are uint8. The other half use any type, and all channels share it.
  const DataType type = random.chance(50) ? DataType::uint8 : anyType(random);
  std::vector<std::string> channels = {prefix + "red", prefix + "green", prefix + "blue"};
  if (random.chance(40)) channels.push_back(prefix + "alpha");
  for (const std::string& channel : channels) {
    // Only an alpha channel may get its own type, about 30% of the time it appears.
    const DataType own = channel.ends_with("alpha") && random.chance(30) ? anyType(random) : type;
    plans.push_back(
        {scalar(channel, own), [own](Random& r, std::size_t) { return std::vector<double>{randomChannel(r, own)}; }});
  }
}

ModelElement elementOf(std::string name, std::size_t count, std::vector<PropertyPlan> plans, Random& random) {
  // The shuffle fixes the file's property order. Values are then drawn instance by instance, in
  // that shuffled property order, so each instance's values line up with element.properties.
  random.shuffle(plans.begin(), plans.end());
  ModelElement element{std::move(name), {}, {}};
  for (const PropertyPlan& plan : plans) element.properties.push_back(plan.property);
  element.values.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    for (const PropertyPlan& plan : plans) element.values[i].push_back(plan.fill(random, i));
  }
  return element;
}

// A vertex element; one that is not the first may leave out positions and add its lists to
// the first one's. One UV pair, one colour group and one single channel at most, so that two
// such elements stay within what an export can write.
ModelElement vertexElement(Random& random, std::size_t vertices, bool first) {
  std::vector<PropertyPlan> plans;
  const auto real = [&] { return random.chance(70) ? DataType::float32 : anyType(random); };
  const auto add = [&](const std::string& name, DataType type) {
    plans.push_back(
        {scalar(name, type), [type](Random& r, std::size_t) { return std::vector<double>{randomValue(r, type)}; }});
  };
  // The first vertex element always has positions, and vertexCountOf and breakAnIndex depend on
  // that.
  if (first || random.chance(70)) {
    for (const char* name : {"x", "y", "z"}) add(name, real());
  }
  if (random.chance(30)) {
    for (const char* name : {"nx", "ny", "nz"}) add(name, real());
  }
  if (random.chance(25)) {
    const auto [u, v] = random.pick(std::vector<std::pair<std::string, std::string>>{
        {"u", "v"}, {"s", "t"}, {"tx", "ty"}, {"texture_u", "texture_v"}, {"texture_s", "texture_t"}});
    add(u, real());
    add(v, real());
  }
  if (random.chance(30)) {
    addColours(random, plans, random.pick(std::vector<std::string>{"", "", "ambient_", "diffuse_", "specular_"}));
  }
  if (random.chance(10)) add(random.chance(50) ? "opacity" : "specular_power", real());
  addKeptProperties(random, plans);
  return elementOf("vertex", vertices, std::move(plans), random);
}

// A face's corners: three to eight vertices (now and then none to two), distinct but now
// and then.
std::vector<double> randomFace(Random& random, std::size_t vertices) {
  // The nested chances are drawn only when reached. Roughly 2% of faces get 0 to 2 corners; of the
  // rest, 60% are triangles, then half of what remains are quads, and the others get 5 to 8
  // corners.
  const std::size_t n = random.chance(2)    ? static_cast<std::size_t>(random.between(0, 2))
                        : random.chance(60) ? 3
                        : random.chance(50) ? 4
                                            : static_cast<std::size_t>(random.between(5, 8));
  std::vector<double> corners;
  while (corners.size() < n) {
    const double corner = static_cast<double>(random.below(vertices));
    // A repeated vertex is kept only on a 3% chance. The loop still ends when there are fewer
    // vertices than corners, since that chance eventually comes up.
    if (std::find(corners.begin(), corners.end(), corner) == corners.end() || random.chance(3)) {
      corners.push_back(corner);
    }
  }
  return corners;
}

// The face turned so that its smallest rotation comes first: the key faces sort by.
std::vector<double> rotatedKey(std::vector<double> corners) {
  // Picks the lexicographically smallest of all rotations. For {5, 2, 7} the rotations {2, 7, 5}
  // and {7, 5, 2} are compared and {2, 7, 5} wins. An empty face stays empty.
  std::vector<double> best = corners;
  for (std::size_t k = 1; k < corners.size(); ++k) {
    std::rotate(corners.begin(), corners.begin() + 1, corners.end());
    best = std::min(best, corners);
  }
  return best;
}

void orderInstances(Random& random, ModelElement& element, std::size_t indexProperty, FaceOrder order) {
  auto& instances = element.values;
  // A random order needs no key.
  if (order == FaceOrder::random) {
    random.shuffle(instances.begin(), instances.end());
    return;
  }
  // A stable sort keeps faces with equal keys in the order they were drawn. Any order other than
  // reversed or block-shuffled stays as sorted here.
  std::stable_sort(instances.begin(), instances.end(), [&](const auto& a, const auto& b) {
    return rotatedKey(a[indexProperty]) < rotatedKey(b[indexProperty]);
  });
  if (order == FaceOrder::reversed) std::reverse(instances.begin(), instances.end());
  if (order == FaceOrder::blockShuffled && instances.size() > 1) {
    // For 10 instances split by 3, the block size is 3, giving blocks [0,3), [3,6), [6,9) and
    // [9,10) that are shuffled whole. The max keeps the size at least 1 when the divisor exceeds
    // the count.
    const std::size_t size =
        std::max<std::size_t>(1, instances.size() / static_cast<std::size_t>(random.between(2, 8)));
    std::vector<std::vector<std::vector<std::vector<double>>>> blocks;
    for (std::size_t at = 0; at < instances.size(); at += size) {
      blocks.emplace_back(instances.begin() + static_cast<std::ptrdiff_t>(at),
                          instances.begin() + static_cast<std::ptrdiff_t>(std::min(at + size, instances.size())));
    }
    random.shuffle(blocks.begin(), blocks.end());
    instances.clear();
    for (auto& block : blocks) instances.insert(instances.end(), block.begin(), block.end());
  }
}

ModelElement faceElement(Random& random, std::size_t vertices) {
  // About 20% of face elements have one face per vertex. The rest have between 1 and twice the
  // vertex count, capped at 400, or at 20000 when there are more than 1000 vertices.
  const std::size_t count = random.chance(20)
                                ? vertices
                                : static_cast<std::size_t>(random.between(
                                      1, std::min<std::int64_t>(vertices > 1000 ? 20000 : 400, 2 * vertices)));
  const double top = static_cast<double>(vertices - 1);
  std::vector<PropertyPlan> plans;
  // One index list, or two: each gives a face of the instance.
  const std::size_t lists = random.chance(10) ? 2 : 1;
  for (std::size_t k = 0; k < lists; ++k) {
    // The first list is always vertex_indices, so the find_if below always finds it.
    plans.push_back(
        {list(k == 0 ? "vertex_indices" : "vertex_index", typeHolding(random, 0, top), typeHolding(random, 0, 8)),
         [vertices](Random& r, std::size_t) { return randomFace(r, vertices); }});
  }
  if (random.chance(35)) addColours(random, plans);
  // Properties that a face element has no place for.
  if (random.chance(10)) {
    plans.push_back({scalar("material_index", DataType::int32),
                     [](Random& r, std::size_t) { return std::vector<double>{static_cast<double>(r.below(4))}; }});
  }
  if (random.chance(5)) {
    for (const char* name : {"nx", "ny", "nz"}) {
      plans.push_back({scalar(name, DataType::float32),
                       [](Random& r, std::size_t) { return std::vector<double>{randomValue(r, DataType::float32)}; }});
    }
  }
  if (random.chance(30)) {
    // Filled once the corners are known: two values per corner, or now and then any number.
    const DataType type = random.chance(80) ? DataType::float32 : anyType(random);
    // The count type holds up to 40. With two lists of at most 8 corners each, the most items
    // drawn is 2 * 16 + 3 = 35.
    plans.push_back({list("texcoord", type, typeHolding(random, 0, 40)),
                     [](Random&, std::size_t) { return std::vector<double>{}; }});
  }
  addKeptProperties(random, plans);
  ModelElement element = elementOf("face", count, std::move(plans), random);
  // This pass runs after elementOf, so texcoord values are drawn after every other value of every
  // face. Corners are summed over both index lists.
  for (std::size_t p = 0; p < element.properties.size(); ++p) {
    if (element.properties[p].name != "texcoord") continue;
    for (auto& instance : element.values) {
      std::size_t corners = 0;
      for (std::size_t q = 0; q < element.properties.size(); ++q) {
        if (element.properties[q].name.starts_with("vertex_ind")) corners += instance[q].size();
      }
      const std::size_t items =
          random.chance(90) ? 2 * corners : static_cast<std::size_t>(random.between(0, 2 * corners + 3));
      instance[p].resize(items);
      for (double& item : instance[p]) item = randomValue(random, element.properties[p].type);
    }
  }
  const auto indices = std::find_if(element.properties.begin(), element.properties.end(),
                                    [](const ModelProperty& property) { return property.name == "vertex_indices"; });
  // The offset is taken after elementOf's shuffle, so it is the property's actual column.
  orderInstances(random, element, static_cast<std::size_t>(indices - element.properties.begin()),
                 static_cast<FaceOrder>(random.below(4)));
  return element;
}

// Strips of one to eight indices, split by restart markers (-1, or its 32-bit pattern in an
// unsigned list), with a marker at the start, the end or twice in a row now and then.
ModelElement stripElement(Random& random, std::size_t vertices) {
  std::vector<DataType> types;
  for (const DataType type : allTypes) {
    // The marker must be writable: a signed type holds -1, and uint32 holds its bit pattern. uint8
    // and uint16 are excluded, and int8 qualifies only when the vertex count is at most 128.
    if (highestOf(type) >= static_cast<double>(vertices - 1) && (lowestOf(type) < 0 || type == DataType::uint32)) {
      types.push_back(type);
    }
  }
  const DataType type = random.pick(types);
  const double marker = type == DataType::uint32 ? 4294967295.0 : -1.0;
  std::vector<PropertyPlan> plans;
  // The count type holds up to 40. The longest strip is one leading marker plus three runs of 8
  // indices with two markers each, 31 items.
  plans.push_back({list("vertex_indices", type, typeHolding(random, 0, 40)), [=](Random& r, std::size_t) {
                     std::vector<double> items;
                     if (r.chance(10)) items.push_back(marker);
                     for (std::int64_t run = r.between(1, 3); run > 0; --run) {
                       for (std::int64_t k = r.between(1, 8); k > 0; --k) {
                         items.push_back(static_cast<double>(r.below(vertices)));
                       }
                       // Every run except the last is followed by a marker, and the last gets one
                       // only now and then. The extra 5% marker is what produces two in a row.
                       if (run > 1 || r.chance(10)) items.push_back(marker);
                       if (r.chance(5)) items.push_back(marker);
                     }
                     return items;
                   }});
  return elementOf("tristrips", static_cast<std::size_t>(random.between(1, 5)), std::move(plans), random);
}

// Materials of any kind of values, a few of them equal.
ModelElement materialElement(Random& random) {
  std::vector<PropertyPlan> plans;
  for (const char* group : {"ambient_", "diffuse_", "specular_"}) {
    if (random.chance(50)) addColours(random, plans, group);
  }
  for (const char* name : {"specular_power", "opacity"}) {
    if (!random.chance(40)) continue;
    const DataType type = random.chance(70) ? DataType::float32 : anyType(random);
    plans.push_back({scalar(name, type), [type](Random& r, std::size_t) {
                       // About 30% of these values are exactly 1.0.
                       return std::vector<double>{r.chance(30) ? 1.0 : randomChannel(r, type)};
                     }});
  }
  ModelElement element =
      elementOf("material", static_cast<std::size_t>(random.between(0, 6)), std::move(plans), random);
  // Copies overwrite values already drawn, so a run of identical materials can follow one another.
  // With 0 or 1 materials nothing is copied.
  for (std::size_t i = 1; i < element.values.size(); ++i) {
    if (random.chance(30)) element.values[i] = element.values[i - 1];
  }
  return element;
}

ModelElement edgeElement(Random& random, std::size_t vertices) {
  std::vector<PropertyPlan> plans;
  // Each edge holds two vertex indices drawn independently, so both may be the same vertex.
  plans.push_back(
      {list("vertex_indices", typeHolding(random, 0, static_cast<double>(vertices - 1)), typeHolding(random, 0, 2)),
       [vertices](Random& r, std::size_t) {
         return std::vector<double>{static_cast<double>(r.below(vertices)), static_cast<double>(r.below(vertices))};
       }});
  if (random.chance(20)) {
    plans.push_back({scalar("crease", DataType::float32),
                     [](Random& r, std::size_t) { return std::vector<double>{randomValue(r, DataType::float32)}; }});
  }
  return elementOf("edge", static_cast<std::size_t>(random.between(1, static_cast<std::int64_t>(vertices))),
                   std::move(plans), random);
}

// An element the importer passes over: any properties, a vertex_indices list at times, none
// at all at others.
ModelElement unknownElement(Random& random, std::size_t vertices) {
  std::vector<PropertyPlan> plans;
  // About 20% of unknown elements have no properties at all, and such elements write no instance
  // lines.
  if (!random.chance(20)) {
    for (std::int64_t k = random.between(1, 3); k > 0; --k) {
      const DataType type = anyType(random);
      const bool isList = random.chance(40);
      // Lists hold 0 to 6 items, which the count type is chosen to hold.
      plans.push_back({isList ? list(random.pick(keptNames), type, typeHolding(random, 0, 6))
                              : scalar(random.pick(keptNames), type),
                       [=](Random& r, std::size_t) {
                         std::vector<double> items(isList ? static_cast<std::size_t>(r.between(0, 6)) : 1);
                         for (double& item : items) item = randomValue(r, type);
                         return items;
                       }});
    }
    if (random.chance(20)) {
      plans.push_back({list("vertex_indices", DataType::int32, DataType::uint8),
                       [vertices](Random& r, std::size_t) { return randomFace(r, vertices); }});
    }
  }
  return elementOf(random.pick(unknownElementNames), static_cast<std::size_t>(random.between(0, 5)), std::move(plans),
                   random);
}

PlyModel randomModel(Random& random) {
  // Now and then a file larger than the reader's window, so that values straddle its refills.
  const std::size_t vertices = static_cast<std::size_t>(random.chance(2)    ? random.between(2000, 6000)
                                                        : random.chance(10) ? random.between(128, 300)
                                                                            : random.between(3, 60));
  enum class Kind { vertex, face, strips, edge, material, unknown };
  // Every model has at least one vertex element and one face element.
  std::vector<Kind> kinds = {Kind::vertex, Kind::face};
  if (random.chance(15)) kinds.push_back(Kind::vertex);
  if (random.chance(25)) kinds.push_back(Kind::face);
  for (const Kind kind : {Kind::strips, Kind::strips, Kind::edge, Kind::edge}) {
    // The lower chance applies when the last kind added is the same one. That only changes how
    // many are drawn, since the shuffle below reorders everything, so face or edge elements can
    // come before the vertices.
    if (random.chance(kinds.back() == kind ? 10 : 30)) kinds.push_back(kind);
  }
  if (random.chance(15)) kinds.push_back(Kind::material);
  for (std::int64_t k = random.between(0, 2); k > 0; --k) kinds.push_back(Kind::unknown);
  random.shuffle(kinds.begin(), kinds.end());
  PlyModel model;
  bool firstVertices = true;
  for (const Kind kind : kinds) {
    switch (kind) {
      case Kind::vertex:
        // std::exchange passes true to the first vertex element only and clears the flag for the
        // rest.
        model.elements.push_back(vertexElement(random, vertices, std::exchange(firstVertices, false)));
        break;
      case Kind::material:
        model.elements.push_back(materialElement(random));
        break;
      case Kind::face:
        model.elements.push_back(faceElement(random, vertices));
        break;
      case Kind::strips:
        model.elements.push_back(stripElement(random, vertices));
        break;
      case Kind::edge:
        model.elements.push_back(edgeElement(random, vertices));
        break;
      case Kind::unknown:
        model.elements.push_back(unknownElement(random, vertices));
        break;
    }
  }
  return model;
}

// The vertices a mesh of the model ends with: those of the last vertex element with positions.
std::size_t vertexCountOf(const PlyModel& model) {
  // A vertex element without an "x" property leaves the count alone. The first vertex element
  // always has positions, so the result is never 0.
  std::size_t count = 0;
  for (const ModelElement& element : model.elements) {
    const bool positions = std::any_of(element.properties.begin(), element.properties.end(),
                                       [](const auto& property) { return property.name == "x"; });
    if (element.name == "vertex" && positions) count = element.values.size();
  }
  return count;
}

// An index past the vertices in a face or edge list whose type can hold one, before or after
// the vertex elements: indices are checked against the vertices the mesh ends with.
bool breakAnIndex(Random& random, GeneratedFile& file) {
  const double vertices = static_cast<double>(vertexCountOf(file.model));
  std::vector<std::pair<std::size_t, std::size_t>> candidates;  // element, property
  for (std::size_t e = 0; e < file.model.elements.size(); ++e) {
    const ModelElement& element = file.model.elements[e];
    // Strips, materials and unknown elements are never touched, nor elements without instances.
    if ((element.name != "face" && element.name != "edge") || element.values.empty()) continue;
    for (std::size_t p = 0; p < element.properties.size(); ++p) {
      // The list type must be able to hold a value of at least the vertex count, or no
      // out-of-range index could be written.
      if (element.properties[p].name.starts_with("vertex_ind") && highestOf(element.properties[p].type) >= vertices) {
        candidates.emplace_back(e, p);
      }
    }
  }
  if (candidates.empty()) return false;
  const auto [e, p] = random.pick(candidates);
  ModelElement& element = file.model.elements[e];
  std::vector<double>& corners = element.values[random.below(element.values.size())][p];
  // A face drawn with no corners gives up, and randomInvalidFile then falls back to cutting the
  // body.
  if (corners.empty()) return false;
  // With 50 vertices and a uint8 list, high is min(255, 1050) = 255, so the new index falls in
  // [50, 255].
  const double high = std::min(highestOf(element.properties[p].type), vertices + 1000);
  corners[random.below(corners.size())] =
      static_cast<double>(random.between(static_cast<std::int64_t>(vertices), static_cast<std::int64_t>(high)));
  // The file is rewritten from the changed model in the same encoding, so only that one value
  // differs.
  file.bytes = writeModel(file.model, file.encoding);
  file.broken = fmt::format("an index past the vertices in element '{}'", element.name);
  file.expectedMessage = fmt::format("Element '{}': 1 invalid vertex index was stored as 0", element.name);
  return true;
}

// One ASCII instance line that does not parse: a byte that starts no value after its first
// word, or a minus sign before one of its list counts.
bool breakALine(Random& random, GeneratedFile& file) {
  // In one mode a "-" goes before a non-empty list's count word; in the other, "# " goes before
  // the second word of a line.
  const bool negateACount = random.chance(50);
  struct Place {
    std::size_t element, line, word;
  };
  std::vector<Place> places;
  std::size_t line = 0;
  for (std::size_t e = 0; e < file.model.elements.size(); ++e) {
    const ModelElement& element = file.model.elements[e];
    if (element.properties.empty()) continue;
    // Lines are counted only for elements with properties, matching the body the writer lays out
    // one instance per line.
    for (std::size_t i = 0; i < element.values.size(); ++i, ++line) {
      std::size_t words = 0;
      for (std::size_t p = 0; p < element.properties.size(); ++p) {
        const std::size_t items = element.values[i][p].size();
        if (negateACount && element.properties[p].isList && items > 0) places.push_back({e, line, words});
        words += element.properties[p].isList ? 1 + items : 1;
      }
      // A second word is needed so the insertion lands after a space, not at the start of the
      // line.
      if (!negateACount && words >= 2) places.push_back({e, line, 1});
    }
  }
  if (places.empty()) return false;
  const Place chosen = random.pick(places);
  std::size_t at = bodyOffset(file.bytes);
  // The search assumes the plain writer's layout, with one "\n" per instance and single spaces
  // between words. For a line "3 0 1 2", the two modes give "-3 0 1 2" or "3 # 0 1 2".
  for (std::size_t k = 0; k < chosen.line; ++k) at = file.bytes.find('\n', at) + 1;
  for (std::size_t k = 0; k < chosen.word; ++k) at = file.bytes.find(' ', at) + 1;
  file.bytes.insert(at, negateACount ? "-" : "# ");
  const ModelElement& element = file.model.elements[chosen.element];
  file.broken =
      fmt::format("{} in element '{}'", negateACount ? "a negative list count" : "a malformed line", element.name);
  file.expectedMessage =
      fmt::format("Element '{}': 1 of {} instances could not be parsed", element.name, element.values.size());
  return true;
}

void cutTheBody(Random& random, GeneratedFile& file) {
  const std::size_t body = bodyOffset(file.bytes);
  const std::size_t length = file.bytes.size() - body;
  // The cut falls anywhere in the body, including at its start. The max keeps below away from 0
  // when the body is empty.
  std::size_t cut = body + random.below(std::max<std::size_t>(length, 1));
  // A cut inside an ASCII word leaves a shorter number that reads like any other: cut before
  // the word, so that a value is missing.
  while (file.encoding == ply::Encoding::ascii && cut > body &&
         !std::isspace(static_cast<unsigned char>(file.bytes[cut - 1]))) {
    // For a body holding "12 345" cut after "34", this walks back to just after the space, leaving
    // "12 ".
    --cut;
  }
  file.bytes.resize(cut);
  file.broken = fmt::format("the body cut after {} of its {} bytes", file.bytes.size() - body, length);
  // The message is only a prefix, since which element the data ends in depends on where the cut
  // falls.
  file.expectedMessage = "The data ends early in element '";
}

// A value's word in one of the forms that read back as the same value.
std::string styledWord(Random& random, double value, DataType type) {
  std::string word;
  if (type == DataType::float32 && random.chance(15)) {
    // Eight digits after the point give nine significant digits, enough for a float32 to read back
    // unchanged. The seventeen significant digits from the float64 form below do the same for
    // doubles.
    word = fmt::format(fmt::runtime(random.chance(50) ? "{:.8e}" : "{:.8E}"), static_cast<float>(value));
  } else if (type == DataType::float64 && random.chance(15)) {
    word = fmt::format(fmt::runtime(random.chance(50) ? "{:.16e}" : "{:.16E}"), value);
  } else {
    putValue(word, value, type, ply::Encoding::ascii);
  }
  const bool real = type == DataType::float32 || type == DataType::float64;
  // Holds the offset of the first digit, past a leading minus sign, so the edits below keep the
  // sign in front. -0.25 can become "-.25" or "-00.25".
  const std::size_t digits = word[0] == '-' ? 1 : 0;
  if (real && word.compare(digits, 2, "0.") == 0 && random.chance(20)) word.erase(digits, 1);  // ".5"
  if (random.chance(8)) word.insert(digits, "0");                                              // "07"
  // A plus sign is added only to words that have no minus sign.
  if (digits == 0 && random.chance(8)) word.insert(0, "+");
  return word;
}

}  // namespace

// Uses its own Random from the seed, apart from randomValidFile's stream. Only the body is
// restyled; the header is copied from the plain writer's output.
std::string styledAscii(const PlyModel& model, std::uint64_t seed) {
  Random random(seed);
  const std::string plain = writeModel(model, ply::Encoding::ascii);
  std::string out = plain.substr(0, bodyOffset(plain));
  // One line ending is chosen for the whole body, CRLF about 30% of the time.
  const std::string lineEnd = random.chance(30) ? "\r\n" : "\n";
  const std::vector<std::string> blanks = {" ", " ", "\t", "  ", " \t "};
  for (const ModelElement& element : model.elements) {
    if (element.properties.empty()) continue;
    for (const auto& instance : element.values) {
      if (random.chance(3)) out += lineEnd;
      if (random.chance(2)) out += "comment a note between the instances" + lineEnd;
      std::vector<std::string> words;
      for (std::size_t p = 0; p < element.properties.size(); ++p) {
        const ModelProperty& property = element.properties[p];
        // A list writes its count, in the count type, before its items.
        if (property.isList) words.push_back(styledWord(random, double(instance[p].size()), property.countType));
        for (const double value : instance[p]) words.push_back(styledWord(random, value, property.type));
      }
      // About 3% of instances are split over two lines before a random word. A split at word 0
      // never triggers, because only words after the first get a separator. Every element written
      // here has a property, so words is never empty.
      const std::size_t split = random.chance(3) ? random.below(words.size()) : words.size();
      for (std::size_t w = 0; w < words.size(); ++w) {
        if (w > 0) out += w == split ? lineEnd : random.pick(blanks);
        out += words[w];
      }
      if (random.chance(5)) out += random.pick(blanks);
      out += lineEnd;
    }
  }
  return out;
}

GeneratedFile randomValidFile(std::uint64_t seed) {
  Random random(seed);
  GeneratedFile file;
  file.seed = seed;
  file.model = randomModel(random);
  // The model is drawn before the encoding, so both follow from the seed in this order.
  file.encoding = static_cast<ply::Encoding>(random.below(3));
  file.bytes = writeModel(file.model, file.encoding);
  return file;
}

GeneratedFile randomInvalidFile(std::uint64_t seed) {
  GeneratedFile file = randomValidFile(seed);
  // A second stream leaves the valid file exactly what randomValidFile(seed) gives. The break is
  // drawn on top of that file.
  Random random(seed ^ 0x5DEECE66Dull);
  const bool ascii = file.encoding == ply::Encoding::ascii;
  // For binary files the first chance is never drawn. Any attempt that finds no place falls
  // through to the next, and cutTheBody always succeeds, so every file returned here is broken.
  if (ascii && random.chance(50) && breakALine(random, file)) return file;
  if (random.chance(50) && breakAnIndex(random, file)) return file;
  cutTheBody(random, file);
  return file;
}

// For example "invalid-" followed by the encoding's word and "-seed-42"; a file with no broken
// text is named valid.
std::string describe(const GeneratedFile& file) {
  return fmt::format("{}-{}-seed-{}", file.broken.empty() ? "valid" : "invalid", ply::encodingWord(file.encoding),
                     file.seed);
}

}  // namespace testing_support
