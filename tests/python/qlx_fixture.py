"""Test fixtures: QLX files built byte by byte, independently of the library,
and the pixels a reader must give for them (top-down, left to right).

The same layout as the C++ fixture builder (tests/support/qlx_fixture.h):
header, image ID, colour map, raw pixels or run-length packets, and the
format-2.0 trailer (developer blocks and directory, scan-line table, stamp,
colour correction table, extension area, footer).
"""

from __future__ import annotations

import dataclasses
import struct
from typing import List, Optional, Tuple

import numpy as np

SIGNATURE = b"KESTRALUME-XFILE."


@dataclasses.dataclass
class Extension:
    author_name: bytes = b"Ada Quillfeather"
    author_comments: Tuple[bytes, bytes, bytes, bytes] = (b"Sample picture for the QLX suite.", b"Second line.", b"", b"")
    date_time: Tuple[int, ...] = (12, 20, 2026, 21, 8, 30)
    job_name: bytes = b"Harbour at dusk"
    job_time: Tuple[int, int, int] = (1, 2, 3)
    software_id: bytes = b"Fixture builder"
    software_version: int = 210
    version_letter: bytes = b"b"
    key_color: int = 0x40302010
    aspect: Tuple[int, int] = (1, 1)
    gamma: Tuple[int, int] = (22, 10)
    alpha_attributes: int = 0


@dataclasses.dataclass
class Trailer:
    extension: Optional[Extension] = dataclasses.field(default_factory=Extension)
    developer_blocks: List[Tuple[int, bytes]] = dataclasses.field(
        default_factory=lambda: [(1001, b"dev one"), (2002, bytes((i * 7) & 0xFF for i in range(300)))]
    )
    stamp: Optional[Tuple[int, int, bytes]] = None  # width, height, stored pixels
    color_correction: Optional[List[int]] = dataclasses.field(default_factory=lambda: [(i * 64) & 0xFFFF for i in
                                                                                       range(1024)])
    scan_lines: Optional[List[int]] = None


@dataclasses.dataclass
class Image:
    image_type: int = 2
    pixel_depth: int = 24
    width: int = 0
    height: int = 0
    descriptor: int = 0
    color_map_type: int = 0
    color_map_origin: int = 0
    color_map_length: int = 0
    color_map_entry_size: int = 0
    x_origin: int = 0
    y_origin: int = 0
    image_id: bytes = b""
    color_map: bytes = b""
    image_data: bytes = b""
    trailer: Optional[Trailer] = None


def _text(value: bytes, width: int) -> bytes:
    return value[:width].ljust(width, b"\0")


def _extension(e: Extension, cc: int, stamp: int, scan: int) -> bytes:
    b = struct.pack("<H", 495) + _text(e.author_name, 41)
    b += b"".join(_text(line, 81) for line in e.author_comments)
    b += struct.pack("<6H", *e.date_time) + _text(e.job_name, 41) + struct.pack("<3H", *e.job_time)
    b += _text(e.software_id, 41) + struct.pack("<H", e.software_version) + e.version_letter[:1]
    b += struct.pack("<I4H", e.key_color, e.aspect[0], e.aspect[1], e.gamma[0], e.gamma[1])
    b += struct.pack("<III", cc, stamp, scan) + bytes([e.alpha_attributes])
    assert len(b) == 495
    return b


def build(image: Image) -> bytes:
    """The file's bytes."""
    b = struct.pack(
        "<BBBHHBHHHHBB",
        len(image.image_id),
        image.color_map_type,
        image.image_type,
        image.color_map_origin,
        image.color_map_length,
        image.color_map_entry_size,
        image.x_origin,
        image.y_origin,
        image.width,
        image.height,
        image.pixel_depth,
        image.descriptor,
    )
    b += image.image_id + image.color_map + image.image_data
    t = image.trailer
    if t is None:
        return b
    offsets = []
    for _, data in t.developer_blocks:
        offsets.append(len(b))
        b += data
    directory = len(b)
    b += struct.pack("<H", len(t.developer_blocks))
    for (tag, data), at in zip(t.developer_blocks, offsets):
        b += struct.pack("<HII", tag, at, len(data))
    scan = 0
    if t.scan_lines is not None:
        scan = len(b)
        b += struct.pack(f"<{len(t.scan_lines)}I", *t.scan_lines)
    stamp = 0
    if t.stamp is not None:
        stamp = len(b)
        b += bytes([t.stamp[0], t.stamp[1]]) + t.stamp[2]
    cc = 0
    if t.color_correction is not None:
        cc = len(b)
        b += struct.pack("<1024H", *t.color_correction)
    extension = 0
    if t.extension is not None:
        extension = len(b)
        b += _extension(t.extension, cc, stamp, scan)
    b += struct.pack("<II", extension, directory) + SIGNATURE + b"\0"
    return b


