"""scenetool's output as people and scripts read it: the JSON of `ply` key by key, findings
counted rather than repeated."""

import subprocess

import meshport
from conftest import DATA, ply_header, scenetool_json


def test_ply_json_names_are_those_of_the_file(scenetool, write_ply):
    header = ply_header("ascii", [("vertex", 1, [("float", "x"), ("float", "s"), ("float", "t"), ("float", "quality")]),
                                  ("face", 1, [("list", "uchar", "int", "vertex_indices")]),
                                  ("camera", 0, [("float", "view_px")])])
    dumped = scenetool_json(scenetool, "ply", "--json", str(write_ply("named.ply", header, b"1 2 3 4\n3 0 0 0\n")))
    elements = {element["name"]: element for element in dumped["elements"]}
    assert list(elements) == ["vertex", "face", "camera"]
    assert (elements["vertex"]["semantic"], elements["vertex"]["semanticName"]) == (0, "vertex")
    assert (elements["camera"]["semantic"], elements["camera"]["semanticName"]) == (5, None)
    vertex = [(p["name"], p["semanticName"]) for p in elements["vertex"]["properties"]]
    assert vertex == [("x", "x"), ("s", "u"), ("t", "v"), ("quality", None)]
    face = elements["face"]["properties"][0]
    assert (face["name"], face["semanticName"], face["countType"]) == ("vertex_indices", "vertex_index", "uchar")


def test_repeated_findings_are_counted_not_repeated(scenetool, write_ply):
    vertices = 3017
    header = ply_header("ascii", [("vertex", vertices, [("float", n) for n in ("x", "y", "z", "nx", "ny", "nz")]),
                                  ("face", 1, [("list", "uchar", "int", "vertex_indices")])])
    body = b"0 0 0 2 0 0\n" * vertices + b"3 0 1 9999\n"
    path = write_ply("unnormalised.ply", header, body)
    done = subprocess.run([scenetool, "validate", str(path)], capture_output=True, text=True)
    lines = done.stdout.splitlines()
    assert f"warning: validate || Unnormalized detected in the normals! ({vertices} times)" in lines
    assert len(lines) < 10, lines
    # The import's own finding is counted too, with the index it is about.
    done = subprocess.run([scenetool, "import", str(path)], capture_output=True, text=True)
    assert done.returncode == 0
    assert len(done.stderr.splitlines()) < 5, done.stderr


def least_rotation(face):
    return min(tuple(face[k:] + face[:k]) for k in range(len(face)))


def test_import_json_decode_gives_the_files_faces(scenetool):
    path = DATA / "ply" / "valid" / "binary_le_cube_triangles.ply"
    written = meshport.read_ply(path)["face"]["vertex_indices"].tolist()
    mesh = scenetool_json(scenetool, "import", "--json", "--decode", str(path))["objects"][0]["attributes"]
    assert mesh["indicesDeltaCompression^bool"] is False
    indices = mesh["indices^uint32[]"]
    faces = [indices[k:k + 3] for k in range(0, len(indices), 3)]
    assert sorted(map(least_rotation, faces)) == sorted(map(least_rotation, written))
    stored = scenetool_json(scenetool, "import", "--json", str(path))["objects"][0]["attributes"]
    assert stored["indicesDeltaCompression^bool"] is True
