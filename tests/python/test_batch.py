"""qlx.batch on a local Dask cluster on the loopback address: every good
picture converted to the bytes the programs write, bad ones reported in the
manifest, a worker killed mid-run, reruns that skip what is done, and the
command line."""

from __future__ import annotations

import io
import json
import os
import shutil
import signal
import subprocess
import sys

import pytest

from conftest import program, require_module, run_program
import qlx_fixture as fx

distributed = require_module("distributed")
from qlx import batch  # noqa: E402

KINDS = [(1, 8), (3, 8), (2, 15), (2, 16), (2, 24), (2, 32)]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_archive(root, count, bad=()):
    """count pictures in nested folders; the names in bad get hostile bytes.  Returns the relative names."""
    names = []
    for i in range(count):
        folder = ["", "a", os.path.join("a", "b"), "c"][i % 4]
        name = os.path.join(folder, f"p{i:03d}.qlx")
        base, depth = KINDS[i % len(KINDS)]
        case = fx.make_case(base, depth, 40 + i % 7, 30 + i % 5, rle=i % 3 == 0, corner=i % 4, trailer=i % 2 == 0,
                            seed=i)
        write(os.path.join(root, name), case.data)
        names.append(name)
    hostile = {
        "cut short": lambda d: d[:100],
        "not a picture": lambda d: bytes([0, 0, 0]) + d[3:],
        "garbage": lambda d: b"\x01" * 7,
    }
    for name, (_, spoil) in zip(bad, hostile.items()):
        path = os.path.join(root, name)
        with open(path, "rb") as f:
            data = f.read()
        write(path, spoil(data))
    return names


def reference_outputs(src, names, tool, ext, tmp):
    """What the program writes for each input: {relative output: bytes or None}."""
    out = {}
    for name in names:
        target = os.path.join(tmp, "ref.out")
        if os.path.exists(target):
            os.unlink(target)
        run_program([tool, "-o", target, os.path.join(src, name)])
        rel = os.path.splitext(name)[0] + ext
        out[rel] = open(target, "rb").read() if os.path.exists(target) else None
    return out


def program_message(tool, path, tmp):
    """What the program prints for a file it fails on, as the batch records it: each line without "TOOL: "."""
    done = run_program([tool, "-o", os.path.join(tmp, "ref.out"), path])
    assert done.returncode == 1
    lines = done.stderr.decode("utf-8", "surrogateescape").splitlines()
    assert lines and all(line.startswith(tool + ": ") for line in lines)
    return "\n".join(line[len(tool) + 2:] for line in lines)


def manifest(out_dir):
    records = {}
    with open(os.path.join(out_dir, batch.MANIFEST_NAME)) as f:
        for line in f:
            r = json.loads(line)
            records[r["output"]] = r
    return records


def leftovers(out_dir):
    return [os.path.join(d, n) for d, _, files in os.walk(out_dir) for n in files if n.startswith(".")]


@pytest.fixture(scope="module")
def cluster():
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address="127.0.0.1:0") as c, distributed.Client(c) as client:
        yield client


def test_archive_with_bad_files_and_a_killed_worker(tmp_path, cluster):
    src, out = str(tmp_path / "src"), str(tmp_path / "out")
    bad = [os.path.join("c", "p007.qlx"), os.path.join("a", "p041.qlx"), os.path.join("c", "p123.qlx")]
    names = make_archive(src, 200, bad)
    expected = reference_outputs(src, names, "qlx2png", ".png", str(tmp_path))
    assert sum(v is None for v in expected.values()) == 3

    pids = cluster.run(os.getpid)
    seen, killed = [], []

    def kill_once(result):   # a worker with files in hand, killed after 30 results
        seen.append(result)
        if len(seen) == 30:
            busy = [w for w, keys in cluster.processing().items() if keys]
            assert busy
            os.kill(pids[busy[0]], signal.SIGKILL)
            killed.append(busy[0])

    result = batch.run([src], "png", out, client=cluster, on_file=kill_once)
    assert killed
    assert result.converted == 197
    assert sorted(f.output for f in result.failed) == sorted(os.path.splitext(b)[0] + ".png" for b in bad)
    records = manifest(out)
    assert len(records) == 200
    for rel, data in expected.items():
        path = os.path.join(out, rel)
        if data is None:
            assert not os.path.exists(path)
            assert records[rel]["status"] == "failed"
            assert records[rel]["message"] == program_message("qlx2png", records[rel]["input"], str(tmp_path))
        else:
            assert open(path, "rb").read() == data, rel
            assert records[rel]["status"] == "converted"
    assert not leftovers(out)

    again = batch.run([src], "png", out, client=cluster)
    assert again.converted == 0
    assert again.already_done == 197
    assert sorted(f.status for f in again.failed) == ["failed-earlier"] * 3


