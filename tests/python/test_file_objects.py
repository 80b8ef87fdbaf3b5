"""read_ply and import_scene on binary file objects: the same result as from the path,
gzip data recognised, failures named by the object's name or "<stream>"."""

import gzip
import io

import numpy as np
import pytest

import meshport
from conftest import DATA

VALID = sorted((DATA / "ply" / "valid").glob("*.ply"))


def same_elements(left, right):
    assert list(left) == list(right)
    for element in left:
        assert list(left[element]) == list(right[element])
        for name, values in left[element].items():
            assert np.array_equal(values, right[element][name], equal_nan=values.dtype.kind == "f"), name


@pytest.mark.parametrize("path", VALID, ids=lambda path: path.name)
def test_bytes_read_as_the_file_does(path):
    data = path.read_bytes()
    expected = meshport.import_scene(path).summary()
    for stream in (io.BytesIO(data), io.BytesIO(gzip.compress(data))):
        assert meshport.import_scene(stream).summary() == expected
        stream.seek(0)
        same_elements(meshport.read_ply(stream), meshport.read_ply(path))
    with open(path, "rb") as file:
        scene = meshport.import_scene(file)
    assert scene.path == str(path) and scene.summary() == expected
    # A name without an extension, as a pipe's: taken for PLY.
    piped = io.BytesIO(data)
    piped.name = "<stdin>"
    assert meshport.import_scene(piped).summary() == expected


def test_failures_name_the_object():
    data = (DATA / "ply" / "valid" / "ascii_cube_quads.ply").read_bytes()
    with pytest.raises(meshport.CorruptError, match=r"^<stream>: the data ends early in element 'face'"):
        meshport.import_scene(io.BytesIO(data[:-30]))
    named = io.BytesIO(b"")
    named.name = "scans/empty.ply"
    with pytest.raises(meshport.CorruptError, match=r"^scans/empty.ply: the file is empty$"):
        meshport.read_ply(named)
    with pytest.raises(TypeError, match=r"read\(\) gave str"):
        meshport.read_ply(io.StringIO("ply"))
    with pytest.raises(TypeError, match="not int"):
        meshport.import_scene(3)
