"""meshport.write_ply: NumPy arrays checked and laid out as PLY elements for the writer."""

import os

import numpy as np

from ._meshport import _write_ply

# The PLY types by NumPy type; wider integers are written in the 32-bit type of their
# signedness when their values fit, booleans as uchar.
_TYPES = {np.dtype(t) for t in ("i1", "u1", "i2", "u2", "i4", "u4", "f4", "f8")}
_NARROWER = {np.dtype("i8"): np.dtype("i4"), np.dtype("u8"): np.dtype("u4"), np.dtype("bool"): np.dtype("u1")}


def _column(name, values):
    """`values` as a contiguous array in a PLY type."""
    array = np.asarray(values)
    if array.dtype.byteorder not in "=|":
        array = array.astype(array.dtype.newbyteorder("="))
    narrower = _NARROWER.get(array.dtype)
    if narrower is not None:
        if array.size and (array.min() < np.iinfo(narrower).min or array.max() > np.iinfo(narrower).max):
            raise ValueError(f"{name}: values from {array.min()} to {array.max()} do not fit a {narrower} PLY property")
        array = array.astype(narrower)
    if array.dtype not in _TYPES:
        raise TypeError(f"{name}: no PLY type holds {array.dtype} (int8 to uint32, float32, float64)")
    return np.ascontiguousarray(array)


def _rows(name, values, count, width=None):
    """`values` with one row per instance (and `width` columns when given)."""
    array = _column(name, values)
    shape = (count,) if width is None else (count, width)
    if array.shape[:1] != (count,) or (width is not None and array.shape != shape):
        raise ValueError(f"{name}: shape {array.shape}, expected {shape}")
    return array


def _colours(colors, count):
    array = np.asarray(colors)
    if array.ndim != 2 or array.shape[1] not in (3, 4):
        raise ValueError(f"colors: shape {array.shape}, expected ({count}, 3) or ({count}, 4)")
    normalised = array.dtype.kind == "f"
    if normalised:
        array = np.clip(array.astype(np.float32), 0.0, 1.0)
    elif array.dtype.kind in "iu":
        if array.size and (array.min() < 0 or array.max() > 255):
            raise ValueError(f"colors: integers from {array.min()} to {array.max()}; colours are 0 to 255")
        array = array.astype(np.uint8)
    else:
        raise TypeError(f"colors: {array.dtype}; colours are integers from 0 to 255, or floats from 0 to 1")
    array = _rows("colors", array, count, array.shape[1])
    names = ("red", "green", "blue", "alpha")
    return [(names[k], np.ascontiguousarray(array[:, k]), None, normalised) for k in range(array.shape[1])]


def _properties(properties, count, kind):
    """Extra properties by name: one value per instance, or a row of numbers (a list)."""
    result = []
    for name, values in (properties or {}).items():
        if not isinstance(name, str):
            raise TypeError(f"{kind}_properties: a property's name is a str, not {type(name).__name__}")
        try:
            name.encode("utf-8")
        except UnicodeEncodeError:
            raise ValueError(f"{kind}_properties: the name {name!r} is not text a PLY header can hold") from None
        array = _column(f"{kind}_properties['{name}']", values)
        if array.ndim not in (1, 2) or len(array) != count:
            raise ValueError(f"{kind}_properties['{name}']: shape {array.shape}, expected {count} rows")
        result.append((name, array, None, False))
    return result


def _pair(faces):
    """faces as (indices, counts) when they are given so: a pair whose parts differ in length,
    or faces of several sizes as a list of lists; None for an (F, k) array."""
    if isinstance(faces, tuple) and len(faces) == 2 and np.ndim(faces[0]) == 1 and np.ndim(faces[1]) == 1:
        # Two empty parts are no faces, not two faces of no corners.
        if len(faces[0]) != len(faces[1]) or len(faces[0]) == 0:
            return faces
    if isinstance(faces, (list, tuple)) and faces and all(np.ndim(face) == 1 for face in faces):
        lengths = [len(face) for face in faces]
        if len(set(lengths)) > 1:
            return np.concatenate([np.asarray(face) for face in faces]), lengths
    return None


