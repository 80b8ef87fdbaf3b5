#include "render_parts.h"

#include "b_threads.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace scene::render {
namespace {

// A part smaller than this is not worth its own grid and the pass that lays it over.
constexpr std::size_t smallestPart = 1 << 17;
// The grids of the parts beyond the first take at most this much memory together: a large
// picture on a machine of many cores is drawn on fewer threads, not in gigabytes.
constexpr std::size_t gridMemory = std::size_t{256} << 20;

}  // namespace

void drawInParts(Target& target, std::size_t count, unsigned threads,
                 const std::function<void(Target&, std::size_t, std::size_t)>& draw) {
  const std::size_t affordable = 1 + gridMemory / target.bytes();
  const std::size_t parts =
      std::clamp<std::size_t>(count / smallestPart, 1, std::min<std::size_t>(threads, affordable));
  if (parts == 1) return draw(target, 0, count);
  const auto begin = [&](std::size_t part) { return count * part / parts; };
  // Each part's grid is made on its own thread, which clears its memory while the others draw.
  std::vector<std::optional<Target>> grids(parts - 1);
  base::runInParts(parts, [&](std::size_t part) {
    draw(part == 0 ? target : grids[part - 1].emplace(target.side()), begin(part), begin(part + 1));
  });
  for (const std::optional<Target>& grid : grids) target.takeNearer(*grid, threads);
}

void forEachPart(std::size_t count, unsigned threads, std::size_t smallest,
                 const std::function<void(std::size_t, std::size_t)>& work) {
  const std::size_t parts = std::clamp<std::size_t>(count / std::max<std::size_t>(smallest, 1), 1, threads);
  base::runInParts(parts, [&](std::size_t part) { work(count * part / parts, count * (part + 1) / parts); });
}

}  // namespace scene::render
