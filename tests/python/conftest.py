"""Shared pieces of the Python package's tests: the programs' folder, the
peers a test needs (failing, not skipping, when REQUIRE_PEERS=1), a
program runner, and the fixture builder on the import path."""

from __future__ import annotations

import os
import subprocess
import sys
from typing import List

import pytest

sys.path.insert(0, os.path.dirname(__file__))

BIN_DIR = os.environ.get("QLX_BIN_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))


def require_module(name: str):
    """The module, or a skip (a failure when REQUIRE_PEERS=1) when it is missing."""
    try:
        return __import__(name)
    except ImportError:
        if os.environ.get("REQUIRE_PEERS") == "1":
            pytest.fail(f"required peer missing: {name}")
        pytest.skip(f"peer missing: {name}")


def program(name: str) -> str:
    return os.path.join(BIN_DIR, name)


def run_program(args: List[str], **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run([program(args[0])] + args[1:], capture_output=True, **kwargs)
