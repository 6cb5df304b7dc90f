"""A 72-megapixel framed encode through zantro.encode and through the C API in the same
process, on 1 and 8 threads: what the binding adds to a large image, and how each scales.

The image is the corpus's 17.9-megapixel picture tiled 2 x 2 (11280 x 6344, 71.6
megapixels); the C API is called through ctypes on the build's libzantro.so, as in
api_speed.py. Each repeat times every variant once, in rotating order; the table gives
medians.

    /usr/bin/python3 python/bench/large_encode.py BUILD_DIR [IMAGE] [--repeats N]
"""

import argparse
import ctypes
import pathlib
import statistics
import sys
import time

import numpy
from PIL import Image

DEFAULT_IMAGE = pathlib.Path.home() / ".cache/zantro-corpus/elephants.ppm"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("image", nargs="?", default=str(DEFAULT_IMAGE))
    parser.add_argument("--repeats", type=int, default=5)
    arguments = parser.parse_args()
    sys.path.insert(0, str(pathlib.Path(arguments.build) / "python"))
    import zantro

    library = ctypes.CDLL(str(next(pathlib.Path(arguments.build).glob("libzantro.so.*"))))
    pointer = ctypes.POINTER
    library.zantro_encode_ex.argtypes = [
        ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int32, ctypes.c_int32, ctypes.c_int,
        ctypes.c_void_p, pointer(ctypes.c_void_p), pointer(ctypes.c_size_t), ctypes.c_void_p]
    library.zantro_free.argtypes = [ctypes.c_void_p]
    library.zantro_options_init.argtypes = [ctypes.c_void_p]

    tile = numpy.asarray(Image.open(arguments.image).convert("RGB"))
    pixels = numpy.ascontiguousarray(numpy.tile(tile, (2, 2, 1)))
    height, width, _ = pixels.shape
    options = {}
    for threads in (1, 8):
        block = ctypes.create_string_buffer(256)  # room for any zantro_options
        library.zantro_options_init(block)
        # size, max_pixels, threads, form: the struct's leading fields.
        ctypes.c_int32.from_buffer(block, 16).value = threads
        ctypes.c_int32.from_buffer(block, 20).value = 1
        options[threads] = block

    def c_encode(threads):
        out, size = ctypes.c_void_p(), ctypes.c_size_t()
        status = library.zantro_encode_ex(pixels.ctypes.data, width * 3, width, height, 0,
                                          ctypes.addressof(options[threads]), ctypes.byref(out),
                                          ctypes.byref(size), None)
        assert status == 0
        library.zantro_free(out)

    def py_encode(threads):
        zantro.encode(pixels, 0, threads=threads, framed=True)

    variants = {(kind, threads): (call, threads) for threads in (1, 8)
                for kind, call in (("C API", c_encode), ("zantro.encode", py_encode))}
    times = {name: [] for name in variants}
    names = list(variants)
    for repeat in range(arguments.repeats + 1):
        for name in names[repeat % len(names):] + names[:repeat % len(names)]:
            call, threads = variants[name]
            started = time.perf_counter()
            call(threads)
            if repeat:  # the first round warms up
                times[name].append(time.perf_counter() - started)
    megabytes = pixels.nbytes / 1e6
    print(f"{width} x {height}, {pixels.nbytes / 3e6:.1f} megapixels, framed, level 0, "
          f"medians of {arguments.repeats}")
    print("| call | threads | s | MB/s | 8 threads against 1 |")
    print("|---|---:|---:|---:|---:|")
    for kind in ("C API", "zantro.encode"):
        one = statistics.median(times[(kind, 1)])
        for threads in (1, 8):
            median = statistics.median(times[(kind, threads)])
            scaling = f"{one / median:.2f}x" if threads == 8 else ""
            print(f"| {kind} | {threads} | {median:.3f} | {megabytes / median:.1f} | {scaling} |")


if __name__ == "__main__":
    main()
