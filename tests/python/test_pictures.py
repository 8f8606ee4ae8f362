"""qlx.read, qlx.open and qlx.write: every type, depth, map entry size, corner
and raw/run-length form against the tests' own fixture files, the fields,
PIL's reading of qlx2png's PNGs, and hostile or cut-short files."""

from __future__ import annotations

import io
import itertools
import json
import os
import struct

import numpy as np
import pytest

import qlx
import qlx_fixture as fx
from conftest import require_module, run_program

KINDS = [(1, 8), (3, 8), (2, 15), (2, 16), (2, 24), (2, 32)]
CASES = [
    pytest.param(base, depth, rle, corner, entry, id=f"type{base}-{depth}bit-{'rle' if rle else 'raw'}-corner{corner}"
                 + (f"-map{entry}" if base == 1 else ""))
    for (base, depth), rle, corner in itertools.product(KINDS, (False, True), range(4))
    for entry in ((15, 16, 24, 32) if base == 1 else (24,))
]


def grey_of(rgb):
    r, g, b = (rgb[..., i].astype(np.uint32) for i in range(3))
    return ((299 * r + 587 * g + 114 * b + 500) // 1000).astype(np.uint8)


class OneWay(io.RawIOBase):
    """A stream that cannot seek, as a pipe."""

    def __init__(self, data):
        self._inner = io.BytesIO(data)

    def readable(self):
        return True

    def readinto(self, b):
        return self._inner.readinto(b)


@pytest.mark.parametrize("base,depth,rle,corner,entry", CASES)
def test_read_every_form(base, depth, rle, corner, entry):
    case = fx.make_case(base, depth, 37, 23, rle=rle, corner=corner, entry_size=entry, trailer=corner == 2)
    picture = qlx.read(case.data)
    assert picture.kind == case.kind
    assert picture.pixels.dtype == (np.uint16 if case.kind == "rgb555" else np.uint8)
    np.testing.assert_array_equal(picture.pixels, case.pixels)
    np.testing.assert_array_equal(qlx.read(case.data, mode="RGB").pixels, case.rgb)
    np.testing.assert_array_equal(qlx.read(case.data, mode="RGBA").pixels, case.rgba)
    want_grey = case.pixels if case.kind == "grey" else grey_of(case.rgb)
    np.testing.assert_array_equal(qlx.read(case.data, mode="L").pixels, want_grey)
    if case.palette is not None:
        np.testing.assert_array_equal(picture.palette, case.palette)
    else:
        assert picture.palette is None
    if case.stamp is not None:
        np.testing.assert_array_equal(picture.stamp, case.stamp)
    with qlx.open(case.data) as f:
        blocks = list(f.rows(5))
        assert [len(b) for b in blocks] == [5, 5, 5, 5, 3]
        np.testing.assert_array_equal(np.concatenate(blocks), case.pixels)
    with qlx.open(case.data) as f:
        np.testing.assert_array_equal(np.concatenate(list(f.rows(100, mode="RGBA"))), case.rgba)


@pytest.mark.parametrize("how", ["path", "pathlike", "bytes", "file", "pipe"])
@pytest.mark.parametrize("corner", [0, 2])
def test_sources(tmp_path, how, corner):
    case = fx.make_case(2, 24, 300, 200, rle=True, corner=corner, trailer=True)
    path = tmp_path / "p.qlx"
    path.write_bytes(case.data)
    src = {"path": str(path), "pathlike": path, "bytes": case.data, "file": open(path, "rb"),
           "pipe": OneWay(case.data)}[how]
    picture = qlx.read(src)
    np.testing.assert_array_equal(picture.pixels, case.pixels)
    if how != "pipe":  # a pipe's trailer after a top-down picture is not read
        assert picture.info["format"] == "2.0"
        np.testing.assert_array_equal(picture.stamp, case.stamp)


def test_fields_of_a_full_trailer_and_back(tmp_path):
    case = fx.make_case(2, 32, 150, 130, trailer=True)
    picture = qlx.read(case.data)
    info = picture.info
    assert info["format"] == "2.0"
    assert info["image_id"] == b"fixture id\0with a zero"
    assert info["header"]["width"] == 150 and info["header"]["pixel_depth"] == 32
    assert info["header"]["image_descriptor"] == 8
    e = info["extension_area"]
    assert e["author_name"] == "Ada Quillfeather"
    assert e["author_comments"][:2] == ["Sample picture for the QLX suite.", "Second line."]
    assert e["date_time"] == {"month": 12, "day": 20, "year": 2026, "hour": 21, "minute": 8, "second": 30}
    assert e["job_time"] == {"hours": 1, "minutes": 2, "seconds": 3}
    assert (e["software_id"], e["software_version"], e["version_letter"]) == ("Fixture builder", 210, "b")
    assert (e["key_color"], e["gamma_numerator"], e["gamma_denominator"], e["alpha_attributes"]) == (
        0x40302010, 22, 10, 3)
    assert [(b["tag"], b["data"][:7]) for b in info["developer_directory"]] == [(1001, b"dev one"), (2002, bytes(
        (i * 7) & 0xFF for i in range(7)))]
    assert info["color_correction_table"].shape == (256, 4)
    assert info["color_correction_table"].ravel()[5] == 5 * 64

    out = tmp_path / "copy.qlx"
    qlx.write(out, picture.pixels, rle=True, fields=info)
    again = qlx.read(out)
    np.testing.assert_array_equal(again.pixels, picture.pixels)
    for key in ("image_id", "extension_area", "developer_directory"):
        assert again.info[key] == info[key], key
    np.testing.assert_array_equal(again.info["color_correction_table"], info["color_correction_table"])


@pytest.mark.parametrize("base,depth,corner", [(2, 32, 0), (1, 8, 3), (2, 15, 1), (3, 8, 2)])
def test_info_has_qlxinfos_keys_and_values(tmp_path, base, depth, corner):
    case = fx.make_case(base, depth, 150, 130, corner=corner, rle=corner == 3, trailer=True)
    path = tmp_path / "f.qlx"
    path.write_bytes(case.data)
    report = json.loads(run_program(["qlxinfo", "-json", str(path)], text=True).stdout)
    info = qlx.read(path).info
    assert info["format"] == report["format"]
    assert info["header"] == report["header"]
    shared = {k: report["extension_area"][k] for k in info["extension_area"]}
    assert info["extension_area"] == shared
    assert [b["tag"] for b in info["developer_directory"]] == [e["tag"] for e in report["developer_directory"]["entries"]]
    assert info["postage_stamp"] == {k: report["postage_stamp"][k] for k in ("width", "height")}


def stored_header(data):
    (id_len, _, image_type, _, _, _, _, _, width, height, depth, descriptor) = struct.unpack("<BBBHHBHHHHBB", data[:18])
    return image_type, depth, descriptor, width, height


WRITE_ARRAYS = {
    "grey": lambda c: c.rgba[..., 0].copy(),
    "rgb555": lambda c: fx.make_case(2, 16, 41, 29).pixels,
    "rgb": lambda c: c.rgb.copy(),
    "rgba": lambda c: c.rgba.copy(),
    "mapped": lambda c: c.rgba[..., 1].copy(),
}


@pytest.mark.parametrize("kind", list(WRITE_ARRAYS))
@pytest.mark.parametrize("rle,bottom_up,old_format", [(False, False, False), (True, True, False), (False, True, True),
                                                      (True, False, True)])
def test_write_round_trips(tmp_path, kind, rle, bottom_up, old_format):
    case = fx.make_case(2, 32, 41, 29)
    array = WRITE_ARRAYS[kind](case)
    palette = None
    if kind == "mapped":
        palette = np.stack([np.arange(256), 255 - np.arange(256), np.arange(256) // 2, np.full(256, 255)], 1)
        palette = palette.astype(np.uint8)
    out = tmp_path / "w.qlx"
    qlx.write(out, array, palette=palette, rle=rle, bottom_up=bottom_up, old_format=old_format)
    data = out.read_bytes()
    image_type, depth, descriptor, width, height = stored_header(data)
    base = {"mapped": 1, "grey": 3}.get(kind, 2)
    assert image_type == base + (8 if rle else 0)
    assert (width, height) == (41, 29)
    assert depth == {"mapped": 8, "grey": 8, "rgb555": 16, "rgb": 24, "rgba": 32}[kind]
    assert bool(descriptor & 0x20) == (not bottom_up)
    assert data.endswith(fx.SIGNATURE + b"\0") == (not old_format)
    if not rle and not bottom_up and kind == "rgb":  # the stored bytes, by the fixture's layout
        np.testing.assert_array_equal(np.frombuffer(data[18 : 18 + 41 * 29 * 3], np.uint8).reshape(29, 41, 3),
                                      array[..., ::-1])
    back = qlx.read(out)
    np.testing.assert_array_equal(back.pixels, array)
    if palette is not None:
        np.testing.assert_array_equal(back.palette, palette)
    buffer = io.BytesIO()
    qlx.write(buffer, array, palette=palette, rle=rle, bottom_up=bottom_up, old_format=old_format)
    assert buffer.getvalue() == data


@pytest.mark.parametrize("base,depth", [(2, 15), (3, 5), (1, 4)])
def test_written_with_the_fields_of_a_read_picture_keeps_its_depth(tmp_path, base, depth):
    image = fx.Image(image_type=base, pixel_depth=depth, width=4, height=2, descriptor=0x20)
    image.image_data = bytes(range(16)) if depth == 15 else bytes([1, 2, 3, 4, 5, 6, 7, 0])
    if base == 1:
        image.color_map_type, image.color_map_length, image.color_map_entry_size = 1, 16, 24
        image.color_map = bytes(range(48))
    picture = qlx.read(fx.build(image))
    out = tmp_path / "d.qlx"
    qlx.write(out, picture.pixels, palette=picture.palette, fields=picture.info)
    assert stored_header(out.read_bytes())[1] == depth
    np.testing.assert_array_equal(qlx.read(out).pixels, picture.pixels)


def test_pil_reads_qlx2pngs_png_as_qlx_reads_the_picture(tmp_path):
    Image = require_module("PIL.Image").Image
    from PIL import Image
    for (base, depth), rle in itertools.product(KINDS, (False, True)):
        case = fx.make_case(base, depth, 45, 31, rle=rle, corner=1, trailer=True)
        src, png = tmp_path / "p.qlx", tmp_path / "p.png"
        src.write_bytes(case.data)
        result = run_program(["qlx2png", "-o", str(png), str(src)])
        assert result.returncode == 0, result.stderr
        with Image.open(png) as im:
            if im.mode == "P" or "transparency" in im.info:
                got, mode = np.asarray(im.convert("RGBA")), "RGBA"
            else:
                got, mode = np.asarray(im), im.mode
        assert mode in ("L", "RGB", "RGBA"), mode
        np.testing.assert_array_equal(qlx.read(src, mode=mode).pixels, got, err_msg=f"{base} {depth} {rle}")


def hostile_files():
    good = fx.make_case(2, 24, 20, 10, rle=True, trailer=True).data
    yield "empty", b""
    yield "header only", good[:18]
    for cut in (25, 100, 400):
        yield f"cut at {cut}", good[:cut]
    yield "no picture type", bytes([0, 0, 0]) + good[3:]
    yield "16-bit indices", fx.build(fx.Image(image_type=1, pixel_depth=16, width=4, height=4, color_map_type=1,
                                              color_map_length=2, color_map_entry_size=24, color_map=bytes(6),
                                              image_data=bytes(32)))
    yield "packets cut short", fx.build(fx.Image(image_type=10, pixel_depth=24, width=4, height=2,
                                                 image_data=bytes([0x83, 1, 2, 3, 0x03, 1])))
    yield "garbage", os.urandom(64)


@pytest.mark.parametrize("name,data", list(hostile_files()), ids=[n for n, _ in hostile_files()])
def test_hostile_files_raise_qlx_error(tmp_path, name, data):
    with pytest.raises(qlx.QlxError) as caught:
        qlx.read(data)
    assert caught.value.code < 0 and str(caught.value)
    assert isinstance(caught.value, ValueError)
    with pytest.raises(qlx.QlxError):
        with qlx.open(data) as f:
            for _ in f.rows(1):
                pass


def test_failed_opens_give_back_their_files(tmp_path):
    # a folder and files that are no pictures, by name, many times over: no
    # descriptor (or reader) may stay behind
    (tmp_path / "not.qlx").write_bytes(b"\x89PNG\r\n\x1a\n" + bytes(40))
    (tmp_path / "cut.qlx").write_bytes(fx.make_case(2, 24, 20, 10, rle=True, trailer=True).data[:25])
    before = len(os.listdir("/proc/self/fd"))
    for _ in range(50):
        for name, error in ((tmp_path, OSError), (tmp_path / "not.qlx", qlx.QlxError), (tmp_path / "cut.qlx", qlx.QlxError)):
            with pytest.raises(error):
                qlx.read(name)
            with pytest.raises(error):
                qlx.open(name)
    assert len(os.listdir("/proc/self/fd")) == before


def test_failed_write_leaves_the_target_as_it_was(tmp_path):
    target = tmp_path / "kept.qlx"
    target.write_bytes(b"old")
    with pytest.raises(TypeError):
        qlx.write(target, np.zeros((4, 4), np.float32))
    with pytest.raises(ValueError):
        qlx.write(target, np.zeros((4, 4, 3), np.uint8), palette=np.zeros((2, 4), np.uint8))
    with pytest.raises(qlx.QlxError):
        qlx.write(target, np.zeros((4, 4), np.uint8), palette=np.zeros((2, 4), np.uint8),
                  fields={"extension_area": {"alpha_attributes": 999}})
    assert target.read_bytes() == b"old"
    assert os.listdir(tmp_path) == ["kept.qlx"]
    with pytest.raises(OSError):
        qlx.write(tmp_path / "no folder" / "x.qlx", np.zeros((4, 4), np.uint8))
    with pytest.raises(OSError):
        qlx.read(tmp_path / "missing.qlx")
    with pytest.raises(ValueError):
        qlx.read(fx.make_case(3, 8, 4, 4).data, mode="CMYK")
