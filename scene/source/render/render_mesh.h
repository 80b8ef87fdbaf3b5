#pragma once

#include "render_camera.h"
#include "render_target.h"
#include "scene_mesh_view.h"

namespace scene::render {

/// Draws a mesh: its triangles lit by the camera's light, shaded by its normals when it has
/// one per vertex and by its faces' normals otherwise, back faces darker; its edges as dark
/// lines over them; and, when it has neither, its vertices as discs sized to cover the
/// surface they sample over `bounds`, the mesh's own. Colours come from its first colour set
/// of RGB or RGBA values, else they are `plain`. `spent` is the mesh's own positions when
/// the caller needs them no more (else empty): the drawing may leave working values in them.
void drawMesh(Target& target, unsigned threads, const Camera& camera, const MeshView& mesh, const Bounds& bounds,
              const Rgb& plain, std::span<base::base_vec3<float>> spent = {});

}  // namespace scene::render
