"""meshport.preview and Scene._repr_png_: pictures as arrays the same as scenetool draws, from
paths, scenes and file objects, with the options checked."""

import io
import struct
import zlib

import numpy as np
import pytest

import meshport
from conftest import DATA, ply_header, run_scenetool

CUBE = DATA.parent.parent / "data" / "samples" / "textured_cube.ply"


def png_pixels(data):
    """The RGBA pixels of an 8-bit RGBA PNG without interlacing (what the renderer writes)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, width, height, packed = 8, 0, 0, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunk = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", chunk[:10])
            assert (depth, colour) == (8, 6)
        elif kind == b"IDAT":
            packed += chunk
    raw = np.frombuffer(zlib.decompress(packed), np.uint8).reshape(height, width * 4 + 1)
    rows = np.zeros((height, width * 4), np.int32)
    previous = np.zeros(width * 4, np.int32)
    for y in range(height):
        kind, line = raw[y, 0], raw[y, 1:].astype(np.int32)
        row = np.zeros(width * 4, np.int32)
        for x in range(width * 4):
            left = row[x - 4] if x >= 4 else 0
            up, corner = previous[x], (previous[x - 4] if x >= 4 else 0)
            if kind == 4:
                guess = left + up - corner
                dl, du, dc = abs(guess - left), abs(guess - up), abs(guess - corner)
                predicted = left if dl <= du and dl <= dc else (up if du <= dc else corner)
            else:
                predicted = [0, left, up, (left + up) // 2][kind]
            row[x] = (line[x] + predicted) & 255
        rows[y] = previous = row
    return rows.reshape(height, width, 4).astype(np.uint8)


def test_a_picture_is_what_scenetool_draws(scenetool, tmp_path):
    picture = meshport.preview(CUBE, size=48, view="front", background="#102030")
    assert picture.dtype == np.uint8 and picture.shape == (48, 48, 4)
    assert picture.flags.owndata or picture.base is not None
    out = tmp_path / "cube.png"
    _, status = run_scenetool(scenetool, "preview", str(CUBE), "-o", str(out), "--size", "48", "--view", "front",
                              "--background", "#102030")
    assert status == 0
    assert np.array_equal(png_pixels(out.read_bytes()), picture)
    # The corners show the background, the middle the cube.
    assert picture[0, 0].tolist() == [0x10, 0x20, 0x30, 255]
    assert picture[24, 24].tolist() != [0x10, 0x20, 0x30, 255]


def test_scenes_file_objects_and_paths_give_one_picture():
    scene = meshport.import_scene(CUBE)
    from_scene = meshport.preview(scene, size=32)
    assert np.array_equal(from_scene, meshport.preview(str(CUBE), size=32))
    with open(CUBE, "rb") as stream:
        assert np.array_equal(from_scene, meshport.preview(stream, size=32))
    assert np.array_equal(from_scene, meshport.preview(io.BytesIO(CUBE.read_bytes()), size=32))
    # Transparent by default: the corner is clear, the cube opaque.
    assert from_scene[0, 0, 3] == 0 and from_scene[16, 16, 3] == 255
    assert np.array_equal(meshport.preview(scene, size=32, background=(16, 32, 48)),
                          meshport.preview(scene, size=32, background="#102030"))


def test_jupyter_shows_a_scene_as_png():
    scene = meshport.import_scene(CUBE)
    pixels = png_pixels(scene._repr_png_())
    assert pixels.shape == (320, 320, 4)
    assert np.array_equal(pixels, meshport.preview(scene, size=320))


def test_a_point_cloud_and_an_empty_file_draw(write_ply):
    cloud = write_ply("cloud.ply", ply_header("ascii", [("vertex", 3, [("float", "x"), ("float", "y"), ("float", "z")])]),
                      b"0 0 0\n1 0 0\n0 1 0\n")
    assert meshport.preview(cloud, size=16)[..., 3].any()
    empty = write_ply("empty.ply", ply_header("ascii", [("vertex", 0, [("float", "x")])]))
    assert not meshport.preview(empty, size=16).any()


@pytest.mark.parametrize("arguments, error", [
    ({"size": 7}, ValueError), ({"size": 4097}, ValueError), ({"size": 2**70}, ValueError), ({"size": 64.0}, TypeError),
    ({"size": True}, TypeError), ({"view": "sideways"}, ValueError), ({"view": None}, TypeError),
    ({"background": "red"}, ValueError), ({"background": (1, 2)}, ValueError), ({"background": (0, 0, 256)}, ValueError),
    ({"background": (True, False, True)}, ValueError), ({"background": b"\x01\x02\x03"}, TypeError),
    ({"background": 5}, TypeError), ({"background": {1, 2, 3}}, TypeError),
    ({"background": {0: 1, 1: 2, 2: 3}}, TypeError),
])
def test_options_outside_their_ranges_raise_before_anything_is_imported(arguments, error, tmp_path):
    with pytest.raises(error):
        meshport.preview(CUBE, **arguments)
    with pytest.raises(error):
        meshport.preview(tmp_path / "missing.ply", **arguments)


def test_a_missing_file_raises_what_import_scene_raises(tmp_path):
    with pytest.raises(meshport.NotFoundError):
        meshport.preview(tmp_path / "missing.ply")
