"""The command's PNG path through the real executable: every kind of PNG it takes gives the
same compressed bytes as the PPM of its pixels, the kinds it refuses are refused with their
reason and no output, and restored images come out as PNG, PPM or BMP by the output's name,
read back by Pillow as an independent reader.
  /usr/bin/python3 tests/app/png_command_test.py ZANTRO_EXECUTABLE [--without-png]
With --without-png (a build without libpng) it checks that PNG is refused with that reason.
Exits 77 (skipped) without Pillow."""

import io
import os
import random
import re
import resource
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from png_files import (GREY, GREY_ALPHA, PALETTE, RGB, RGBA, header_only,  # noqa: E402
                       not_one_exact_image, png_file, rgb_of)

try:
    from PIL import Image
except ImportError:
    print("png_command_test: Pillow is not installed (Debian: python3-pil); skipped")
    sys.exit(77)

ZANTRO = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
WITHOUT_PNG = "--without-png" in sys.argv[2:]
BANNER = "Program name: Zantro"
ENCODING_TIME = re.compile(r"Time for encoding \d+\.\d{3} sec\.")
DECODING_TIME = re.compile(r"Time for decoding \d+\.\d{3} sec\.")
TRANSPARENT = "Unsupported PNG: it has transparent pixels, and zantro keeps no alpha channel"
DEEP = "Unsupported PNG: 16 bits per sample (zantro takes 8 bits or fewer)"
NOT_BUILT = "PNG support was not built into this zantro"


def samples(rng, width, height, channels, top):
    return [[tuple(rng.randint(0, top) for _ in range(channels)) for _ in range(width)]
            for _ in range(height)]


def opaque(pixels, alpha_at=None, alpha=255):
    """pixels with an alpha sample after each, 255 except at alpha_at (x, y)."""
    return [[pixel + ((alpha if (x, y) == alpha_at else 255),) for x, pixel in enumerate(row)]
            for y, row in enumerate(pixels)]


def ppm_file(width, height, rgb):
    return b"P6\n%d %d\n255\n" % (width, height) + rgb


def build_cases():
    """name -> (PNG bytes, the RGB bytes it holds, or None when it is refused for transparency)."""
    rng = random.Random(23)
    cases = {}
    rgb = samples(rng, 13, 11, 3, 255)
    cases["rgb8"] = (png_file(rgb, RGB), rgb_of(rgb, RGB))
    cases["rgb8_interlaced"] = (png_file(rgb, RGB, interlaced=True), rgb_of(rgb, RGB))
    for depth in (1, 2, 4, 8):
        grey = samples(rng, 11, 5, 1, (1 << depth) - 1)
        cases["grey%d" % depth] = (png_file(grey, GREY, depth), rgb_of(grey, GREY, depth))
        palette = [tuple(rng.randint(0, 255) for _ in range(3)) for _ in range(1 << depth)]
        indices = samples(rng, 11, 5, 1, (1 << depth) - 1)
        cases["palette%d" % depth] = (png_file(indices, PALETTE, depth, palette),
                                      rgb_of(indices, PALETTE, depth, palette))
    grey = samples(rng, 9, 4, 1, 255)
    cases["grey8_interlaced"] = (png_file(grey, GREY, interlaced=True), rgb_of(grey, GREY))
    cases["grey_alpha_opaque"] = (png_file(opaque(grey), GREY_ALPHA), rgb_of(grey, GREY))
    cases["rgba_opaque"] = (png_file(opaque(rgb), RGBA), rgb_of(rgb, RGB))
    cases["rgba_opaque_interlaced"] = (png_file(opaque(rgb), RGBA, interlaced=True),
                                       rgb_of(rgb, RGB))
    # Palette entry 0 is transparent: fine while no pixel uses it.
    palette = [(1, 2, 3)] + [tuple(rng.randint(0, 255) for _ in range(3)) for _ in range(15)]
    unused = [[(rng.randint(1, 15),) for _ in range(7)] for _ in range(3)]
    cases["palette_transparent_entry_unused"] = (
        png_file(unused, PALETTE, 4, palette, trns=b"\0"), rgb_of(unused, PALETTE, 4, palette))
    used = [row[:] for row in unused]
    used[2][6] = (0,)
    cases["palette_transparent_entry_used"] = (png_file(used, PALETTE, 4, palette, trns=b"\0"),
                                               None)
    # A colour key makes the pixels of that colour transparent.
    keyed = [row[:] for row in rgb]
    keyed[0][0] = (1, 2, 3)
    key = b"\0\x01\0\x02\0\x03"
    cases["rgb_key_used"] = (png_file(keyed, RGB, trns=key), None)
    assert (1, 2, 3) not in sum(rgb, [])
    cases["rgb_key_unused"] = (png_file(rgb, RGB, trns=key), rgb_of(rgb, RGB))
    cases["grey_key_used"] = (png_file(grey, GREY, trns=bytes([0, grey[3][8][0]])), None)
    cases["grey_alpha_254"] = (png_file(opaque(grey, (8, 3), 254), GREY_ALPHA), None)
    cases["rgba_last_transparent"] = (png_file(opaque(rgb, (12, 10), 0), RGBA), None)
    cases["rgba_transparent_interlaced"] = (
        png_file(opaque(rgb, (5, 6), 0), RGBA, interlaced=True), None)
    return cases


