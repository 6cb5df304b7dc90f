"""Builds the zantro package: the extension with the project's own CMake build (the
repository is this folder's parent), the pure-Python package as it is."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
REPOSITORY = HERE.parent


def project_version():
    text = (REPOSITORY / "CMakeLists.txt").read_text()
    return re.search(r"project\(zantro VERSION ([0-9.]+)", text).group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """Configures the repository for this interpreter, builds the module target alone and
    copies the module where setuptools expects it."""

    def build_extension(self, extension):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(REPOSITORY), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DZANTRO_BUILD_TESTS=OFF",
            "-DZANTRO_BUILD_BENCH=OFF",
            "-DZANTRO_BUILD_PYTHON=ON",
            f"-DPython3_EXECUTABLE={sys.executable}",
        ]
        subprocess.run(configure, check=True)
        jobs = str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "--target", "zantro_python", "-j", jobs],
                       check=True)
        suffix = sysconfig.get_config_var("EXT_SUFFIX")
        built = build / "python" / "zantro" / ("_zantro" + suffix)
        target = pathlib.Path(self.get_ext_fullpath(extension.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


if not (REPOSITORY / "CMakeLists.txt").is_file():
    sys.exit("setup.py: build from the Zantro repository (pip install ./python), not a copy")

setup(
    version=project_version(),
    ext_modules=[CMakeExtension("zantro._zantro")],
    cmdclass={"build_ext": CMakeBuild},
)
