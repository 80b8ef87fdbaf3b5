"""Threads change how fast a large ASCII file is read, never what is read: read_ply and
import_scene give the same arrays for every thread count, on a file large enough for threads
with lines that break one instance a line here and there; the switches are checked."""

import random
import subprocess

import numpy as np
import pytest

import meshport


@pytest.fixture(scope="module")
def large_ascii(tmp_path_factory):
    """About 9 MB of ASCII: colours out of their type's range, a comment among the vertices,
    two instances on one line and one over two lines among the faces."""
    rng = random.Random(7)
    vertices, faces = 150_000, 260_000
    lines = [
        "ply\nformat ascii 1.0\nelement vertex %d\nproperty float x\nproperty float y\nproperty float z\n"
        "property uchar red\nelement face %d\nproperty list uchar int vertex_indices\n"
        "property float quality\nend_header\n" % (vertices, faces)
    ]
    for v in range(vertices):
        lines.append("%.6g %.6g %.6g %d\n" % (rng.uniform(-9, 9), rng.uniform(-9, 9), v * 1e-3, rng.randrange(0, 300)))
        if v == 90_000:
            lines.append("comment in the middle of the vertices\n")
    for f in range(faces):
        a = rng.randrange(vertices - 3)
        end = " " if f == 200_000 else "\n"
        lines.append("3 %d %d\n%d %.3f%s" % (a, a + 1, a + 2, rng.random(), end) if f == 230_000 else
                     "3 %d %d %d %.3f%s" % (a, a + 1, a + 2, rng.random(), end))
    path = tmp_path_factory.mktemp("threads") / "large.ply"
    path.write_text("".join(lines))
    return path


def test_read_ply_gives_the_same_arrays_for_every_thread_count(large_ascii):
    one = meshport.read_ply(large_ascii, threads=1)
    for threads in (2, 3, 8):
        many = meshport.read_ply(large_ascii, threads=threads)
        assert many.keys() == one.keys()
        for element in one:
            assert many[element].keys() == one[element].keys()
            for name, values in one[element].items():
                np.testing.assert_array_equal(many[element][name], values, err_msg=f"{element}.{name}, {threads}")


def test_import_scene_gives_the_same_mesh_for_every_thread_count(large_ascii):
    one = meshport.import_scene(large_ascii, threads=1, importCustomProperties=True).meshes[0]
    for threads in (2, 8):
        many = meshport.import_scene(large_ascii, threads=threads, importCustomProperties=True).meshes[0]
        np.testing.assert_array_equal(many.triangles(), one.triangles())
        np.testing.assert_array_equal(many.attributes["positions"], one.attributes["positions"])
        np.testing.assert_array_equal(many.attributes["ply:quality"], one.attributes["ply:quality"])


def test_thread_counts_out_of_range_are_refused(large_ascii):
    with pytest.raises(ValueError, match="threads=-1"):
        meshport.read_ply(large_ascii, threads=-1)
    with pytest.raises(ValueError, match="threads=256"):
        meshport.import_scene(large_ascii, threads=256)
    with pytest.raises(TypeError, match="not both"):
        meshport.import_scene(large_ascii, threads=2, importThreads=2)


def test_scenetool_threads_option(scenetool, large_ascii):
    outputs = []
    for threads in ("1", "2"):
        done = subprocess.run([scenetool, "--threads", threads, "import", "--json", str(large_ascii)],
                              capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        outputs.append(done.stdout)
    assert outputs[0] == outputs[1]
    refused = subprocess.run([scenetool, "--threads", "0", "import", str(large_ascii)], capture_output=True, text=True)
    assert refused.returncode == 2
    assert "--threads" in refused.stderr
