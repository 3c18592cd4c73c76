# SPDX-License-Identifier: Apache-2.0
"""Builds the findrect extension with the project's own CMake build.

The extension (python/CMakeLists.txt, pybind11's pybind11_add_module) links
the crop library and the image I/O library (decoders, EXIF orientation,
encoders) that the findrect tool links, with the same codec modules beside
it in findrect/codecs/, so a file decodes, and crops, the
same in Python as in the tool; CMake also brings their codecs' link flags
and the project's compile options (-ffp-contract=off). setup.py configures
a Release build under this folder's build/ and builds the one target, or,
with FINDRECT_CMAKE_BUILD set to a configured build folder of this checkout
(build/default, say), builds it there. Nothing is downloaded.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def project_version() -> str:
    """The project's one version number: the VERSION file that CMake reads too."""
    return (ROOT / "VERSION").read_text(encoding="utf-8").split()[0]


class CMakeExtension(Extension):
    def __init__(self, name: str, target: str) -> None:
        super().__init__(name, sources=[])
        self.target = target


class CMakeBuild(build_ext):
    """Builds each extension's CMake target and puts the module where setuptools expects it."""

    def run(self) -> None:
        for ext in self.extensions:
            self.build_cmake(ext)

    def build_cmake(self, ext: CMakeExtension) -> None:
        given = os.environ.get("FINDRECT_CMAKE_BUILD")
        if given:
            build = Path(given).resolve()
            if not (build / "CMakeCache.txt").exists():
                raise RuntimeError(f"FINDRECT_CMAKE_BUILD={given}: not a configured CMake build folder")
        else:
            build = Path(self.build_temp).resolve() / "cmake"
            if not (build / "CMakeCache.txt").exists():
                subprocess.run(
                    ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DFINDRECT_BUILD_TESTS=OFF", "-DFINDRECT_BUILD_JAVA=OFF", "-DFINDRECT_BUILD_BENCH=OFF",
                     "-DFINDRECT_BUILD_TOOLS=ON", "-DFINDRECT_BUILD_SHARED=OFF",
                     f"-DPython3_EXECUTABLE={sys.executable}"],
                    check=True)
        path_file = build / "python" / "module-path.txt"
        if not path_file.exists():
            # Configured before pybind11-dev or python3-dev was installed:
            # configure again, which looks for them once more.
            subprocess.run(["cmake", str(build)], check=True)
        if not path_file.exists():
            raise RuntimeError(f"{build}: the Python extension is not configured there; see the CMake output "
                               "(it needs python3-dev and pybind11-dev)")
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(6, os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", ext.target], check=True)
        module_text, python, *codecs = path_file.read_text(encoding="utf-8").splitlines()
        module = Path(module_text)
        ours = os.path.realpath(getattr(sys, "_base_executable", sys.executable))
        if os.path.realpath(python) != ours or not module.name.endswith(sysconfig.get_config_var("EXT_SUFFIX")):
            raise RuntimeError(f"{build} builds the extension for {python}, not for {ours}: "
                               f"configure it with -DPython3_EXECUTABLE={ours}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(module, target)
        # The codec modules (WebP, HEIF, TIFF, resizing), which the extension
        # opens from its own folder's codecs/ when a picture needs one.
        if codecs:
            (target.parent / "codecs").mkdir(exist_ok=True)
        for codec in codecs:
            shutil.copyfile(codec, target.parent / "codecs" / Path(codec).name)


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("findrect._findrect", "findrect_python")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
