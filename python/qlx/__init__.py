"""QLX pictures as numpy arrays.

    >>> import qlx
    >>> picture = qlx.read("harbour.qlx")             # the picture's own kind
    >>> picture.pixels.shape, picture.pixels.dtype
    ((480, 640, 3), dtype('uint8'))
    >>> rgb = qlx.read("harbour.qlx", mode="RGB").pixels
    >>> with qlx.open("huge.qlx") as big:             # constant memory
    ...     for block in big.rows(256):
    ...         ...
    >>> qlx.write("copy.qlx", picture.pixels, rle=True, fields=picture.info)

Pixels are top-down, left to right, whatever corner the file stores first.
In the picture's own kind (mode None) they are: colour-map indices (H, W)
uint8 with Picture.palette (N, 4) uint8 (red, green, blue, alpha); grey
(H, W) uint8; 5-5-5 words (H, W) uint16 (blue bits 0-4, green 5-9, red
10-14, bit 15 the attribute bit); RGB (H, W, 3) uint8; RGBA (H, W, 4)
uint8.  mode "RGB", "RGBA" or "L" converts them as the library does.

Picture.info holds every header and extension field, with the keys of
``qlxinfo -json`` ("format", "header", "image_id", "extension_area",
"developer_directory", "color_correction_table", "postage_stamp", ...);
qlx.write takes the same dict as its fields.

Failures of the library raise QlxError (a ValueError) with its message and
code; the file system's own failures raise OSError.  The library works
without the GIL while it decodes and encodes.

qlx.batch converts whole archives on a Dask cluster (python3 -m qlx.batch).
"""

from __future__ import annotations

import os
from typing import IO, Any, Dict, Iterator, Optional, Union

import numpy as np

from . import _qlx
from ._qlx import QlxError

__all__ = ["read", "open", "write", "Picture", "PictureFile", "QlxError", "__version__"]

__version__: str = _qlx.library_version()

Source = Union[str, "os.PathLike[str]", "os.PathLike[bytes]", bytes, bytearray, memoryview, IO[bytes]]

_MODES = {None: _qlx.FORMAT_OWN, "RGB": _qlx.FORMAT_RGB8, "RGBA": _qlx.FORMAT_RGBA8, "L": _qlx.FORMAT_GREY8}
_KIND_NAMES = {
    _qlx.KIND_MAPPED: "mapped",
    _qlx.KIND_GREY: "grey",
    _qlx.KIND_RGB555: "rgb555",
    _qlx.KIND_RGB24: "rgb",
    _qlx.KIND_RGBA32: "rgba",
}


def _format_of(mode: Optional[str]) -> int:
    try:
        return _MODES[mode]
    except KeyError:
        raise ValueError(f"mode is None, 'RGB', 'RGBA' or 'L', not {mode!r}") from None


def _reader(src: Source) -> "_qlx.Reader":
    if isinstance(src, (str, bytes, bytearray, memoryview)) or hasattr(src, "read"):
        return _qlx.Reader(src)
    if isinstance(src, os.PathLike):
        return _qlx.Reader(os.fspath(src))
    raise TypeError("src is a path, bytes or a binary file object")


class Picture:
    """A whole picture: pixels (a numpy array), palette, info, stamp.

    kind names the picture's own kind: "mapped", "grey", "rgb555", "rgb" or
    "rgba" (mode only changes the pixels' layout).  palette is (N, 4) uint8
    for mapped pictures, else None.  stamp is the postage stamp in the
    picture's own kind, or None.
    """

    __slots__ = ("pixels", "palette", "info", "stamp", "kind")

    def __init__(
        self, pixels: np.ndarray, palette: Optional[np.ndarray], info: Dict[str, Any], stamp: Optional[np.ndarray],
        kind: str,
    ) -> None:
        self.pixels = pixels
        self.palette = palette
        self.info = info
        self.stamp = stamp
        self.kind = kind

    @property
    def width(self) -> int:
        return int(self.pixels.shape[1])

    @property
    def height(self) -> int:
        return int(self.pixels.shape[0])

    def __repr__(self) -> str:
        return f"<qlx.Picture {self.kind} {self.width}x{self.height} {self.info['format']}>"


