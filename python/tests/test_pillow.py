"""The Pillow plugin for .zan files, and imread / imwrite."""

import io
import os
import struct

import numpy
import pytest
from PIL import Image, UnidentifiedImageError

import zantro
from zantro import pillow
from conftest import textured


@pytest.mark.parametrize("level", [0, 1, 2])
def test_pillow_saves_and_opens_zan_files(tmp_path, photo, level):
    path = tmp_path / "photo.zan"
    Image.fromarray(photo).save(path, level=level)
    assert path.read_bytes() == zantro.encode(photo, level)
    with Image.open(path) as image:
        assert (image.format, image.mode, image.size) == ("ZAN", "RGB", (512, 512))
        assert image.info["level"] == level
        numpy.testing.assert_array_equal(numpy.asarray(image), photo)


def test_nameless_streams_open_on_their_header(photo):
    crop = photo[3:40, 7:30]
    with Image.open(io.BytesIO(zantro.encode(crop, 2))) as image:
        numpy.testing.assert_array_equal(numpy.asarray(image), crop)


def test_other_formats_still_open_as_themselves(tmp_path, photo):
    Image.fromarray(photo).save(tmp_path / "photo.png")
    with Image.open(tmp_path / "photo.png") as image:
        assert image.format == "PNG"


def test_a_zan_file_under_another_extension_is_not_claimed(tmp_path, photo):
    path = tmp_path / "photo.bin"
    path.write_bytes(zantro.encode(photo))
    with pytest.raises(UnidentifiedImageError):
        Image.open(path)


def test_pillow_refusals(tmp_path, photo):
    with pytest.raises(OSError, match="cannot write mode RGBA"):
        Image.new("RGBA", (4, 4)).save(tmp_path / "alpha.zan")
    assert not (tmp_path / "alpha.zan").exists()
    damaged = tmp_path / "damaged.zan"
    damaged.write_bytes(zantro.encode(photo)[:5000])
    with Image.open(damaged) as image:
        with pytest.raises(OSError, match="cannot decode ZAN file") as caught:
            image.load()
    assert isinstance(caught.value.__cause__, zantro.ZantroError)


def _header(level, height, width):
    scramble = lambda value: (value & 0xFFFFFFFF) ^ 0x5A3C96E1  # noqa: E731
    return struct.pack("<BII", level ^ 0xA7, scramble(height), scramble(width)) + bytes(7)


@pytest.mark.parametrize("prefix, accepted", [
    (_header(0, 480, 640), True),
    (_header(2, 0, 0), True),
    (_header(1, 2**24, 1), True),
    (_header(3, 480, 640), False),
    (_header(0xFF, 480, 640), False),
    (_header(0, -1, 640), False),
    (_header(0, 2**24 + 1, 1), False),
    (_header(0, 2**15, 2**14 + 1), False),
    (_header(0, 480, 640)[:8], False),
    (b"\x89PNG\r\n\x1a\n" + bytes(8), False),
], ids=["photo", "empty", "tallest", "level 3", "level 255", "negative height",
        "too tall", "too many pixels", "cut short", "png"])
def test_accept_checks_what_the_header_allows(prefix, accepted):
    assert pillow._accept(prefix) is accepted


def test_imwrite_and_imread(tmp_path, photo):
    path = tmp_path / "photo.zan"
    zantro.imwrite(path, photo, 1)
    numpy.testing.assert_array_equal(zantro.imread(path), photo)
    assert zantro.info(path.read_bytes()).level == 1
    numpy.testing.assert_array_equal(zantro.imread(str(path), max_pixels=512 * 512), photo)


def test_imwrite_failure_keeps_the_old_file(tmp_path):
    path = tmp_path / "image.zan"
    zantro.imwrite(path, textured(5, 5))
    before = path.read_bytes()
    with pytest.raises(zantro.ZantroError):
        zantro.imwrite(path, textured(5, 5), level=7)
    with pytest.raises(TypeError):
        zantro.imwrite(path, numpy.zeros((5, 5, 3), numpy.float64))
    assert path.read_bytes() == before
    assert os.listdir(tmp_path) == ["image.zan"]
