"""meshport.write_ply and export_scene: every PLY type written in every encoding reads back
through read_ply unchanged; what cannot be written is refused before anything is written."""

import io
import os

import numpy as np
import pytest

import meshport
from conftest import DATA, same_values

TYPES = {"int8": "char", "uint8": "uchar", "int16": "short", "uint16": "ushort", "int32": "int", "uint32": "uint",
         "float32": "float", "float64": "double"}
ENCODINGS = {"ascii": {"binary": False}, "little": {}, "big": {"big_endian": True}}


def extremes(dtype, count):
    """`count` values of `dtype` that reach its ends (and NaN and the infinities for reals)."""
    if np.dtype(dtype).kind == "f":
        info = np.finfo(dtype)
        special = [info.min, info.max, info.tiny, -0.0, np.nan, np.inf, -np.inf, 1 / 3]
    else:
        info = np.iinfo(dtype)
        special = [info.min, info.max, 0, 1, info.max // 3]
    return np.resize(np.array(special, dtype=dtype), count)


@pytest.mark.parametrize("encoding", ENCODINGS)
@pytest.mark.parametrize("dtype", TYPES)
def test_every_type_reads_back(tmp_path, dtype, encoding):
    path = tmp_path / f"{dtype}.ply"
    vertices = np.arange(18, dtype=np.float32).reshape(6, 3)
    faces = np.array([[0, 1, 2], [3, 4, 5]], dtype=dtype if np.dtype(dtype).kind in "iu" else np.int32)
    lists = extremes(dtype, 12).reshape(6, 2)
    meshport.write_ply(path, vertices, faces, normals=vertices.astype(dtype), uvs=vertices[:, :2].astype(dtype),
                       vertex_properties={"value": extremes(dtype, 6), "pair": lists},
                       face_properties={"value": extremes(dtype, 2)}, **ENCODINGS[encoding])
    header = path.read_bytes().split(b"end_header")[0].decode()
    assert f"property {TYPES[dtype]} value" in header and f"property list uchar {TYPES[dtype]} pair" in header
    elements = meshport.read_ply(path)
    vertex, face = elements["vertex"], elements["face"]
    assert same_values(vertex["x"], vertices[:, 0]) and same_values(vertex["nz"], vertices[:, 2].astype(dtype))
    assert same_values(vertex["v"], vertices[:, 1].astype(dtype))
    assert same_values(vertex["value"], extremes(dtype, 6)) and same_values(vertex["pair"], lists)
    assert same_values(face["vertex_indices"], faces) and same_values(face["value"], extremes(dtype, 2))


def test_polygons_colours_and_file_objects():
    vertices = np.random.default_rng(7).random((5, 3))
    colours = np.array([[0, 0.5, 1, 1], [0.2, 0.4, 0.6, 0.8], [1, 1, 1, 0], [-1, 2, 0, 0], [0, 0, 0, 0]])
    target = io.BytesIO()
    meshport.write_ply(target, vertices.astype(">f8"), (np.array([0, 1, 2, 3, 4, 0, 1], dtype=np.int64), [4, 3]),
                       colors=colours)
    target.seek(0)
    elements = meshport.read_ply(target)
    assert same_values(elements["vertex"]["x"], vertices[:, 0])  # float64 stays double
    assert same_values(elements["vertex"]["alpha"], np.round(np.clip(colours[:, 3], 0, 1) * 255))
    assert same_values(elements["face"]["vertex_indices"], [0, 1, 2, 3, 4, 0, 1])
    assert same_values(elements["face"]["vertex_indices.counts"], [4, 3])
    target.seek(0)
    [mesh] = meshport.import_scene(target).meshes
    assert sorted(mesh.faces()[1].tolist()) == [3, 4] and len(mesh.triangles()) == 3


def test_faces_in_every_form(tmp_path):
    vertices = np.zeros((5, 3), dtype=np.float32)
    forms = {
        "a tuple of triangles": (((0, 1, 2), (2, 1, 0)), [[0, 1, 2], [2, 1, 0]]),
        "a list of faces of several sizes": ([[0, 1, 2, 3], [4, 0, 1]], [0, 1, 2, 3, 4, 0, 1]),
        "indices and counts": (([0, 1, 2, 3, 4, 0, 1], [4, 3]), [0, 1, 2, 3, 4, 0, 1]),
        "no faces as empty indices and counts": ((np.zeros(0, np.uint32), np.zeros(0, np.uint32)), []),
        "no faces as empty lists": (([], []), []),
    }
    for form, (faces, expected) in forms.items():
        meshport.write_ply(tmp_path / "faces.ply", vertices, faces, colors=[[1, 2, 3]] * 5)
        read = meshport.read_ply(tmp_path / "faces.ply")
        assert read["face"]["vertex_indices"].tolist() == expected, form
        assert read["vertex"]["green"].tolist() == [2] * 5, form
    meshport.write_ply(str(tmp_path / "faces.ply").encode(), vertices)
    assert meshport.read_ply(tmp_path / "faces.ply")["vertex"]["x"].size == 5


@pytest.mark.parametrize("arguments, error, text", [
    ({"normals": np.zeros((4, 3))}, ValueError, r"normals: shape \(4, 3\), expected \(5, 3\)"),
    ({"faces": [[0, 1, 5]]}, ValueError, "from 0 to 5, but there are 5 vertices"),
    ({"faces": [[0, -1, 2]]}, ValueError, "from -1 to 2"),
    ({"faces": ([0, 1, 2], [4])}, ValueError, "add up to 4, not to the 3 indices"),
    ({"faces": [[0.0, 1.0, 2.0]]}, TypeError, "integers"),
    ({"faces": [[True, False, True]]}, TypeError, "integers"),
    ({"faces": ([0, 1, 2, 3], [1.5, 2.5])}, ValueError, "counts must be integers"),
    # Counts whose sum wraps round to the number of indices.
    ({"faces": ([0, 1, 2], np.array([2**64 - 1, 4], dtype=np.uint64))}, ValueError, "at most 4294967295"),
    ({"faces": ([0, 1, 2], np.array([2**62] * 4 + [3], dtype=np.int64))}, ValueError, "at most 4294967295"),
    ({"vertex_properties": {"x": np.zeros(5)}}, ValueError, "'x' is given twice"),
    ({"colors": np.full((5, 3), 256)}, ValueError, "colours are 0 to 255"),
    ({"vertex_properties": {"q": np.zeros(4)}}, ValueError, r"'q'\]: shape \(4,\), expected 5 rows"),
    ({"vertex_properties": {"q": np.zeros(5, dtype=np.float16)}}, TypeError, "no PLY type holds float16"),
    ({"vertex_properties": {"q": np.full(5, 1 << 40)}}, ValueError, "do not fit a int32"),
    ({"colors": np.zeros((5, 3), dtype=np.complex64)}, TypeError, "colours are integers"),
    ({"face_properties": {"q": np.zeros(1)}}, ValueError, "face_properties without faces"),
    ({"vertex_properties": {1: np.zeros(5)}}, TypeError, "a property's name is a str, not int"),
    ({"vertex_properties": {"q\udc80": np.zeros(5)}}, ValueError, "not text a PLY header can hold"),
])
def test_what_cannot_be_written_is_refused(tmp_path, arguments, error, text):
    path = tmp_path / "refused.ply"
    with pytest.raises(error, match=text):
        meshport.write_ply(path, np.zeros((5, 3), dtype=np.float32), **arguments)
    assert not list(tmp_path.iterdir())


def test_the_writer_reads_no_array_past_its_end():
    # What write_ply checks, the binding checks again before the writer reads the arrays.
    from meshport._meshport import _write_ply
    floats, counts = np.zeros(3, np.float32), np.array([4294967295, 4], np.uint32)
    for element in (("vertex", 5, [("x", floats, None, False)]),
                    ("face", 2, [("vertex_indices", np.zeros(3, np.uint32), counts, False)]),
                    ("vertex", 3, [("x", np.zeros(6, np.float32)[::2], None, False)])):
        with pytest.raises(ValueError, match="do not fit an element"):
            _write_ply(None, True, False, [element])


def test_export_scene_writes_what_imports_again(tmp_path):
    source = DATA.parent.parent / "data" / "samples" / "textured_cube.ply"
    scene = meshport.import_scene(source)
    for parameters in ({}, {"exportBinary": False}, {"exportBigEndian": True}):
        meshport.export_scene(scene, tmp_path / "copy.ply", **parameters)
        assert meshport.import_scene(tmp_path / "copy.ply").summary() == scene.summary()
    assert (tmp_path / "copy.ply").read_bytes().startswith(b"ply\nformat binary_big_endian")
    with pytest.raises(TypeError, match="export_scene\\(\\) got an unexpected parameter 'exportBinay'"):
        meshport.export_scene(scene, tmp_path / "other.ply", exportBinay=False)
    with pytest.raises(meshport.UnsupportedError, match="no scene plug-in writes"):
        meshport.export_scene(scene, tmp_path / "copy.xyz")
    with pytest.raises(meshport.Error, match="cannot write the file"):
        meshport.export_scene(scene, tmp_path / "missing" / "copy.ply")


def test_a_write_that_fails_raises_the_class_of_its_cause(tmp_path):
    # As the same causes do when reading: a script can tell a missing folder from bad data.
    vertices = np.zeros((1, 3), np.float32)
    with pytest.raises(meshport.NotFoundError, match="missing.x.ply: cannot write the file"):
        meshport.write_ply(tmp_path / "missing" / "x.ply", vertices)
    (tmp_path / "folder.ply").mkdir()
    with pytest.raises(meshport.IsDirectoryError, match="cannot write the file"):
        meshport.write_ply(tmp_path / "folder.ply", vertices)
    assert sorted(path.name for path in tmp_path.iterdir()) == ["folder.ply"]


def test_a_path_whose_bytes_are_no_utf8_is_written_as_it_is(tmp_path):
    # POSIX names are bytes: the system takes the name it is given.
    name = os.fsencode(tmp_path) + b"/caf\xe9.ply"
    meshport.write_ply(name, np.zeros((2, 3), np.float32))
    assert meshport.read_ply(name)["vertex"]["x"].size == 2