def read(src: Source, mode: Optional[str] = None) -> Picture:
    """Reads the whole picture in src (a path, bytes, or a binary file object).

    mode None keeps the picture's own kind; "RGB", "RGBA" and "L" convert.
    Raises QlxError when the library refuses the file, OSError when it
    cannot be opened.
    """
    fmt = _format_of(mode)
    r = _reader(src)
    try:
        info = r.info()
        kind = _KIND_NAMES[r.kind]
        palette = r.palette() if fmt == _qlx.FORMAT_OWN else None
        stamp = r.stamp()
        pixels = r.decode(fmt)
    finally:
        r.close()
    return Picture(pixels, palette, info, stamp, kind)


class PictureFile:
    """An open picture read a block of rows at a time (qlx.open).

    info, palette, stamp and kind as in Picture; width and height.  Use it
    as a context manager; rows(n) yields the rows top-down in blocks of n
    (the last one shorter), each a new array, holding one block at a time.
    """

    def __init__(self, src: Source) -> None:
        self._reader = _reader(src)
        self.info: Dict[str, Any] = self._reader.info()
        self.kind: str = _KIND_NAMES[self._reader.kind]
        self.palette: Optional[np.ndarray] = self._reader.palette()
        self.stamp: Optional[np.ndarray] = self._reader.stamp()
        self.width: int = self.info["header"]["width"]
        self.height: int = self.info["header"]["height"]

    def rows(self, n: int, mode: Optional[str] = None) -> Iterator[np.ndarray]:
        """Blocks of n rows of the rows not read yet, top-down."""
        if n < 1:
            raise ValueError("n is at least 1")
        fmt = _format_of(mode)
        while True:
            block = self._reader.read_rows(n, fmt)
            if block is None:
                return
            yield block

    def close(self) -> None:
        self._reader.close()

    def __enter__(self) -> "PictureFile":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def __repr__(self) -> str:
        return f"<qlx.PictureFile {self.kind} {self.width}x{self.height}>"


def open(src: Source) -> PictureFile:  # noqa: A001 - the package's name for it
    """Opens the picture in src for reading in blocks of rows: qlx.open(src).rows(n)."""
    return PictureFile(src)


def write(
    dst: Union[str, "os.PathLike[str]", "os.PathLike[bytes]", IO[bytes]],
    array: np.ndarray,
    *,
    palette: Optional[np.ndarray] = None,
    rle: bool = False,
    bottom_up: bool = False,
    old_format: bool = False,
    stamp: Union[bool, np.ndarray] = True,
    fields: Optional[Dict[str, Any]] = None,
) -> None:
    """Writes array as a QLX picture to dst (a path, or a binary file object).

    The kind follows the array: (H, W) uint8 with palette ((N, 4) or (N, 3)
    uint8) colour-mapped, without grey; (H, W) uint16 5-5-5 words; (H, W, 3)
    uint8 RGB; (H, W, 4) uint8 RGBA.  rle: run-length packets; bottom_up:
    the bottom line stored first; old_format: no format-2.0 trailer.  stamp
    True lets the library sample a postage stamp (pictures of 128 x 128 and
    up), False writes none, an array of the pixels' kind is the stamp.
    fields: the keys of Picture.info ("image_id", "extension_area",
    "developer_directory", "color_correction_table", "header" for the
    origins); other keys are not looked at.  A path gets a file complete or
    absent.
    """
    if isinstance(dst, os.PathLike):
        dst = os.fspath(dst)
    _qlx.write(dst, np.asarray(array), palette, bool(rle), bool(bottom_up), bool(old_format), stamp, fields)
