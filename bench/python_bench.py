"""The Python package's benchmarks (bench/python_bench.sh runs them).

read: qlx.read of a 4000 x 3000 24-bit picture into an RGB array against
qlx_decode_image from C on the same file (in-process medians, open and
decode together), and against PIL decoding the same pixels from the PNG
qlx2png makes.

batch: qlx.batch on a local cluster, 2000 pictures of 640 x 480 to PNG:
files a second with one worker and with one worker a core (cluster start
not counted), against `xargs -P CORES qlx2png` (whole processes).
"""

import os
import shutil
import statistics
import subprocess
import sys
import time

import numpy as np

import qlx
from qlx import batch

build, work, cores, files = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
bin_dir = os.path.join(build, "bin")
runs = 9


def photo(width, height, seed):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    rgb = np.stack([(x * 255 // width), (y * 255 // height), ((x + y) * 127 // (width + height))], -1).astype(np.uint8)
    rgb[:, width * 3 // 4 :] = rng.integers(0, 256, (height, width - width * 3 // 4, 3), dtype=np.uint8)
    rgb[height // 3 : height // 2, : width // 2] = (200, 180, 40)
    return rgb


def median_ms(fn):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def read_bench():
    from PIL import Image

    for rle in (False, True):
        path = os.path.join(work, f"big_{'rle' if rle else 'raw'}.qlx")
        qlx.write(path, photo(4000, 3000, 1), rle=rle)
        png = path[:-4] + ".png"
        subprocess.run([os.path.join(bin_dir, "qlx2png"), "-o", png, path], check=True)
        c_ms = float(subprocess.run([os.path.join(work, "qlx_decode_bench"), path, str(runs)], check=True,
                                    capture_output=True, text=True).stdout)
        py_ms = median_ms(lambda: qlx.read(path, mode="RGB"))

        def pil():
            with Image.open(png) as im:
                np.asarray(im.convert("RGB"))

        pil_ms = median_ms(pil)
        print(f"read {'rle' if rle else 'raw'} 4000x3000: C qlx_decode_image {c_ms:.1f} ms, qlx.read {py_ms:.1f} ms"
              f" ({py_ms / c_ms:.2f} x C), PIL from PNG {pil_ms:.1f} ms ({pil_ms / py_ms:.1f} x qlx.read)")


def batch_bench():
    import distributed

    src = os.path.join(work, "archive")
    os.makedirs(src, exist_ok=True)
    for i in range(files):
        qlx.write(os.path.join(src, f"p{i:04d}.qlx"), photo(640, 480, i), rle=i % 2 == 0)
    rates = {}
    for workers, count in ((1, min(files, 300)), (cores, files)):
        sub = src if count == files else os.path.join(work, "subset")
        if sub != src:
            os.makedirs(sub, exist_ok=True)
            for i in range(count):
                shutil.copy(os.path.join(src, f"p{i:04d}.qlx"), sub)
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, host="127.0.0.1",
                                      dashboard_address="127.0.0.1:0") as c, distributed.Client(c) as client:
            out = os.path.join(work, f"out{workers}")
            shutil.rmtree(out, ignore_errors=True)
            result = batch.run([sub], "png", out, client=client, progress=False)
            assert result.ok and result.converted == count
            rates[workers] = count / result.seconds
            print(f"batch {workers} worker(s), {count} files: {result.seconds:.2f} s, {rates[workers]:.1f} files/s")
    print(f"batch scaling: {rates[cores]:.1f} / ({cores} x {rates[1]:.1f}) = {rates[cores] / (cores * rates[1]):.2f}")
    names = sorted(n for n in os.listdir(src) if n.endswith(".qlx"))
    env = dict(os.environ, QLX_THREADS="1")
    start = time.perf_counter()
    subprocess.run(["xargs", "-P", str(cores), "-n", "20", os.path.join(bin_dir, "qlx2png")], input="\n".join(names),
                   text=True, cwd=src, env=env, check=True)
    seconds = time.perf_counter() - start
    print(f"xargs -P {cores} -n 20 qlx2png, {files} files: {seconds:.2f} s, {files / seconds:.1f} files/s")
    whole = time.perf_counter()
    subprocess.run([sys.executable, "-m", "qlx.batch", src, "--to", "png", "--out", os.path.join(work, "outcli"),
                    "--workers", str(cores)], check=True, capture_output=True)
    seconds = time.perf_counter() - whole
    print(f"python3 -m qlx.batch --workers {cores}, {files} files, whole process with cluster start:"
          f" {seconds:.2f} s, {files / seconds:.1f} files/s")


if __name__ == "__main__":
    which = sys.argv[5] if len(sys.argv) > 5 else "all"
    if which in ("all", "read"):
        read_bench()
    if which in ("all", "batch"):
        batch_bench()
