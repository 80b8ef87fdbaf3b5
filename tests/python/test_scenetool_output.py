"""scenetool's output as a script reads it: the JSON of `ply`, checked key by key."""

from conftest import ply_header, scenetool_json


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
