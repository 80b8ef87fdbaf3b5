#pragma once

// The per-corner channels of a mesh: what the delta encoding and the triangulation move
// together, corner by corner.

#include "b_attribute_map.h"

#include <cstdint>
#include <span>

namespace scene::detail {

/// The mesh's own index lists, `indices` first, then positionIndices, normalIndices,
/// tangentIndices, the index channel of each UV and colour set, then `companions`. False
/// when the mesh has no `indices` or they are empty, and (logged) when a list is a link, which others may
/// share, or the lists differ in length.
bool cornerChannels(base::AttribMap& mesh, base::vector<base::vector<std::uint32_t>*>& lists,
                    std::span<base::vector<std::uint32_t>* const> companions);

}  // namespace scene::detail