def run(args, cwd, stdin=None):
    result = subprocess.run([ZANTRO] + args, cwd=cwd, input=stdin, capture_output=True)
    return result.returncode, result.stdout.decode("latin-1").splitlines(), result.stderr


class Scratch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zantro_png_")

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.dir])

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as out:
            out.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as data:
            return data.read()

    def expect_failure(self, args, lines, time_line, failed_line, stdin=None):
        status, report, _ = run(args, self.dir, stdin)
        self.assertEqual(status, 1, report)
        self.assertEqual(report[0], BANNER)
        self.assertEqual(report[1:-2], lines)
        self.assertRegex(report[-2], time_line)
        self.assertEqual(report[-1], failed_line)


@unittest.skipIf(WITHOUT_PNG, "a build without PNG support")
class PngInputTest(Scratch):
    def test_every_kind_it_takes_compresses_as_the_ppm_of_its_pixels(self):
        for name, case in build_cases().items():
            png, rgb = case
            if rgb is None:
                continue
            with self.subTest(name):
                self.write("in.png", png)
                self.write("in.ppm", ppm_file(*Image.open(io.BytesIO(png)).size, rgb))
                for level in ("0", "2"):
                    status, report, _ = run(["c", "in.png", "png.zan", level], self.dir)
                    self.assertEqual(status, 0, report)
                    self.assertEqual(run(["c", "in.ppm", "ppm.zan", level], self.dir)[0], 0)
                    self.assertEqual(self.read("png.zan"), self.read("ppm.zan"))
                self.assertEqual(run(["d", "png.zan", "out.ppm"], self.dir)[0], 0)
                self.assertEqual(self.read("out.ppm"), self.read("in.ppm"))

    def test_transparency_is_refused_and_nothing_is_written(self):
        for name, case in build_cases().items():
            if case[1] is not None:
                continue
            with self.subTest(name):
                self.write("in.png", case[0])
                self.expect_failure(["c", "in.png", "out.zan", "0"], [TRANSPARENT], ENCODING_TIME,
                                    "Failed to compress file")
                self.assertFalse(os.path.exists(self.path("out.zan")))

    def test_refusals(self):
        good = build_cases()["rgb8"][0]
        idat = good.index(b"IDAT")
        bad_crc = bytearray(good)
        bad_crc[idat + 8] ^= 0x40
        deep = png_file([[(65535, 0, 1)]], RGB, 16)
        deep_grey = png_file([[(300,)]], GREY, 16)
        damaged = re.compile(r"PNG file is damaged or truncated: .+")
        rows = [
            ("16-bit RGB", deep, [DEEP]),
            ("16-bit grey", deep_grey, [DEEP]),
            ("too large", header_only(20000000, 1), ["Unsupported image size 20000000 x 1"]),
            ("cut in its pixels", good[:idat + 40], damaged),
            ("without IEND", good[:-12], damaged),
            ("signature alone", good[:8], damaged),
            ("damaged pixels", bytes(bad_crc), damaged),
            ("zero width", header_only(0, 4), damaged),
            # Not PNG after its first byte: the PPM reader's refusal, as before.
            ("0x89 then not PNG", b"\x89PNX\r\n\x1a\n" + good[8:],
             ["Error: only P6 format is supported", "Failed to parse header"]),
        ]
        for name, data, lines in rows:
            with self.subTest(name):
                self.write("in.png", data)
                status, report, _ = run(["c", "in.png", "out.zan", "1"], self.dir)
                self.assertEqual(status, 1, report)
                if isinstance(lines, list):
                    self.assertEqual(report[1:-2], lines)
                else:
                    self.assertEqual(len(report), 4, report)
                    self.assertRegex(report[1], lines)
                self.assertEqual(report[-1], "Failed to compress file")
                self.assertFalse(os.path.exists(self.path("out.zan")))

    def test_what_is_not_one_exact_image_is_refused(self):
        for name, data, line in not_one_exact_image():
            with self.subTest(name):
                self.write("in.png", data)
                self.expect_failure(["c", "in.png", "out.zan", "0"], [line], ENCODING_TIME,
                                    "Failed to compress file")
                self.assertFalse(os.path.exists(self.path("out.zan")))

    def test_sizes_are_refused_before_the_pixels_are_allocated(self):
        """Under an address space far below what the image's rows or pixels would take, an
        image past the format's limits or past --max-pixels gets its own line, not a failed
        allocation."""
        limit = 32 << 20

        def small_address_space():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        probe = subprocess.run([ZANTRO, "--version"], preexec_fn=small_address_space,
                               capture_output=True)
        if probe.returncode != 0:
            self.skipTest("the command cannot start in 32 MiB here (a sanitizer build)")
        rows = [
            ("one column past the limit", header_only(2 ** 24 + 1, 1), [],
             "Unsupported image size 16777217 x 1"),
            ("805 MB of pixels", header_only(16384, 16384), ["--max-pixels=1000000"],
             "Image of 16384 x 16384 pixels is over the limit of 1000000"),
        ]
        for name, data, options, line in rows:
            with self.subTest(name):
                self.write("in.png", data)
                result = subprocess.run([ZANTRO, "c", "in.png", "out.zan", "0"] + options,
                                        cwd=self.dir, preexec_fn=small_address_space,
                                        capture_output=True)
                report = result.stdout.decode("latin-1").splitlines()
                self.assertEqual(result.returncode, 1, report)
                self.assertEqual(report[1:-2], [line])
                self.assertEqual(report[-1], "Failed to compress file")
                self.assertFalse(os.path.exists(self.path("out.zan")))

    def test_framed_rows_go_to_the_encoder_in_bands_as_a_ppms_do(self):
        """Three bands of rows, plain and interlaced, from a file and a pipe: the framed file
        is the one its PPM gives."""
        width, height = 6000, 130
        pixels = [[((x * 7 + y) & 255, (x >> 4) & 255, (y * 3) & 255) for x in range(width)]
                  for y in range(height)]
        self.write("in.ppm", ppm_file(width, height, rgb_of(pixels, RGB)))
        framed = ["0", "--framed", "--strip-rows=16", "--threads=3"]
        self.assertEqual(run(["c", "in.ppm", "ppm.zan"] + framed, self.dir)[0], 0)
        for interlaced in (False, True):
            with self.subTest(interlaced=interlaced):
                png = png_file(pixels, RGB, interlaced=interlaced)
                self.write("in.png", png)
                status, report, _ = run(["c", "in.png", "png.zan"] + framed, self.dir)
                self.assertEqual(status, 0, report)
                self.assertEqual(self.read("png.zan"), self.read("ppm.zan"))
                status, report, _ = run(["c", "-", "piped.zan"] + framed, self.dir, stdin=png)
                self.assertEqual(status, 0, report)
                self.assertEqual(self.read("piped.zan"), self.read("ppm.zan"))

    def test_a_framed_png_from_a_pipe_is_never_held_whole(self):
        probe = subprocess.run([ZANTRO, "--version"], capture_output=True,
                               preexec_fn=lambda: resource.setrlimit(
                                   resource.RLIMIT_AS, (32 << 20, 32 << 20)))
        if probe.returncode != 0:
            self.skipTest("a sanitizer build, whose memory is not the command's")
        side = 3000
        grey = Image.linear_gradient("L").resize((side, side))
        image = Image.merge("RGB", (grey, grey.rotate(90), grey.rotate(180)))
        data = io.BytesIO()
        image.save(data, format="PNG", compress_level=1)
        self.write("big.png", data.getvalue())
        # The peak of the command alone, fed through a pipe by a process of its own.
        measure = ("import resource, subprocess, sys\n"
                   "data = open(sys.argv[1], 'rb').read()\n"
                   "done = subprocess.run(sys.argv[2:], input=data, capture_output=True)\n"
                   "print(done.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
        result = subprocess.run(
            [sys.executable, "-c", measure, self.path("big.png"), ZANTRO, "c", "-",
             self.path("out.zan"), "0", "--framed", "--threads=1", "--strip-rows=64"],
            capture_output=True, check=True)
        status, peak_kib = map(int, result.stdout.split())
        self.assertEqual(status, 0)
        pixels_kib = 3 * side * side // 1024
        self.assertLess(peak_kib, pixels_kib // 2, "the image's rows were held whole")
        status, report, _ = run(["d", "out.zan", "out.png"], self.dir)
        self.assertEqual(status, 0, report)
        self.assertEqual(Image.open(self.path("out.png")).tobytes(), image.tobytes())

    def test_standard_input(self):
        png, rgb = build_cases()["palette2"]
        self.write("in.ppm", ppm_file(*Image.open(io.BytesIO(png)).size, rgb))
        status, report, _ = run(["c", "-", "out.zan", "0"], self.dir, stdin=png)
        self.assertEqual(status, 0, report)
        self.assertEqual(run(["c", "in.ppm", "ppm.zan", "0"], self.dir)[0], 0)
        self.assertEqual(self.read("out.zan"), self.read("ppm.zan"))


@unittest.skipIf(WITHOUT_PNG, "a build without PNG support")
class OutputFormatTest(Scratch):
    def setUp(self):
        super().setUp()
        png, self.rgb = build_cases()["rgb8_interlaced"]
        self.size = Image.open(io.BytesIO(png)).size
        self.write("in.png", png)
        self.assertEqual(run(["c", "in.png", "in.zan", "0"], self.dir)[0], 0)

    def pixels_of(self, data, format_name):
        image = Image.open(io.BytesIO(data))
        self.assertEqual(image.format, format_name)
        self.assertEqual(image.mode, "RGB")
        return image.tobytes()

    def test_the_name_chooses_the_format(self):
        rows = [("out.png", "PNG"), ("OUT.Png", "PNG"), ("out.ppm", "PPM"), ("out.PNM", "PPM"),
                ("out.bmp", "BMP"), ("out.png.bak", "BMP"), ("png", "BMP")]
        for name, format_name in rows:
            with self.subTest(name):
                status, report, _ = run(["d", "in.zan", name], self.dir)
                self.assertEqual(status, 0, report)
                self.assertEqual(self.pixels_of(self.read(name), format_name), self.rgb)

    def test_standard_output_stays_bmp(self):
        result = subprocess.run([ZANTRO, "d", "in.zan", "-"], cwd=self.dir, capture_output=True)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.pixels_of(result.stdout, "BMP"), self.rgb)

    def test_fifo_named_png(self):
        os.mkfifo(self.path("pipe.png"))
        received = []
        reader = threading.Thread(target=lambda: received.append(self.read("pipe.png")))
        reader.start()
        status, report, _ = run(["d", "in.zan", "pipe.png"], self.dir)
        reader.join()
        self.assertEqual(status, 0, report)
        self.assertEqual(self.pixels_of(received[0], "PNG"), self.rgb)

    def test_image_without_pixels(self):
        self.write("empty.ppm", b"P6\n0 3\n255\n")
        self.assertEqual(run(["c", "empty.ppm", "empty.zan", "0"], self.dir)[0], 0)
        self.expect_failure(["d", "empty.zan", "out.png"],
                            ["PNG cannot hold an image of 0 x 3 pixels"], DECODING_TIME,
                            "Failed to decompress file")
        self.assertFalse(os.path.exists(self.path("out.png")))
        self.assertEqual(run(["d", "empty.zan", "out.ppm"], self.dir)[0], 0)
        self.assertEqual(self.read("out.ppm"), b"P6\n0 3\n255\n")

    def test_write_failure_keeps_the_existing_file(self):
        # Noise of 64 x 64 makes a PNG far larger than the file-size limit of 512 bytes.
        noise = samples(random.Random(5), 64, 64, 3, 255)
        self.write("noise.png", png_file(noise, RGB))
        self.assertEqual(run(["c", "noise.png", "in.zan", "0"], self.dir)[0], 0)
        self.write("out.png", b"precious")
        result = subprocess.run(
            ["/bin/sh", "-c", 'ulimit -f 1 && exec "$0" d in.zan out.png', ZANTRO], cwd=self.dir,
            capture_output=True)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"zantro: out.png: File too large\n")
        self.assertEqual(self.read("out.png"), b"precious")
        self.assertEqual([name for name in os.listdir(self.dir) if name.startswith(".")], [])


@unittest.skipUnless(WITHOUT_PNG, "a build with PNG support")
class WithoutPngTest(Scratch):
    def test_png_in_and_out_are_refused(self):
        self.write("in.png", build_cases()["rgb8"][0])
        self.expect_failure(["c", "in.png", "out.zan", "0"], [NOT_BUILT], ENCODING_TIME,
                            "Failed to compress file")
        self.write("in.ppm", b"P6 1 1 255\n\1\2\3")
        self.assertEqual(run(["c", "in.ppm", "in.zan", "0"], self.dir)[0], 0)
        self.expect_failure(["d", "in.zan", "out.png"], [NOT_BUILT], DECODING_TIME,
                            "Failed to decompress file")
        self.assertFalse(os.path.exists(self.path("out.png")))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=1)
