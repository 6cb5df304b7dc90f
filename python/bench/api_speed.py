"""zantro.encode and zantro.decode against the C API in the same process, on one photograph.

The C API is called through ctypes on the build's libzantro.so, which holds the same objects
as the static library in the extension; a ctypes call costs about a microsecond. Each
repeat times every variant once, in rotating order; the table gives medians.

    /usr/bin/python3 python/bench/api_speed.py BUILD_DIR [IMAGE] [--repeats N]

IMAGE defaults to mate-backgrounds' Storm.jpg (1920 x 1280, 2.46 megapixels).
"""

import argparse
import ctypes
import pathlib
import statistics
import sys
import time

import numpy
from PIL import Image

DEFAULT_IMAGE = "/usr/share/backgrounds/mate/nature/Storm.jpg"


def load_library(build):
    library = ctypes.CDLL(str(next(pathlib.Path(build).glob("libzantro.so.*"))))
    pointer = ctypes.POINTER
    library.zantro_encode_ex.argtypes = [
        ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int32, ctypes.c_int32, ctypes.c_int,
        ctypes.c_void_p, pointer(ctypes.c_void_p), pointer(ctypes.c_size_t), ctypes.c_void_p]
    library.zantro_decode_ex.argtypes = [
        ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p,
        ctypes.c_void_p]
    library.zantro_free.argtypes = [ctypes.c_void_p]
    return library


def variants(library, zantro, pixels, level):
    """name -> (setup, timed call): setup runs untimed before each call."""
    height, width, _ = pixels.shape
    data = zantro.encode(pixels, level)
    warm = numpy.empty_like(pixels)
    fresh = {}

    def c_encode():
        out, size = ctypes.c_void_p(), ctypes.c_size_t()
        status = library.zantro_encode_ex(pixels.ctypes.data, width * 3, width, height, level,
                                          None, ctypes.byref(out), ctypes.byref(size), None)
        assert status == 0
        library.zantro_free(out)

    def c_decode(buffer):
        status = library.zantro_decode_ex(data, len(data), buffer.ctypes.data, width * 3, None,
                                          None)
        assert status == 0

    def new_buffer():
        fresh["buffer"] = numpy.empty_like(pixels)  # untouched pages, as a new array has

    nothing = lambda: None  # noqa: E731
    return {
        "encode, C API": (nothing, c_encode),
        "encode, zantro.encode": (nothing, lambda: zantro.encode(pixels, level)),
        "decode to a new buffer, C API": (new_buffer, lambda: c_decode(fresh["buffer"])),
        "decode to a new array, zantro.decode": (nothing, lambda: zantro.decode(data)),
        "decode to a reused buffer, C API": (nothing, lambda: c_decode(warm)),
        "decode to a reused array, zantro.decode(out=)": (
            nothing, lambda: zantro.decode(data, out=warm)),
    }


def measure(cases, repeats):
    names = list(cases)
    times = {name: [] for name in names}
    for repeat in range(repeats + 1):
        order = names[repeat % len(names):] + names[: repeat % len(names)]
        for name in order:
            setup, call = cases[name]
            setup()
            started = time.perf_counter()
            call()
            elapsed = time.perf_counter() - started
            if repeat > 0:  # the first round warms caches and the allocator
                times[name].append(elapsed)
    return {name: statistics.median(values) for name, values in times.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("image", nargs="?", default=DEFAULT_IMAGE)
    parser.add_argument("--repeats", type=int, default=15)
    arguments = parser.parse_args()
    sys.path.insert(0, str(pathlib.Path(arguments.build) / "python"))
    import zantro

    library = load_library(arguments.build)
    with Image.open(arguments.image) as image:
        pixels = numpy.asarray(image.convert("RGB"))
    height, width, _ = pixels.shape
    megabytes = pixels.nbytes / 1e6
    print(f"{pathlib.Path(arguments.image).name}: {width} x {height}, "
          f"{width * height / 1e6:.2f} megapixels; medians of {arguments.repeats}\n")
    print("| level | call | ms | MB/s | against the C API |")
    print("|---:|---|---:|---:|---:|")
    for level in (0, 1, 2):
        medians = measure(variants(library, zantro, pixels, level), arguments.repeats)
        names = list(medians)
        for index, name in enumerate(names):
            reference = medians[names[index - index % 2]]
            against = "" if index % 2 == 0 else f"{medians[name] / reference - 1:+.1%}"
            print(f"| {level} | {name} | {medians[name] * 1e3:.1f} | "
                  f"{megabytes / medians[name]:.1f} | {against} |")


if __name__ == "__main__":
    main()
