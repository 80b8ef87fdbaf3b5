"""scenetool's output as people and scripts read it: the JSON of `ply` key by key, findings
counted rather than repeated."""

import json
import shutil
import subprocess

import meshport
from conftest import DATA, ply_header, run_scenetool, scenetool_json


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
    assert f"warning: {path}: validate || Unnormalized detected in the normals! ({vertices} times)" in lines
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


def test_the_summary_line_says_what_matters(scenetool, write_ply):
    points = write_ply("points.ply", ply_header("ascii", [("vertex", 2, [("float", "x"), ("float", "y"),
                                                                         ("float", "z")])])
                       + b"0.3 0.1 0\n1 2 3\n")
    output, status = run_scenetool(scenetool, "import", str(points))
    assert status == 0
    assert "mesh: 2 vertices, 0 faces, 0 triangles, point cloud, 0 colour sets, 0 UV sets, " \
           "bounds (0.3, 0.1, 0) to (1, 2, 3)\n" in output
    empty = write_ply("empty_mesh.ply", ply_header("ascii", [("vertex", 0, [("float", "x")])]))
    output, status = run_scenetool(scenetool, "import", str(empty))
    assert status == 0 and "bounds" not in output


def test_obj_info_lines_are_no_warning(scenetool, write_ply):
    header = b"ply\nformat ascii 1.0\nobj_info scanned on a Tuesday\nelement vertex 1\nproperty float x\nend_header\n"
    done = subprocess.run([scenetool, "import", str(write_ply("info.ply", header, b"1\n"))], capture_output=True,
                          text=True)
    assert done.returncode == 0 and done.stderr == ""


def test_no_warning_for_names_the_import_reads_or_keeps(scenetool, write_ply):
    header = ply_header("ascii", [("vertex", 3, [("float", "x"), ("float", "y"), ("float", "z"), ("float", "texture_u"),
                                                 ("float", "texture_v"), ("float", "confidence")]),
                                  ("face", 1, [("list", "uchar", "int", "vertex_indices"),
                                               ("list", "uchar", "float", "texcoord")])])
    path = write_ply("uv.ply", header, b"0 0 0 0 0 1\n1 0 0 1 0 1\n0 1 0 0 1 1\n3 0 1 2 6 0 0 1 0 0 1\n")
    done = subprocess.run([scenetool, "import", str(path)], capture_output=True, text=True)
    assert done.returncode == 0
    assert done.stderr.splitlines() == [f"warning: {path}: Found unknown property semantic in PLY file: confidence!"]
    done = subprocess.run([scenetool, "import", "-p", "importCustomProperties=on", str(path)], capture_output=True,
                          text=True)
    assert done.returncode == 0 and done.stderr == ""
    # The listing of the header shows every name, known or not.
    for listing in (["ply"], ["ply", "--json"], ["ply", "--values"]):
        done = subprocess.run([scenetool, *listing, str(path)], capture_output=True, text=True)
        assert done.returncode == 0 and done.stderr == "", listing


