"""Everyday mistakes as a person or a script meets them: every scenetool command that reads
the file exits 1 with the same first line on standard error, and Python raises the same
text in a class that subclasses the built-in error a Python user expects."""

import os
import shutil
import stat
import subprocess
import tempfile

import pytest

import meshport
from conftest import DATA, ply_header

# The commands that read a file, with OUT for a file they may write.
COMMANDS = [["import"], ["ply"], ["ply", "--values"], ["validate"], ["convert", "IN", "OUT"]]


def scenetool_on(tool, command, path, *options, user=()):
    out = os.path.join(os.path.dirname(path), "converted.ply")
    arguments = [{"IN": str(path), "OUT": out}.get(word, word) for word in command]
    if "IN" not in command:
        arguments.append(str(path))
    done = subprocess.run([*user, tool, *arguments, *options], capture_output=True, text=True)
    return done.returncode, done.stderr.splitlines(), done.stdout


def everyday(tmp_path):
    """(name, path, text, exception class) for each mistake."""
    directory = tmp_path / "models.ply"
    directory.mkdir()
    empty = tmp_path / "empty.ply"
    empty.write_bytes(b"")
    notes = tmp_path / "notes.ply"
    notes.write_text("these are my notes\n")
    missing = tmp_path / "missing.ply"
    return [
        ("missing", missing, f"{missing}: no such file", meshport.NotFoundError),
        ("directory", directory, f"{directory}: is a directory, not a file", meshport.IsDirectoryError),
        ("empty", empty, f"{empty}: the file is empty", meshport.CorruptError),
        ("not PLY", notes,
         f"{notes}: not a PLY file: the plug-in for '.ply' files does not recognise its content",
         meshport.UnsupportedError),
    ]


def test_every_command_and_python_say_the_same(scenetool, tmp_path):
    for name, path, text, error in everyday(tmp_path):
        for command in COMMANDS:
            status, errors, _ = scenetool_on(scenetool, command, path)
            assert (status, errors[:1]) == (1, [f"scenetool: error: {text}"]), f"{name}: scenetool {command}"
        for call in (meshport.import_scene, meshport.read_ply):
            with pytest.raises(error) as raised:
                call(path)
            assert str(raised.value) == text, f"{name}: {call.__name__}"
    assert issubclass(meshport.NotFoundError, FileNotFoundError)
    assert issubclass(meshport.IsDirectoryError, IsADirectoryError)
    assert issubclass(meshport.PermissionDeniedError, PermissionError)


def unprivileged():
    """A prefix that runs a program without the right to read others' files: CI runs as root."""
    if os.geteuid() != 0:
        return []
    if not shutil.which("setpriv"):
        pytest.skip("running as root without setpriv")
    return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def test_a_file_that_may_not_be_read(scenetool):
    folder = tempfile.mkdtemp()
    try:
        os.chmod(folder, 0o755)
        secret = os.path.join(folder, "secret.ply")
        with open(secret, "wb") as file:
            file.write(ply_header("ascii", [("vertex", 1, [("float", "x")])]) + b"1\n")
        os.chmod(secret, 0)
        user = unprivileged()
        for command in COMMANDS:
            status, errors, _ = scenetool_on(scenetool, command, secret, user=user)
            assert (status, errors[:1]) == (1, [f"scenetool: error: {secret}: permission denied"]), command
        probe = ("import meshport, sys\n"
                 "for call in (meshport.import_scene, meshport.read_ply):\n"
                 "    try:\n"
                 "        call(sys.argv[1])\n"
                 "    except meshport.PermissionDeniedError as error:\n"
                 "        assert isinstance(error, PermissionError)\n"
                 "        print(error)\n")
        env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(meshport.__file__)))
        done = subprocess.run([*user, "/usr/bin/python3", "-c", probe, secret], capture_output=True, text=True,
                              env=env)
        assert done.stdout.splitlines() == [f"{secret}: permission denied"] * 2, done.stderr
    finally:
        shutil.rmtree(folder)


def test_object_lists_and_ply_files_given_to_the_wrong_command(scenetool, tmp_path):
    listed = tmp_path / "stored.scene"
    shutil.copy(DATA / "scene" / "mesh_and_node.scene", listed)
    status, errors, _ = scenetool_on(scenetool, ["import"], listed)
    assert (status, errors[:2]) == (1, [
        f"scenetool: error: {listed}: an object-list file, not a file the scene plug-ins import",
        "hint: 'scenetool info' reads object-list files"])
    with pytest.raises(meshport.UnsupportedError, match="an object-list file, not a file the scene plug-ins"):
        meshport.import_scene(listed)
    cube = DATA / "ply" / "valid" / "ascii_cube_quads.ply"
    status, errors, _ = scenetool_on(scenetool, ["info"], cube)
    assert (status, errors[:1]) == (1, [f"scenetool: error: {cube}: a PLY file, not an object-list file"])


