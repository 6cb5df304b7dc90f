"""The batch command's files: PPM read exactly as the zantro command reads it, one pixel
limit for both directions, outputs that take their source's mode and time, long names."""

import os
import pathlib
import struct
import subprocess
import sys
import zlib

import numpy
import pytest
from PIL import Image

import zantro
from conftest import REPOSITORY, textured

sys.path.insert(0, str(REPOSITORY / "tests" / "support"))
from png_files import PALETTE, not_one_exact_image, png_file  # noqa: E402

PIXELS = bytes(range(10, 28))  # 3 x 2 pixels, samples above 100 included below
HIGH = bytes([200, 150, 101, 0, 255, 7] * 3)

# One file per row: header variants the command reads, and ones it refuses.
PPM_FILES = {
    "plain": b"P6 3 2 255\n" + PIXELS,
    "lines": b"P6\n3\n2\n255\n" + PIXELS,
    "crlf": b"P6\r\n3 2\r\n255\r\n" + PIXELS,
    "low maxval": b"P6 3 2 100\n" + HIGH,
    "maxval 1": b"P6 3 2 1\n" + HIGH,
    "comments": b"P6#magic\n3 #width\n2\n#before the maxval\n255\n" + PIXELS,
    "long comment": b"P6 #" + b"x" * 5000 + b"\n3 2 255\n" + PIXELS,
    "comment ends at cr": b"P6 #c\r3 2 255\n" + PIXELS,
    "whitespace": b"P6\t3\v2\f255 " + PIXELS,
    "signed": b"P6 +3 2 255\n" + PIXELS,
    "trailing bytes": b"P6 3 2 255\n" + PIXELS + b"more",
    "lone cr then lf pixel": b"P6 3 2 255\r" + b"\n" + PIXELS[1:],
    "no pixels": b"P6 0 5 255\n",
    "maxval 256": b"P6 3 2 256\n" + PIXELS,
    "maxval 0": b"P6 3 2 0\n" + PIXELS,
    "no maxval": b"P6 3 2",
    "maxval then hash": b"P6 3 2 255#\n" + PIXELS,
    "letter": b"P6 3 y 255\n" + PIXELS,
    "short": b"P6 3 2 255\n" + PIXELS[:-1],
    "negative": b"P6 -3 2 255\n" + PIXELS,
    "P6 glued": b"P63 2 255\n" + PIXELS,
}


def batch(*arguments, umask=None):
    return subprocess.run([sys.executable, "-m", "zantro", *map(str, arguments)],
                          capture_output=True, text=True, timeout=120, umask=umask or -1)


def test_ppm_reads_as_the_command_reads_it(tmp_path):
    # Both routes give the same bytes for every file the command takes, and refuse the rest.
    command = os.environ.get("ZANTRO_EXECUTABLE")
    if not command:
        pytest.skip("ZANTRO_EXECUTABLE (the zantro command) is not set")
    (tmp_path / "in").mkdir()
    names = {}
    for index, (case, data) in enumerate(PPM_FILES.items()):
        names[case] = f"case{index:02}"
        (tmp_path / "in" / f"{names[case]}.ppm").write_bytes(data)
    run = batch("compress", tmp_path / "in", "-o", tmp_path / "out", "--workers", 1)
    assert "Traceback" not in run.stderr, run.stderr
    for case, name in names.items():
        expected = tmp_path / f"{name}.zan"
        status = subprocess.run([command, "c", str(tmp_path / "in" / f"{name}.ppm"),
                                 str(expected), "0"], capture_output=True).returncode
        output = tmp_path / "out" / f"{name}.zan"
        if status == 0:
            assert output.read_bytes() == expected.read_bytes(), case
        else:
            assert not output.exists(), case
            assert f"{name}.ppm: " in run.stdout, case


