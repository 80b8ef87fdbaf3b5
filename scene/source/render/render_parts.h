#pragma once

// Drawing on several threads with one thread's result: the primitives are cut into parts in
// order; the first part is drawn into the grid itself, each other part into a grid of its
// own, and those are laid over it in part order, a sample taken only where it is nearer. As
// the grid keeps the first of equally near samples, that is the grid one thread draws.

#include "render_target.h"

#include <cstddef>
#include <functional>

namespace scene::render {

/// Draws primitives [0, count) with `draw(grid, begin, end)`, on up to `threads` threads when
/// there are enough primitives to pay for them. An exception of a part reaches the caller.
void drawInParts(Target& target, std::size_t count, unsigned threads,
                 const std::function<void(Target&, std::size_t, std::size_t)>& draw);

/// Calls `work(begin, end)` for parts of items [0, count), on up to `threads` threads when
/// each part gets at least `smallest` items; a pass whose results do not depend on the cut.
void forEachPart(std::size_t count, unsigned threads, std::size_t smallest,
                 const std::function<void(std::size_t, std::size_t)>& work);

}  // namespace scene::render