def test_an_object_list_with_a_member_of_an_unknown_type_reads(scenetool, tmp_path):
    stored = (DATA / "scene" / "mesh_and_node.scene").read_bytes()
    newer = tmp_path / "newer.scene"
    newer.write_bytes(stored.replace(b"vec3f[]", b"vec9z[]"))
    for command in (["info"], ["validate"]):
        status, errors, output = scenetool_on(scenetool, command, newer)
        assert status == 0 and "object 1: node 'root'" in output or "mesh 0" in output, command
        assert not any(line.startswith(("error", "scenetool: error")) for line in errors), errors


def cut_file(tmp_path):
    header = ply_header("binary_little_endian", [("vertex", 3, [("float", "x"), ("float", "y"), ("float", "z")]),
                                                 ("face", 2, [("list", "uchar", "int", "vertex_indices")])])
    body = bytes(36) + bytes([3]) + (0).to_bytes(4, "little") + (1).to_bytes(4, "little") + (2).to_bytes(4, "little")
    path = tmp_path / "cut.ply"
    path.write_bytes(header + body + bytes([3, 0, 0]))
    return path, f"{path}: the data ends early in element 'face': 1 of 2 instances read"


def test_an_incomplete_file_fails_unless_allowed(scenetool, tmp_path):
    path, text = cut_file(tmp_path)
    for command in (c for c in COMMANDS if c != ["ply"]):  # the header alone cannot tell
        status, errors, _ = scenetool_on(scenetool, command, path)
        assert (status, errors[:2]) == (1, [f"scenetool: error: {text}", "hint: --allow-incomplete keeps what was read"])
        status, errors, _ = scenetool_on(scenetool, command, path, "--allow-incomplete")
        assert (status, errors[:1]) == (0, [f"scenetool: warning: {text}"]), command
        assert not any("error" in line for line in errors), errors
    for call in (meshport.import_scene, meshport.read_ply):
        with pytest.raises(meshport.CorruptError) as raised:
            call(path)
        assert str(raised.value) == text
    faces = meshport.import_scene(path, allow_incomplete=True).objects[0].attributes["indices"]
    assert sorted(faces.tolist()) == [0, 1, 2]
    assert meshport.read_ply(path, allow_incomplete=True)["face"]["vertex_indices"].tolist() == [[0, 1, 2]]


def test_a_command_that_succeeds_prints_no_error(scenetool, tmp_path):
    # A bad index is logged at error level; the import still succeeds.
    path = tmp_path / "bad_index.ply"
    path.write_bytes(ply_header("ascii", [("vertex", 3, [("float", "x")]),
                                          ("face", 1, [("list", "uchar", "int", "vertex_indices")])])
                     + b"0\n1\n2\n3 0 1 7\n")
    status, errors, _ = scenetool_on(scenetool, ["import"], path)
    assert status == 0
    assert errors and all(line.startswith("warning: ") for line in errors), errors


def test_convert_refuses_to_write_onto_its_input_unless_forced(scenetool, tmp_path):
    path = tmp_path / "cube.ply"
    shutil.copy(DATA / "ply" / "valid" / "ascii_cube_quads.ply", path)
    before = path.read_bytes()
    link = tmp_path / "link.ply"
    link.symlink_to(path)
    for out in (path, link):
        done = subprocess.run([scenetool, "convert", str(path), str(out)], capture_output=True, text=True)
        assert done.returncode == 2 and "OUT is the input file" in done.stderr.splitlines()[0]
        assert path.read_bytes() == before
    done = subprocess.run([scenetool, "convert", str(path), str(path), "--force", "--format", "ascii"],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert path.read_bytes() != before and meshport.import_scene(path).summary() == \
        meshport.import_scene(DATA / "ply" / "valid" / "ascii_cube_quads.ply").summary()


def test_a_path_holding_a_nul_is_refused_as_python_refuses_it(tmp_path):
    # The system would take the path cut short at the NUL, and read or write another file.
    (tmp_path / "cut").write_bytes(b"not a PLY file")
    named = str(tmp_path / "cut") + "\0.ply"
    scene = meshport.import_scene(DATA.parent.parent / "data" / "samples" / "textured_cube.ply")
    for call in (lambda: meshport.read_ply(named), lambda: meshport.import_scene(named),
                 lambda: meshport.write_ply(named, [[0.0, 0.0, 0.0]]), lambda: meshport.export_scene(scene, named)):
        with pytest.raises(ValueError, match="null byte"):
            call()
    assert (tmp_path / "cut").read_bytes() == b"not a PLY file"
