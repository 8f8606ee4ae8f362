"""Builds the extension module qlx._qlx with the project's own CMake build
(the folder above this one) and puts it into the package."""

import glob
import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(HERE)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        if not os.path.exists(os.path.join(PROJECT, "CMakeLists.txt")):
            sys.exit("qlx: the extension is built from the project's source tree (python/ beside CMakeLists.txt)")
        build_dir = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        jobs = os.environ.get("JOBS", str(min(4, os.cpu_count() or 1)))
        subprocess.check_call(
            ["cmake", "-S", PROJECT, "-B", build_dir, "--log-level=WARNING", "-DCMAKE_BUILD_TYPE=Release",
             "-DQLX_TESTS=OFF", f"-DPython3_EXECUTABLE={sys.executable}"]
        )
        subprocess.check_call(["cmake", "--build", build_dir, "--target", "qlx_python", "-j", jobs])
        built = glob.glob(os.path.join(build_dir, "python", "qlx", "_qlx*.so"))
        if not built:
            sys.exit("qlx: the build made no extension module")
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built[0], target)


setup(ext_modules=[Extension("qlx._qlx", sources=[])], cmdclass={"build_ext": CMakeBuild})