def _faces(faces, vertices):
    """(indices, counts) from an (F, k) array, faces of several sizes or an (indices, counts)
    pair; counts None for the array."""
    pair = _pair(faces)
    if pair is not None:
        # Empty lists have no integer type of their own.
        indices, counts = (np.asarray(part if len(part) else np.zeros(0, np.uint32)) for part in pair)
        indices = indices.reshape(-1)
        if counts.ndim != 1 or counts.dtype.kind not in "iu" or (counts.size and counts.min() < 0):
            raise ValueError(f"faces: the counts must be integers of 0 or more, not {counts.dtype} {counts.shape}")
        if counts.size and counts.max() > 0xFFFFFFFF:
            raise ValueError(f"faces: a count of {counts.max()}; a face has at most 4294967295 corners")
        # Added up in 64 bits from counts of 32: no sum can wrap round to look right.
        total = int(counts.astype(np.uint64).sum())
        if total != len(indices):
            raise ValueError(f"faces: the counts add up to {total}, not to the {len(indices)} indices")
        counts = np.ascontiguousarray(counts, dtype=np.uint32)
    else:
        indices = np.asarray(faces)
        if indices.ndim != 2:
            raise ValueError(f"faces: shape {indices.shape}, expected (F, k), faces of several sizes or "
                             "(indices, counts)")
        counts = None
    if indices.dtype.kind not in "iu":
        raise TypeError(f"faces: vertex numbers are integers, not {indices.dtype}")
    indices = _column("faces", indices)
    if indices.size and (indices.min() < 0 or indices.max() >= vertices):
        raise ValueError(f"faces: vertex numbers from {indices.min()} to {indices.max()}, "
                         f"but there are {vertices} vertices")
    return indices, counts


def _unique(element, properties):
    names = [name for name, _, _, _ in properties]
    repeated = sorted({name for name in names if names.count(name) > 1})
    if repeated:
        raise ValueError(f"{element}: the property {repeated[0]!r} is given twice")


def write_ply(path, vertices, faces=None, *, normals=None, colors=None, uvs=None, vertex_properties=None,
              face_properties=None, binary=True, big_endian=False):
    """Writes a PLY file through the PLY plug-in's writer.

    vertices is an (N, 3) array (x, y, z); normals (N, 3) (nx, ny, nz); colors (N, 3) or
    (N, 4) integers from 0 to 255, or floats from 0 to 1 (clamped to it), written as uchar
    (red, green, blue, alpha); uvs (N, 2) (u, v). faces is an (F, k) array, a list of faces
    of several sizes, or a pair (indices, counts) of vertex numbers (a pair of parts of one
    length, but for two empty ones, is read as two faces), written as the list property
    vertex_indices. vertex_properties and face_properties add properties by
    name: a one-dimensional array is a value per instance, a two-dimensional one a list per
    instance. Each array's type is the PLY type (float32 float, float64 double, uint8 uchar,
    int8 char, int16 short, uint16 ushort, int32 int, uint32 uint; int64 and uint64 as int and
    uint when their values fit, bool as uchar).

    binary=False writes ASCII, big_endian=True big-endian binary. path is a str or
    os.PathLike (written under a temporary name beside it, then put in place), or a binary
    file object. Raises ValueError for an array of the wrong length or shape, a vertex number
    past the vertices or a property name given twice; TypeError for a type no PLY property
    holds.
    """
    positions = _rows("vertices", vertices, len(np.asarray(vertices)), 3)
    count = len(positions)
    vertex = [(axis, np.ascontiguousarray(positions[:, k]), None, False) for k, axis in enumerate("xyz")]
    if normals is not None:
        array = _rows("normals", normals, count, 3)
        vertex += [(name, np.ascontiguousarray(array[:, k]), None, False) for k, name in enumerate(("nx", "ny", "nz"))]
    if uvs is not None:
        array = _rows("uvs", uvs, count, 2)
        vertex += [(name, np.ascontiguousarray(array[:, k]), None, False) for k, name in enumerate("uv")]
    if colors is not None:
        vertex += _colours(colors, count)
    vertex += _properties(vertex_properties, count, "vertex")
    _unique("vertex_properties", vertex)
    elements = [("vertex", count, vertex)]
    if faces is not None:
        indices, counts = _faces(faces, count)
        faces_count = len(counts) if counts is not None else len(indices)
        face = [("vertex_indices", indices, counts, False)]
        face += _properties(face_properties, faces_count, "face")
        _unique("face_properties", face)
        elements.append(("face", faces_count, face))
    elif face_properties:
        raise ValueError("face_properties without faces")
    if isinstance(path, (str, bytes, os.PathLike)):
        _write_ply(path, binary, big_endian, elements)
    else:
        path.write(_write_ply(None, binary, big_endian, elements))
