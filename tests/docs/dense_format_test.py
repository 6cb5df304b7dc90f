"""docs/format.md's dense strip, checked against the library: its worked example's bytes are
what the command writes for the example's pixels, and a decoder written from the page alone
(dense_reference_decoder) restores the example and the command's dense files of a crop of the
sample, of noise and of few colours (which takes the palette), strip by strip.

    dense_format_test.py ZANTRO FORMAT_MD SAMPLE_PPM
"""

import os
import random
import re
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dense_reference_decoder import decode  # noqa: E402

EXAMPLE = [(200, 100, 50), (202, 101, 49)]


def strips_of(data):
    """(width, rows, strip bytes) of each strip of a framed file, through its index."""
    header = data[18:38]
    width, height = struct.unpack_from("<II", header)
    strip_rows = struct.unpack_from("<I", header, 12)[0]
    index = struct.unpack_from("<Q", data, len(data) - 16)[0]
    count = struct.unpack_from("<I", data, index + 8)[0]
    for s in range(count):
        offset, length = struct.unpack_from("<QI", data, index + 12 + 12 * s)
        yield width, min(strip_rows, height - s * strip_rows), data[offset + 12:offset + 8 + length]


def dense_file(zantro, folder, width, height, samples, strip_rows):
    source = os.path.join(folder, "in.ppm")
    with open(source, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(samples))
    target = os.path.join(folder, "out.zan")
    subprocess.run([zantro, "c", source, target, "0", "--dense", "--quiet",
                    f"--strip-rows={strip_rows}"], check=True, stdout=subprocess.DEVNULL)
    with open(target, "rb") as data:
        return data.read()


def decoded_samples(data, tools):
    samples = []
    for width, rows, strip in strips_of(data):
        tools.add(strip[0])
        for row in decode(strip, width, rows):
            for pixel in row:
                samples.extend(pixel)
    return samples


def main(zantro, format_md, sample_ppm):
    failures = []
    with open(format_md, encoding="utf-8") as page:
        text = page.read()
    example = re.search(r"### 10\.7 Worked example.*?```\n([0-9A-F ]+)\n```", text, re.S)
    doc_bytes = bytes.fromhex(example.group(1))
    if decode(doc_bytes, 2, 1) != [EXAMPLE]:
        failures.append("the worked example does not decode to its pixels")
    with tempfile.TemporaryDirectory() as folder:
        written = dense_file(zantro, folder, 2, 1, [v for p in EXAMPLE for v in p], 1)
        if next(strips_of(written))[2] != doc_bytes:
            failures.append("the command writes other bytes than the worked example's")
        with open(sample_ppm, "rb") as ppm:
            sample = ppm.read()
        start = sample.index(b"255\n") + 4
        width = int(sample.split()[1])
        crop = []
        for y in range(100, 160):
            crop.extend(sample[start + (y * width + 200) * 3:start + (y * width + 270) * 3])
        generator = random.Random(5)
        cases = {
            "a crop of the sample": (70, 60, crop),
            "noise": (33, 21, [generator.randrange(256) for _ in range(33 * 21 * 3)]),
            "few colours": (40, 30, [((x // 5 + y // 3) % 3) * 120 + c
                                     for y in range(30) for x in range(40) for c in range(3)]),
        }
        tools = set()
        for name, (w, h, samples) in cases.items():
            if decoded_samples(dense_file(zantro, folder, w, h, samples, 25), tools) != samples:
                failures.append(f"{name}: the page's decoder gives other pixels")
        if tools != {0, 1}:
            failures.append(f"the strips took tools {sorted(tools)}, not both the prediction and the palette")
    for failure in failures:
        print("dense_format_test:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
