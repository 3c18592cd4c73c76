# SPDX-License-Identifier: Apache-2.0
"""Builds the findrect extension against the project's own C++ libraries.

The crop library and the image I/O library (decoders, EXIF orientation,
encoders) are built by the project's CMake, from the checkout this folder
lives in, and linked statically into the extension: the package decodes a
file with the very code the findrect tool uses, and no second copy of any of
it is compiled here. Set FINDRECT_CMAKE_BUILD to an existing build folder
(for instance build/default) to reuse it; otherwise a Release build of the
two targets is made under this package's build folder. Nothing is fetched.
"""

from __future__ import annotations

import os
import re
import subprocess
import sys
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
LIBRARY_TARGETS = ("findrect", "findrect_imageio")


def project_version() -> str:
    """The project's one version number, as the top CMakeLists.txt sets it."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(\s*FindRect\s+VERSION\s+(\S+)", text)
    if not match:
        raise RuntimeError("no project(FindRect VERSION ...) in " + str(ROOT / "CMakeLists.txt"))
    version = match.group(1)
    if version.startswith("${"):
        # The version is read from the VERSION file beside CMakeLists.txt.
        version = (ROOT / "VERSION").read_text(encoding="utf-8").split()[0]
    return version


def find_archive(build: Path, target: str) -> Path:
    found = sorted(build.rglob("lib" + target + ".a"))
    if not found:
        raise RuntimeError(f"lib{target}.a not found under {build} after building it")
    return found[0]


class CMakeBuildExt(build_ext):
    """Builds the C++ libraries with CMake first, then links them into the extension."""

    def build_extensions(self) -> None:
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
                     "-DFINDRECT_BUILD_TESTS=OFF", "-DFINDRECT_BUILD_JAVA=OFF",
                     "-DFINDRECT_BUILD_BENCH=OFF", "-DFINDRECT_BUILD_TOOLS=ON"],
                    check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(6, os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", *LIBRARY_TARGETS], check=True)
        for ext in self.extensions:
            ext.include_dirs += [str(ROOT / "include"), str(build / "include")]
            # The image I/O archive first: it needs the crop library's symbols
            # no more than the codecs', which come last.
            ext.extra_objects += [str(find_archive(build, t)) for t in reversed(LIBRARY_TARGETS)]
            ext.libraries += ["jpeg", "png"]
        super().build_extensions()


setup(
    version=project_version(),
    ext_modules=[
        Pybind11Extension(
            "findrect._findrect",
            ["src/findrect/_findrect.cpp"],
            cxx_std=17,
            define_macros=[("FINDRECT_PY_VERSION", '"' + project_version() + '"')],
            extra_compile_args=["-ffp-contract=off", "-Wall", "-Wextra"],
        )
    ],
    cmdclass={"build_ext": CMakeBuildExt},
    zip_safe=False,
)
