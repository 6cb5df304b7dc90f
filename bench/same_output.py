#!/usr/bin/python3
"""Check that two builds write the same bytes and pixels, at every level and thread count.

    bench/same_output.py OLD_BUILD NEW_BUILD [IMAGE.ppm...] [--jobs N]

OLD_BUILD and NEW_BUILD are build directories, each with app/zantro and libzantro.so.0. The
images are the given ones, or by default the benchmark corpus (bench/compare/make_corpus.sh's
directory), the repository's samples and a set of made shapes (one pixel, one row, one column,
odd sizes, few colours, rows longer than a frame's block and than a band, a tall narrow image).
For each image and level 0, 1 and 2, with each build:

- the command (one thread): `zantro c` and `zantro d`, the SHA-256 of the .zan and of the BMP;
- the C API through bench/same_output_driver.c, at threads 1, 2, 3, 4 and 8: the SHA-256 of
  zantro_encode_ex's file, and of the pixels of zantro_decode_ex and of zantro_decode_rows.

Every .zan must equal the old command's, every BMP the old command's BMP, and all decoded
pixels the image's own. Prints a summary; exit status 1 when anything differs.
"""

import argparse
import concurrent.futures
import glob
import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile

LEVELS = (0, 1, 2)
THREADS = (1, 2, 3, 4, 8)
HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)


def sha(data):
    return hashlib.sha256(data).hexdigest()


def run(argv, env=None):
    """Standard output's SHA-256, or the exit status when the program failed."""
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    return sha(done.stdout) if done.returncode == 0 else f"exit {done.returncode}"


def file_sha(path):
    with open(path, "rb") as f:
        return sha(f.read())


def ppm_pixels(path):
    """The pixel bytes of a P6 image with a maxval of 255."""
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 2
    while len(fields) < 3:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        start = at
        while data[at:at + 1].isdigit():
            at += 1
        fields.append(int(data[start:at]))
    width, height, _ = fields
    return data[at + 1:at + 1 + 3 * width * height]


def write_ppm(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            rows += bytes(pixel(x, y))
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(rows))


