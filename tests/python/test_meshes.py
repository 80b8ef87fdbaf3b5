"""Scene.meshes and Mesh.triangles(), faces(), edges(): decoded faces in the file's vertex
numbering for every kind of mesh, the triangles the triangulating import gives."""

import pathlib

import numpy as np
import pytest

import meshport
from conftest import DATA, corpus_files, ply_header, run_scenetool

VERTICES = ("vertex", 5, [("float", "x"), ("float", "y"), ("float", "z")])
POINTS = b"0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 2 2\n"
INDICES = ("list", "uchar", "int", "vertex_indices")

# name: (elements after the vertices, body after the points, triangles, polygon counts, edges)
SHAPES = {
    "triangles": ([("face", 2, [INDICES])], b"3 2 1 0\n3 0 3 2\n", [[0, 2, 1], [0, 3, 2]], [3, 3], []),
    "polygons": ([("face", 1, [INDICES])], b"5 4 3 2 1 0\n", [[0, 4, 3], [0, 3, 2], [0, 2, 1]], [5], []),
    "strips": ([("tristrips", 1, [("list", "int", "int", "vertex_indices")])], b"5 0 1 2 3 4\n",
               [[0, 1, 2], [2, 1, 3], [2, 3, 4]], [], []),
    "edges": ([("edge", 1, [INDICES])], b"2 4 1\n", [], [], [[1, 4]]),
    "points": ([], b"", [], [], []),
}


@pytest.mark.parametrize("shape", SHAPES)
def test_every_kind_of_mesh_gives_positions_and_triangles(write_ply, shape):
    elements, body, triangles, counts, edges = SHAPES[shape]
    path = write_ply(f"{shape}.ply", ply_header("ascii", [VERTICES, *elements]), POINTS + body)
    [mesh] = meshport.import_scene(path).meshes
    assert isinstance(mesh, meshport.Mesh) and mesh.type == "mesh"
    assert mesh.attributes["positions"].shape == (5, 3)
    found = mesh.triangles()
    assert found.dtype == np.uint32 and found.shape == (len(triangles), 3)
    assert found.tolist() == triangles
    indices, face_counts = mesh.faces()
    assert indices.dtype == face_counts.dtype == np.uint32
    assert face_counts.tolist() == counts and len(indices) == sum(counts)
    assert mesh.edges().reshape(-1, 2).tolist() == edges
    # Arrays own their values: they outlive the scene.
    del mesh
    assert found.tolist() == triangles


def canonical(triangles):
    """Each triangle rotated to start at its smallest number, sorted."""
    rows = [tuple(t) for t in triangles.tolist()]
    return sorted(min(t[k:] + t[:k] for k in range(3)) for t in rows)


FILES = sorted((DATA / "ply" / "valid").glob("*.ply")) + [p for p in corpus_files() if p.stat().st_size < 1 << 20]


@pytest.mark.parametrize("path", FILES, ids=lambda path: path.name)
def test_triangles_are_those_of_the_triangulating_import(scenetool, path):
    if run_scenetool(scenetool, "import", str(path))[1] != 0:
        return
    meshes = meshport.import_scene(path).meshes
    triangulated = meshport.import_scene(path, importTriangulateMeshes=True).meshes
    assert len(meshes) == len(triangulated)
    for mine, reference in zip(meshes, triangulated):
        triangles = mine.triangles()
        assert canonical(triangles) == canonical(reference.triangles()), path.name
        if "positions" in mine.attributes:
            vertices = len(mine.attributes["positions"])
            assert (triangles < vertices).all() and (mine.faces()[0] < vertices).all(), path.name
        # The faces of a triangulated import are its triangles.
        indices, counts = reference.faces()
        assert (counts == 3).all() and canonical(indices.reshape(-1, 3)) == canonical(reference.triangles())


def test_paths_and_version(scenetool):
    sample = DATA.parent.parent / "data" / "samples" / "textured_cube.ply"
    assert len(meshport.import_scene(pathlib.Path(sample)).meshes[0].triangles()) == 12
    assert meshport.read_ply(pathlib.PurePath(sample))["vertex"]["x"].size > 0
    output, status = run_scenetool(scenetool, "--version")
    assert status == 0 and output.split()[-1] == meshport.__version__
