"""meshport.preview: a picture of a scene as an RGBA array."""

import collections.abc
import numbers
import re

from ._meshport import Scene, import_scene


_VIEWS = ("iso", "front", "back", "left", "right", "top", "bottom")


def _integer(value):
    return isinstance(value, numbers.Integral) and not isinstance(value, bool)


def _background_text(background):
    """The renderer's text for a background: None is transparent; '#rrggbb' or (r, g, b)."""
    if background is None:
        return "transparent"
    if isinstance(background, str):
        if background != "transparent" and not re.fullmatch(r"#[0-9a-fA-F]{6}", background):
            raise ValueError(f"background {background!r}: 'transparent', '#rrggbb' or (r, g, b)")
        return background
    # Bytes are no colour, and a set or a mapping keeps no order of red, green and blue.
    if isinstance(background, (bytes, bytearray, collections.abc.Set, collections.abc.Mapping)):
        raise TypeError(f"background {background!r}: give None, '#rrggbb' or (r, g, b)")
    try:
        channels = tuple(background)
    except TypeError:
        raise TypeError(f"background {background!r}: give None, '#rrggbb' or (r, g, b)") from None
    if len(channels) != 3 or not all(_integer(c) and 0 <= c <= 255 for c in channels):
        raise ValueError(f"background {background!r}: (r, g, b) takes three integers from 0 to 255")
    return "#{:02x}{:02x}{:02x}".format(*channels)


def _checked(size, view):
    """Raises for a size or view the renderer does not take, before anything is imported."""
    if not _integer(size):
        raise TypeError(f"size {size!r}: an integer number of pixels")
    if not 8 <= size <= 4096:
        raise ValueError(f"size {size}: a picture is 8 to 4096 pixels wide")
    if not isinstance(view, str):
        raise TypeError(f"view {view!r}: one of {', '.join(_VIEWS)}")
    if view not in _VIEWS:
        raise ValueError(f"view {view!r}: one of {', '.join(_VIEWS)}")


def preview(source, size=512, view="iso", background=None):
    """A picture of a scene: an (H, W, 4) uint8 RGBA array, H and W equal to size.

    source is a Scene or what import_scene takes (a path, os.PathLike or binary file object,
    which is imported with the importer's defaults). view is the side the camera looks from:
    'iso' (default), 'front', 'back', 'left', 'right', 'top' or 'bottom'. background None
    leaves the background transparent; '#rrggbb' or an (r, g, b) tuple of 0..255 fills it.
    Meshes are lit by one light, coloured by their first colour set (else the first material's
    colour, else grey); point clouds are drawn as discs and edges as lines. The same scene
    gives the same pixels on every platform. Raises ValueError for a size outside 8..4096, an
    unknown view or background, TypeError for a size, view or background of another type
    (both before anything is imported), and what import_scene raises for a source it imports.
    """
    _checked(size, view)
    background = _background_text(background)
    scene = source if isinstance(source, Scene) else import_scene(source)
    return scene._render(int(size), view, background)
