#!/usr/bin/env bash
# The package as Python users install it: a virtual environment that sees
# the system's numpy and Dask, `pip install --no-build-isolation ./python`,
# then a picture written, read back and converted by qlx.batch from that
# environment (not from the build tree).
set -euo pipefail
cd "$(dirname "$0")/../.."
python=${PYTHON:-/usr/bin/python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --quiet --no-build-isolation ./python
cd "$work"
# A script file with a main guard: the local cluster's worker processes
# start by importing it again.
cat >check.py <<'PY'
import os, sys
import numpy as np
import qlx, qlx.batch


def main():
    assert os.path.dirname(qlx.__file__).startswith(sys.prefix), qlx.__file__
    pixels = np.arange(64 * 48 * 3, dtype=np.uint8).reshape(48, 64, 3)
    os.makedirs("in")
    qlx.write("in/p.qlx", pixels, rle=True)
    assert (qlx.read("in/p.qlx").pixels == pixels).all()
    result = qlx.batch.run(["in"], "png", "out", workers=1)
    assert result.converted == 1 and result.ok, result
    print("pip install: qlx", qlx.__version__, "from", os.path.dirname(qlx.__file__))


if __name__ == "__main__":
    main()
PY
"$work/venv/bin/python" check.py
