"""Meshport from Python: PLY files into NumPy arrays, and scenes through the scene plug-ins.

read_ply(path, allow_incomplete=False, threads=0)
    A PLY file's raw elements as NumPy arrays by element and property name, as written.
write_ply(path, vertices, faces=None, *, normals=None, colors=None, uvs=None, ...)
    A PLY file from NumPy arrays, through the PLY plug-in's writer.
export_scene(scene, path, **parameters)
    A scene written through the exporter of the plug-in for the path's extension.
import_scene(path, decode=True, allow_incomplete=False, threads=0, **parameters)
    The real import through the scene plug-ins: a Scene whose objects hold their attributes,
    mesh lists as read-only NumPy arrays over the scene's storage; scene.meshes[0].triangles()
    gives an (F, 3) uint32 array, .faces() the polygons as (indices, counts).
preview(path_or_scene, size=512, view="iso", background=None)
    A picture of the scene, an (H, W, 4) uint8 RGBA array; a Scene shows itself in Jupyter.

Failures raise meshport.Error or one of its subclasses NotFoundError, IsDirectoryError,
PermissionDeniedError (also FileNotFoundError, IsADirectoryError and PermissionError),
UnsupportedError and CorruptError, with the texts scenetool gives the same failures. A file
whose data ends before its header's counts is a CorruptError unless allow_incomplete=True. Warnings of a read or an import go to the
"meshport" logger of the logging module.

The package folder holds the compiled module, the core library base1 and the scene plug-ins
(scene_*) side by side, and data/ with importers.txt and the attribute descriptions; the
module loads its plug-ins and data from there, in the build tree and once installed alike.
"""

try:
    import numpy as _numpy  # noqa: F401  (the arrays need it; a clear message if it is missing)
except ImportError as missing:
    raise ImportError(
        "meshport needs NumPy: run it with the interpreter NumPy is installed for "
        "(on Debian, /usr/bin/python3 with the python3-numpy package)"
    ) from missing

from ._meshport import (
    CorruptError,
    Error,
    IsDirectoryError,
    Mesh,
    NotFoundError,
    PermissionDeniedError,
    Scene,
    SceneObject,
    UnsupportedError,
    __version__,
    export_scene,
    import_scene,
    read_ply,
)
from ._preview import preview
from ._writing import write_ply

__all__ = [
    "CorruptError",
    "Error",
    "IsDirectoryError",
    "Mesh",
    "NotFoundError",
    "PermissionDeniedError",
    "Scene",
    "SceneObject",
    "UnsupportedError",
    "__version__",
    "export_scene",
    "import_scene",
    "preview",
    "read_ply",
    "write_ply",
]