# ---- pixels -----------------------------------------------------------------


def photo_pixels(width: int, height: int, channels: int, seed: int = 1) -> np.ndarray:
    """Photo-like top-down RGB(A) pixels: gradients, flat areas, stripes, noise; (H, W, channels) uint8."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    r = (x * 255 // max(width, 1)).astype(np.uint8)
    g = (y * 255 // max(height, 1)).astype(np.uint8)
    b = ((x + y) * 127 // max(width + height, 1)).astype(np.uint8)
    flat = (x >= width // 3) & (x < width // 2)
    r[flat], g[flat], b[flat] = 200, 180, 40
    stripes = (x >= width // 2) & (x < width * 3 // 4)
    on = ((x // 2) ^ (y // 3)) & 1 == 1
    r[stripes & on], g[stripes & on] = 250, 240
    noise = x >= width * 3 // 4
    r[noise] = rng.integers(0, 256, int(noise.sum()), dtype=np.uint8)
    out = np.stack([r, g, b] + ([np.where(x < width // 3, 255 - r, 255).astype(np.uint8)] if channels == 4 else []),
                   axis=-1)
    return out


def rle_encode(stored: np.ndarray, bpp: int) -> bytes:
    """Reference run-length packets of stored pixels ((H, W*bpp) bytes, storage order), never crossing lines."""
    out = bytearray()
    for line in stored:
        px = [bytes(line[i : i + bpp]) for i in range(0, len(line), bpp)]
        pos = 0
        while pos < len(px):
            run = 1
            while pos + run < len(px) and run < 128 and px[pos + run] == px[pos]:
                run += 1
            if run >= 2:
                out.append(0x80 | (run - 1))
                out += px[pos]
                pos += run
                continue
            n = 1
            while pos + n < len(px) and n < 128 and not (pos + n + 1 < len(px) and px[pos + n] == px[pos + n + 1]):
                n += 1
            out.append(n - 1)
            out += b"".join(px[pos : pos + n])
            pos += n
    return bytes(out)


# (image type base, depth) -> what the pixels are.
KINDS = {
    (1, 8): "mapped",
    (3, 8): "grey",
    (2, 15): "rgb555",
    (2, 16): "rgb555",
    (2, 24): "rgb",
    (2, 32): "rgba",
}


@dataclasses.dataclass
class Case:
    """A fixture file and the arrays a reader must give for it."""

    data: bytes
    kind: str
    pixels: np.ndarray  # own kind, top-down
    rgb: np.ndarray  # (H, W, 3)
    rgba: np.ndarray  # (H, W, 4)
    palette: Optional[np.ndarray] = None
    stamp: Optional[np.ndarray] = None  # own kind, top-down (with a trailer)


def _stored(top_down: np.ndarray, corner: int) -> np.ndarray:
    """The pixels in the order the corner stores them."""
    s = top_down
    if corner & 2 == 0:  # bottom first
        s = s[::-1]
    if corner & 1:  # right to left
        s = s[:, ::-1]
    return np.ascontiguousarray(s)


def make_case(
    base_type: int,
    depth: int,
    width: int,
    height: int,
    *,
    rle: bool = False,
    corner: int = 0,
    entry_size: int = 24,
    trailer: bool = False,
    seed: int = 1,
) -> Case:
    """A picture of every kind, raw or run-length, any corner, any map entry size."""
    kind = KINDS[(base_type, depth)]
    rgba = photo_pixels(width, height, 4, seed)
    image = Image(image_type=base_type + (8 if rle else 0), pixel_depth=depth, width=width, height=height)
    attribute = {"rgba": 8, "rgb555": 1 if depth == 16 else 0}.get(kind, 0)
    image.descriptor = attribute | (corner << 4)
    palette = None
    if kind == "mapped":
        count = 256
        pal = np.zeros((count, 4), np.uint8)
        i = np.arange(count)
        pal[:, 0], pal[:, 1], pal[:, 2], pal[:, 3] = i, 255 - i, (i * 3) & 0xFF, 255
        if entry_size == 32:
            pal[:, 3] = (i * 5) & 0xFF
        if entry_size in (15, 16):
            pal[:, :3] = (pal[:, :3] >> 3 << 3) | (pal[:, :3] >> 5)
        image.color_map_type, image.color_map_length, image.color_map_entry_size = 1, count, entry_size
        if entry_size in (15, 16):
            words = (pal[:, 0].astype(np.uint16) >> 3 << 10) | (pal[:, 1].astype(np.uint16) >> 3 << 5) | (
                pal[:, 2].astype(np.uint16) >> 3)
            image.color_map = words.astype("<u2").tobytes()
        elif entry_size == 24:
            image.color_map = pal[:, [2, 1, 0]].tobytes()
        else:
            image.color_map = pal[:, [2, 1, 0, 3]].tobytes()
        own = ((rgba[..., 0].astype(np.uint32) * 7 + rgba[..., 1]) & 0xFF).astype(np.uint8)
        palette = pal
        rgb_out = pal[own][..., :3]
        rgba_out = pal[own]
        stored = own
        bpp = 1
    elif kind == "grey":
        own = rgba[..., 0]
        rgb_out = np.repeat(own[..., None], 3, axis=2)
        rgba_out = np.concatenate([rgb_out, np.full(own.shape + (1,), 255, np.uint8)], axis=2)
        stored = own
        bpp = 1
    elif kind == "rgb555":
        c = rgba[..., :3] >> 3
        own = (c[..., 0].astype(np.uint16) << 10) | (c[..., 1].astype(np.uint16) << 5) | c[..., 2]
        if depth == 16:
            own = own | np.where(rgba[..., 3] >= 128, 0x8000, 0).astype(np.uint16)
        own = own.astype(np.uint16)
        widened = ((c << 3) | (c >> 2)).astype(np.uint8)
        rgb_out = widened
        alpha = np.where(own & 0x8000, 255, 0) if depth == 16 else np.full(own.shape, 255)
        rgba_out = np.concatenate([widened, alpha.astype(np.uint8)[..., None]], axis=2)
        stored = own.astype("<u2").view(np.uint8).reshape(height, width * 2)
        bpp = 2
    elif kind == "rgb":
        own = rgba[..., :3].copy()
        rgb_out = own
        rgba_out = np.concatenate([own, np.full((height, width, 1), 255, np.uint8)], axis=2)
        stored = own[..., [2, 1, 0]].reshape(height, width * 3)
        bpp = 3
    else:
        own = rgba.copy()
        rgb_out = own[..., :3]
        rgba_out = own
        stored = own[..., [2, 1, 0, 3]].reshape(height, width * 4)
        bpp = 4
    if kind in ("grey", "mapped"):
        stored = stored.reshape(height, width)
    top_down_bytes = np.ascontiguousarray(stored).reshape(height, width * bpp)
    stored = _stored(stored.reshape(height, width, bpp), corner).reshape(height, width * bpp)
    image.image_data = rle_encode(stored, bpp) if rle else stored.tobytes()
    stamp = None
    if trailer:
        image.image_id = b"fixture id\0with a zero"
        t = Trailer()
        t.extension.alpha_attributes = 3 if kind == "rgba" else 0
        # the stamp: every third pixel; its rows in the picture's row order, left to right
        stamp = np.ascontiguousarray(own[::3, ::3])
        stamp_bytes = top_down_bytes.reshape(height, width, bpp)[::3, ::3]
        if corner & 2 == 0:
            stamp_bytes = stamp_bytes[::-1]
        t.stamp = (stamp.shape[1], stamp.shape[0], np.ascontiguousarray(stamp_bytes).tobytes())
        image.trailer = t
    return Case(build(image), kind, own, rgb_out, rgba_out, palette, stamp)