def made_shapes(directory):
    """Small images of the shapes the pipelines treat apart; those of 32,768 pixels or more run
    on threads too."""
    noise = random.Random(21)
    palette = [(noise.randrange(256), noise.randrange(256), noise.randrange(256)) for _ in range(12)]
    shapes = {
        "one_pixel": (1, 1, lambda x, y: (200, 10, 99)),
        "one_row": (9, 1, lambda x, y: (x * 20, 255 - x, x * x)),
        "one_column": (1, 9, lambda x, y: (y * 9, y, 255 - y)),
        "odd_size": (7, 5, lambda x, y: (noise.randrange(256), noise.randrange(256), 3 * x + y)),
        "noise": (257, 129, lambda x, y: (noise.randrange(256), noise.randrange(256), noise.randrange(256))),
        "few_colours": (181, 181, lambda x, y: palette[(x // 7 + y // 5) % len(palette)]),
        "gradient": (300, 200, lambda x, y: ((x + y) % 256, (2 * x) % 256, (3 * y) % 256)),
        # Rows longer than a 65,536-value block and than a 256 KiB band of rows.
        "wide_rows": (90001, 3, lambda x, y: ((x * 7 + y) % 256, noise.randrange(64), (x >> 4) % 256)),
        # More rows than a decoding thread's ring holds, an odd number of them.
        "tall": (5, 9001, lambda x, y: ((y + x) % 256, (y * 3) % 256, noise.randrange(256))),
    }
    paths = []
    for name, (width, height, pixel) in shapes.items():
        path = os.path.join(directory, name + ".ppm")
        write_ppm(path, width, height, pixel)
        paths.append(path)
    return paths


def default_images(scratch):
    corpus = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "zantro-corpus")
    images = sorted(glob.glob(os.path.join(corpus, "*.ppm")))
    if not images:
        sys.exit(f"same_output: no corpus in {corpus} (run bench/compare/make_corpus.sh)")
    return images + sorted(glob.glob(os.path.join(REPO, "samples", "*.ppm"))) + made_shapes(scratch)


def build_driver(build, scratch, name):
    library = os.path.join(build, "libzantro.so.0")
    if not os.path.exists(library) or not os.path.exists(os.path.join(build, "app", "zantro")):
        sys.exit(f"same_output: {build} has no app/zantro and libzantro.so.0")
    driver = os.path.join(scratch, name)
    # The generated version header lives in the build.
    subprocess.run(["cc", "-O2", "-std=c11", "-I", os.path.join(REPO, "include"), "-I", os.path.join(build, "include"),
                    os.path.join(HERE, "same_output_driver.c"), library, "-o", driver,
                    "-Wl,-rpath," + os.path.abspath(build)], check=True)
    return driver


def outputs(build, driver, image, level, work):
    """Every hash of one build for one image at one level."""
    zantro = os.path.join(build, "app", "zantro")
    base = os.path.join(work, f"{os.path.basename(image)}.{level}")
    got = {}
    done = subprocess.run([zantro, "c", image, base + ".zan", str(level)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    got["command zan"] = file_sha(base + ".zan") if done.returncode == 0 else f"exit {done.returncode}"
    if done.returncode == 0:
        done = subprocess.run([zantro, "d", base + ".zan", base + ".bmp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        got["command bmp"] = file_sha(base + ".bmp") if done.returncode == 0 else f"exit {done.returncode}"
    for threads in THREADS:
        got[f"api zan t{threads}"] = run([driver, "encode", image, str(level), str(threads)])
        if done.returncode == 0:
            got[f"api pixels t{threads}"] = run([driver, "decode", base + ".zan", str(threads)])
            got[f"api rows t{threads}"] = run([driver, "rows", base + ".zan", str(threads)])
    for suffix in (".zan", ".bmp"):
        if os.path.exists(base + suffix):
            os.remove(base + suffix)
    return got


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("images", nargs="*")
    parser.add_argument("--jobs", type=int, default=6)
    args = parser.parse_args()
    scratch_root = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    scratch = tempfile.mkdtemp(prefix="zantro-same.", dir=scratch_root)
    try:
        builds = {"old": os.path.abspath(args.old), "new": os.path.abspath(args.new)}
        drivers = {name: build_driver(build, scratch, "driver-" + name) for name, build in builds.items()}
        images = args.images or default_images(scratch)
        jobs = {}
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            for image in images:
                for level in LEVELS:
                    for name, build in builds.items():
                        work = os.path.join(scratch, f"{name}")
                        os.makedirs(work, exist_ok=True)
                        jobs[(image, level, name)] = pool.submit(outputs, build, drivers[name], image, level, work)
        differences = []
        compared = {"zan": 0, "bmp": 0, "pixels": 0}
        for image in images:
            pixels = sha(ppm_pixels(image))
            for level in LEVELS:
                old = jobs[(image, level, "old")].result()
                new = jobs[(image, level, "new")].result()
                where = f"{os.path.basename(image)} level {level}"
                for key in sorted(set(old) | set(new)):
                    if old.get(key) != new.get(key):
                        differences.append(f"{where}: {key}: old {old.get(key)}, new {new.get(key)}")
                for got in (old, new):
                    for key, value in got.items():
                        kind = {"rows": "pixels"}.get(key.split()[1], key.split()[1])
                        compared[kind] += 1
                        if kind == "zan" and value != old["command zan"]:
                            differences.append(f"{where}: {key} differs from the old command's file")
                        if kind == "bmp" and value != old["command bmp"]:
                            differences.append(f"{where}: {key} differs from the old command's BMP")
                        if kind == "pixels" and value != pixels and not key.startswith("command"):
                            differences.append(f"{where}: {key} differs from the image's pixels")
        print(f"same_output: {len(images)} images x {len(LEVELS)} levels, threads {', '.join(map(str, THREADS))}, "
              f"two builds: {compared['zan']} .zan files, {compared['bmp']} BMPs and {compared['pixels']} decoded "
              f"pixel buffers hashed")
        if differences:
            print(f"same_output: {len(differences)} differences:")
            for line in differences:
                print("  " + line)
            return 1
        print("same_output: all equal (every .zan the old command's, every BMP the old command's, "
              "every decoding the image's pixels)")
        return 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