def test_doubles_stored_as_float_are_named_once_with_their_largest_change(scenetool, write_ply, tmp_path):
    header = ply_header("ascii", [("vertex", 3, [("double", "x"), ("double", "y"), ("float", "z")])])
    path = write_ply("doubles.ply", header, b"0.1 0.5 0\n1e39 0.25 0\n0.3 1 0\n")
    said = f"warning: {path}: Element 'vertex': properties declared double are stored as float; " \
           "the largest change: 'x' inf, 'y' 0"
    for arguments in (["import"], ["convert"], ["convert", "--format", "ascii"]):
        out = [str(tmp_path / "out.ply")] if arguments[0] == "convert" else []
        done = subprocess.run([scenetool, *arguments, str(path), *out], capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        assert done.stderr.splitlines() == [said], arguments


def run(tool, *arguments):
    done = subprocess.run([tool, *arguments], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr.splitlines()


def test_several_files_give_one_result_each(scenetool, tmp_path):
    cube = str(DATA / "ply" / "valid" / "ascii_cube_quads.ply")
    sample = str(DATA.parents[1] / "data" / "samples" / "textured_cube.ply")
    missing = str(tmp_path / "missing.ply")
    status, output, errors = run(scenetool, "import", cube, missing, sample)
    assert status == 1
    assert errors[0] == f"scenetool: error: {missing}: no such file"
    assert errors[-1] == "scenetool: 3 files: 2 imported, 1 failed"
    assert output.startswith(f"==> {cube} <==\nobject 0: mesh: 8 vertices")
    assert f"\n\n==> {sample} <==\nobject 0: mesh: 24 vertices" in output
    status, output, errors = run(scenetool, "validate", cube, sample)
    assert status == 0 and errors == ["scenetool: 2 files: 2 valid, 0 failed"]
    status, _, errors = run(scenetool, "import", cube, sample, "-o", str(tmp_path / "both.scene"))
    assert status == 2 and errors[0].startswith("scenetool: error: -o writes the scene of one file")
    # On a copy: a guard that failed would replace the file.
    copy = str(tmp_path / "cube.ply")
    shutil.copy(cube, copy)
    status, _, errors = run(scenetool, "import", copy, "-o", copy)
    assert status == 2 and errors[0] == f"scenetool: error: {copy}: -o names the file to import, which writing " \
                                        "the scene would replace"


def test_each_files_findings_come_with_it_at_its_own_level(scenetool, write_ply, tmp_path):
    header = ply_header("ascii", [("vertex", 3, [("float", "x"), ("float", "y"), ("float", "z")]),
                                  ("face", 1, [("list", "uchar", "int", "vertex_indices")])])
    bad_index = str(write_ply("bad_index.ply", header, b"0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n"))
    missing = str(tmp_path / "missing.ply")
    status, _, errors = run(scenetool, "import", bad_index, missing)
    assert status == 1
    # The first file imported: what it logged is a warning, said before the next file fails.
    assert errors[0] == f"warning: {bad_index}: Invalid vertex index detected 7, max 3!"
    assert errors[-2:] == [f"scenetool: error: {missing}: no such file", "scenetool: 2 files: 1 imported, 1 failed"]


def test_several_files_in_json(scenetool, tmp_path):
    cube = str(DATA / "ply" / "valid" / "ascii_cube_quads.ply")
    missing = str(tmp_path / "missing.ply")
    status, output, errors = run(scenetool, "import", "--json", cube, missing)
    assert status == 1
    files = json.loads(output)["files"]
    assert [entry["path"] for entry in files] == [cube, missing]
    assert files[0]["objects"][0]["type"] == "mesh" and "error" not in files[0]
    assert files[1] == {"path": missing, "error": f"{missing}: no such file"}
    status, output, _ = run(scenetool, "ply", "--json", "--values", cube, missing, cube)
    files = json.loads(output)["files"]
    assert [sorted(entry) for entry in files] == [["elements", "format", "path"], ["error", "path"],
                                                  ["elements", "format", "path"]]
    assert files[0]["elements"][0]["count"] == 8 and len(files[0]["elements"][0]["instances"]) == 8
    listed = str(DATA / "scene" / "mesh_and_node.scene")
    status, output, _ = run(scenetool, "info", "--json", listed, listed)
    assert status == 0 and [len(entry["objects"]) for entry in json.loads(output)["files"]] == [2, 2]
    # One file keeps the document of one file.
    assert "objects" in json.loads(run(scenetool, "import", "--json", cube)[1])


def test_ply_text_shows_the_header_as_written(scenetool, write_ply):
    header = (b"ply\nformat ascii 1.0\ncomment made by hand\nobj_info scanner 2\nelement vertex 1\ncomment before s\n"
              b"property float s\nobj_info between\nproperty float t\ncomment after t\nelement face 0\n"
              b"property list uchar int vertex_index\ncomment last\nend_header\n")
    output, status = run_scenetool(scenetool, "ply", str(write_ply("notes.ply", header, b"1 2\n")))
    assert status == 0
    assert output == ("format: ascii\ncomment made by hand\nobj_info scanner 2\nelement vertex (1 instances)\n"
                      "comment before s\n  property float s\nobj_info between\n  property float t\ncomment after t\n"
                      "element face (0 instances)\n  property list uchar int vertex_index\ncomment last\n")