def test_stopped_run_is_finished_by_the_next(tmp_path, cluster):
    src, out = str(tmp_path / "src"), str(tmp_path / "out")
    names = make_archive(src, 24)
    assert batch.run([src], "pam", out, client=cluster).converted == 24
    expected = reference_outputs(src, names, "qlxtopam", ".pam", str(tmp_path))
    # A run stopped halfway: its manifest cut in the middle of a line, one
    # output it had recorded gone, and a temporary file left behind.
    path = os.path.join(out, batch.MANIFEST_NAME)
    text = open(path).read()
    open(path, "w").write(text[: len(text) // 2])
    kept = batch._read_manifest(path)
    gone = next(iter(kept))
    os.unlink(os.path.join(out, gone))
    stale = os.path.join(out, "a", ".p001.pam.Ab12Cd")
    open(stale, "w").write("half")
    result = batch.run([src], "pam", out, client=cluster)
    assert result.converted == 24 - len(kept) + 1
    assert result.already_done == len(kept) - 1
    for rel, data in expected.items():
        assert open(os.path.join(out, rel), "rb").read() == data, rel
    assert not os.path.exists(stale)


def mask_date(qlx_bytes):
    """The file with its extension area's date (pamtoqlx's conversion time) zeroed."""
    data = bytearray(qlx_bytes)
    ext = int.from_bytes(data[-26:-22], "little")
    if ext:
        data[ext + 2 + 41 + 324 : ext + 2 + 41 + 324 + 12] = bytes(12)
    return bytes(data)


def test_png_and_netpbm_to_qlx_as_the_programs(tmp_path, cluster):
    src, out = str(tmp_path / "src"), str(tmp_path / "out")
    names = make_archive(str(tmp_path / "qlx"), 12)
    pngs = []
    for name in names:   # PNG inputs from qlx2png, netpbm inputs from qlxtopam
        target = os.path.join(src, "png", os.path.splitext(name)[0] + ".png")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        run_program(["qlx2png", "-o", target, str(tmp_path / "qlx" / name)])
        pngs.append(os.path.relpath(target, src))
        target = os.path.join(src, "pam", os.path.splitext(name)[0] + ".pam")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        run_program(["qlxtopam", "-o", target, str(tmp_path / "qlx" / name)])
    # failures worded as the program that reads the file words them: by its
    # bytes, else by its name
    refused = {"broken.ppm": (b"P6\n4 4\n255\nshort", "pamtoqlx"), "text.png": (b"hello", "png2qlx"),
               "p6.png": (b"P6\n4 4\n255\nshort", "pamtoqlx"), "fake.pgm": (b"\x89PNG\r\n\x1a\nshort", "png2qlx")}
    for n, (data, _) in refused.items():
        write(os.path.join(src, "pam", n), data)
    result = batch.run([src], "qlx", out, client=cluster)
    assert result.converted == 24
    assert sorted(os.path.basename(f.input) for f in result.failed) == sorted(refused)
    for f in result.failed:
        data, tool = refused[os.path.basename(f.input)]
        assert f.message == program_message(tool, os.path.abspath(f.input), str(tmp_path)), f.input
    for d, _, files in os.walk(os.path.join(src)):
        for n in files:
            if n in refused:
                continue
            rel = os.path.relpath(os.path.join(d, n), src)
            tool = "png2qlx" if n.endswith(".png") else "pamtoqlx"
            ref = str(tmp_path / "ref.qlx")
            run_program([tool, "-o", ref, os.path.join(d, n)])
            got = open(os.path.join(out, os.path.splitext(rel)[0] + ".qlx"), "rb").read()
            want = open(ref, "rb").read()
            if tool == "pamtoqlx":
                got, want = mask_date(got), mask_date(want)
            assert got == want, rel


def test_command_line(tmp_path):
    src, out = str(tmp_path / "src"), str(tmp_path / "out")
    make_archive(src, 6, bad=[os.path.join("a", "b", "p002.qlx")])
    env = dict(os.environ)
    command = [sys.executable, "-m", "qlx.batch", src, "--to", "png", "--out", out, "--workers", "2"]
    first = subprocess.run(command, capture_output=True, text=True, env=env, timeout=120)
    assert first.returncode == 1, first.stderr
    assert "p002.qlx" in first.stderr
    assert "5 converted" in first.stdout and "1 failed" in first.stdout
    assert "\r" not in first.stderr   # no progress line off a terminal
    second = subprocess.run(command, capture_output=True, text=True, env=env, timeout=120)
    assert second.returncode == 1
    assert "0 converted, 5 already done, 1 failed (1 in an earlier run)" in second.stdout
    os.unlink(os.path.join(src, "a", "b", "p002.qlx"))
    third = subprocess.run(command, capture_output=True, text=True, env=env, timeout=120)
    assert third.returncode == 0, third.stderr
    for bad_line in (["--to", "gif"], ["--to", "png", "--workers", "0"],
                     ["--to", "png", "--workers", "2", "--scheduler", "tcp://127.0.0.1:1"]):
        wrong = subprocess.run([sys.executable, "-m", "qlx.batch", src, "--out", out] + bad_line,
                               capture_output=True, text=True, env=env, timeout=60)
        assert wrong.returncode == 1 and "usage" in wrong.stderr, bad_line


def test_existing_scheduler_and_progress_line(tmp_path, cluster):
    src, out = str(tmp_path / "src"), str(tmp_path / "out")
    make_archive(src, 8)
    command = [sys.executable, "-m", "qlx.batch", src, "--to", "pam", "--out", out,
               "--scheduler", cluster.scheduler.address]
    done = subprocess.run(command, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "8 converted" in done.stdout
    shown = io.StringIO()
    result = batch.run([src], "png", str(tmp_path / "png"), client=cluster, progress=True, messages=shown)
    assert result.converted == 8
    line = shown.getvalue()
    assert "\r[" in line and "8/8 files, 0 failed" in line and "files/s" in line


def test_a_file_that_kills_its_workers_fails_alone(tmp_path):
    import dask
    from poison_plugin import PoisonFile

    src, out = str(tmp_path / "src"), str(tmp_path / "out")
    make_archive(src, 40)   # tasks of three files
    with dask.config.set({"distributed.scheduler.allowed-failures": 1}), distributed.LocalCluster(
            n_workers=2, threads_per_worker=1, host="127.0.0.1", dashboard_address="127.0.0.1:0") as c, \
            distributed.Client(c) as client:
        client.register_worker_plugin(PoisonFile("p005.qlx"))
        result = batch.run([src], "png", out, client=client)
    assert result.converted == 39
    assert [os.path.basename(f.input) for f in result.failed] == ["p005.qlx"]
    assert "KilledWorker" in result.failed[0].message