def test_png_follows_the_commands_rule(tmp_path):
    # What is not one exact image (an animation, a chunk failing its CRC anywhere, a palette
    # index past the palette) is refused by both, with one reason; a palette image that is
    # one gives both the same bytes.
    command = os.environ.get("ZANTRO_EXECUTABLE")
    if not command:
        pytest.skip("ZANTRO_EXECUTABLE (the zantro command) is not set")
    (tmp_path / "in").mkdir()
    cases = not_one_exact_image()
    for index, (_, data, _) in enumerate(cases):
        (tmp_path / "in" / f"case{index:02}.png").write_bytes(data)
    colours = [(9, 99, 199), (1, 2, 3), (250, 128, 0)]
    (tmp_path / "in" / "palette.png").write_bytes(
        png_file([[(x % 3,) for x in range(7)] for _ in range(5)], PALETTE, 2, colours))
    run = batch("compress", tmp_path / "in", "-o", tmp_path / "out", "--workers", 1)
    assert "Traceback" not in run.stderr, run.stderr
    for index, (case, _, reason) in enumerate(cases):
        source = tmp_path / "in" / f"case{index:02}.png"
        refused = subprocess.run([command, "c", str(source), str(tmp_path / "c.zan"), "0"],
                                 capture_output=True, text=True)
        assert refused.returncode == 1 and reason in refused.stdout.splitlines(), case
        assert f"  {source}: {reason}\n" in run.stdout, case
        assert not (tmp_path / "out" / f"case{index:02}.zan").exists(), case
    taken = subprocess.run([command, "c", str(tmp_path / "in" / "palette.png"),
                            str(tmp_path / "palette.zan"), "0"], capture_output=True)
    assert taken.returncode == 0
    assert (tmp_path / "out" / "palette.zan").read_bytes() == \
        (tmp_path / "palette.zan").read_bytes()


def _png_header_only(path, width, height):
    # A PNG that claims its size and holds no pixels: enough for a size check.
    def chunk(kind, data):
        checksum = struct.pack(">I", zlib.crc32(kind + data))
        return struct.pack(">I", len(data)) + kind + data + checksum

    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height,
                                                                      8, 2, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(b"")) + chunk(b"IEND", b""))


def test_one_pixel_limit_and_message_for_both_directions(tmp_path):
    image = textured(30, 40)
    (tmp_path / "in").mkdir()
    Image.fromarray(image).save(tmp_path / "in" / "a.png")
    (tmp_path / "in" / "b.ppm").write_bytes(b"P6 40 30 255\n" + image.tobytes())
    zantro.imwrite(tmp_path / "in" / "c.zan", image)
    # Past Pillow's own bomb limit of 178,956,970 pixels: refused by the batch's limit alone.
    _png_header_only(tmp_path / "in" / "huge.png", 20000, 10000)
    refused = batch("compress", tmp_path / "in", "-o", tmp_path / "small", "--max-pixels=1199")
    message = "the image is {}, more than --max-pixels=1199 allows"
    assert message.format("40 x 30") in refused.stdout
    assert "a.png" in refused.stdout and "b.ppm" in refused.stdout
    assert message.format("20000 x 10000") in refused.stdout
    back = batch("decompress", tmp_path / "in", "-o", tmp_path / "back", "--max-pixels", "1199")
    assert back.returncode == 1 and message.format("40 x 30") in back.stdout
    taken = batch("compress", tmp_path / "in" / "a.png", tmp_path / "in" / "b.ppm", "-o",
                  tmp_path / "fits", "--max-pixels", "1200")
    assert taken.returncode == 0, taken.stdout
    back = batch("decompress", tmp_path / "in" / "c.zan", "-o", tmp_path / "back",
                 "--max-pixels", "1200")
    assert back.returncode == 0, back.stdout

    # The default, 16384 x 16384, refuses one row more; 0 leaves the format's limit alone.
    _png_header_only(tmp_path / "in" / "huge.png", 16384, 16385)
    default = batch("compress", tmp_path / "in" / "huge.png", "-o", tmp_path / "default")
    assert "the image is 16384 x 16385, more than --max-pixels=268435456 allows" in default.stdout
    unlimited = batch("compress", tmp_path / "in" / "huge.png", "-o", tmp_path / "default",
                      "--max-pixels=0")
    assert "--max-pixels" not in unlimited.stdout and unlimited.returncode == 1
    assert "--max-pixels N" in batch("compress", "--help").stdout
    assert batch("compress", tmp_path, "-o", tmp_path, "--max-pixels=-1").returncode == 2


@pytest.mark.parametrize("umask, source_mode, expected", [
    (0o022, 0o600, 0o600),
    (0o022, 0o640, 0o640),
    (0o027, 0o666, 0o640),
    (0o077, 0o755, 0o700),
], ids=["private", "group", "umask narrows", "executable"])
def test_new_outputs_take_the_source_mode_and_time(tmp_path, umask, source_mode, expected):
    source = tmp_path / "a.png"
    Image.fromarray(textured(5, 6)).save(source)
    source.chmod(source_mode)
    os.utime(source, ns=(1_500_000_000_123_456_789, 1_600_000_000_987_654_321))
    run = batch("compress", source, "-o", tmp_path / "out", umask=umask)
    assert run.returncode == 0, run.stdout
    output = (tmp_path / "out" / "a.zan").stat()
    assert output.st_mode & 0o7777 == expected
    assert output.st_mtime_ns == source.stat().st_mtime_ns
    back = batch("decompress", tmp_path / "out", "-o", tmp_path / "back", umask=umask)
    assert back.returncode == 0, back.stdout
    restored = (tmp_path / "back" / "a.png").stat()
    assert restored.st_mode & 0o7777 == expected
    assert restored.st_mtime_ns == output.st_mtime_ns


def test_an_existing_output_keeps_its_mode(tmp_path):
    source = tmp_path / "a.png"
    Image.fromarray(textured(5, 6)).save(source)
    source.chmod(0o644)
    (tmp_path / "out").mkdir()
    existing = tmp_path / "out" / "a.zan"
    existing.write_bytes(b"old")
    existing.chmod(0o604)
    run = batch("compress", source, "-o", tmp_path / "out", "--force")
    assert run.returncode == 0, run.stdout
    assert existing.stat().st_mode & 0o7777 == 0o604
    assert existing.read_bytes() == zantro.encode(textured(5, 6))
    path = tmp_path / "kept.zan"
    path.write_bytes(b"old")
    path.chmod(0o600)
    zantro.imwrite(path, textured(2, 2))
    assert path.stat().st_mode & 0o7777 == 0o600


def test_long_names_fall_back_to_a_short_temporary(tmp_path):
    # A valid name of 249 or 255 characters has no room for the temporary's suffix.
    stem = "n" * 245
    (tmp_path / "in").mkdir()
    Image.fromarray(textured(4, 4)).save(tmp_path / "in" / f"{stem}.png")
    run = batch("compress", tmp_path / "in", "-o", tmp_path / "out")
    assert run.returncode == 0, run.stdout
    assert os.listdir(tmp_path / "out") == [f"{stem}.zan"]
    longest = tmp_path / ("m" * 251 + ".zan")
    zantro.imwrite(longest, textured(3, 3))
    zantro.imwrite(longest, textured(3, 4))
    assert zantro.imread(longest).shape == (3, 4, 3)
    assert sorted(os.listdir(tmp_path)) == sorted(["in", "out", longest.name])


def test_ppm_under_a_name_that_is_not_utf8(tmp_path):
    from zantro.batch import tasks

    path = os.path.join(os.fsencode(tmp_path), b"\xff.ppm")
    with open(path, "wb") as file:
        file.write(PPM_FILES["low maxval"])
    pixels = tasks.read_pixels(os.fsdecode(path))
    assert pixels.tobytes() == HIGH and pixels.shape == (2, 3, 3)
    missing = os.path.join(os.fsencode(tmp_path), b"\xfe.ppm")
    with pytest.raises(FileNotFoundError) as caught:
        zantro._zantro.read_ppm(missing, 0)
    assert caught.value.filename == os.fsdecode(missing)
