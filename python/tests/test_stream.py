"""Files that arrive in pieces: zantro.Decoder and decode_stream give zantro.decode's rows for
any cut, both forms and every level; the header's facts arrive with their bytes; damage,
truncation and the pixel limit raise ZantroError, and a failure sticks."""

import io
import random

import numpy
import pytest
from PIL import Image

import zantro
from conftest import textured


def _cuts(data, how, seed=0):
    if how == "whole":
        return [data]
    if how == "bytes":
        return [data[i:i + 1] for i in range(len(data))]
    pieces, at, rng = [], 0, random.Random(seed)
    while at < len(data):
        take = rng.randint(1, 20000)
        pieces.append(memoryview(data)[at:at + take])
        at += take
    return pieces


def _assemble(bands, height, width):
    image = numpy.zeros((height, width, 3), numpy.uint8)
    next_row = 0
    for first, rows in bands:
        assert first == next_row, "bands in order from the top, each row once"
        assert rows.dtype == numpy.uint8 and rows.shape[1:] == (width, 3)
        image[first:first + len(rows)] = rows
        next_row = first + len(rows)
    assert next_row == height
    return image


@pytest.mark.parametrize("framed", [False, True])
@pytest.mark.parametrize("level", [0, 1, 2])
@pytest.mark.parametrize("how", ["whole", "bytes", "random"])
def test_every_cut_gives_the_rows_of_decode(framed, level, how):
    pixels = textured(150, 230, seed=level)
    data = zantro.encode(pixels, level, framed=framed, strip_rows=32)
    for threads in (1, 4):
        bands = list(zantro.decode_stream(_cuts(data, how, seed=level), threads=threads))
        numpy.testing.assert_array_equal(_assemble(bands, 150, 230), pixels)


def test_a_framed_file_gives_its_strips_as_they_arrive(photo):
    data = zantro.encode(photo, 0, framed=True, strip_rows=128, icc_profile=b"profile")
    decoder = zantro.Decoder()
    assert decoder.info is None
    seen_rows = []
    for at in range(0, len(data), 4096):
        decoder.push(data[at:at + 4096])
        seen_rows.append(sum(len(rows) for _, rows in decoder))
        told = decoder.info
        if told is not None:
            assert told == zantro.info(data) and told.form == "framed"
            assert told.icc_profile == b"profile"
    decoder.finish()
    seen_rows.append(sum(len(rows) for _, rows in decoder))
    assert sum(seen_rows) == 512
    # Rows came before the end: strip by strip, not all at finish.
    assert seen_rows[-1] < 512 and max(seen_rows) <= 128


def test_a_classic_file_is_decoded_once_complete():
    pixels = textured(60, 80)
    data = zantro.encode(pixels, 1)
    decoder = zantro.Decoder()
    decoder.push(data[:-1])
    assert list(decoder) == []
    assert tuple(decoder.info) == (80, 60, 1) and decoder.info.form == "classic"
    decoder.push(data[-1:])
    numpy.testing.assert_array_equal(_assemble(list(decoder), 60, 80), pixels)
    decoder.finish()


@pytest.mark.parametrize("framed", [False, True])
def test_failures_raise_and_stick(framed):
    pixels = textured(90, 120)
    data = zantro.encode(pixels, 0, framed=framed, strip_rows=30)
    decoder = zantro.Decoder()
    decoder.push(data[:len(data) // 2])
    with pytest.raises(zantro.ZantroError) as caught:
        decoder.finish()
    assert caught.value.status == zantro.Status.DAMAGED
    with pytest.raises(zantro.ZantroError) as again:
        decoder.push(data[len(data) // 2:])
    assert again.value.status == zantro.Status.DAMAGED

    limited = zantro.Decoder(max_pixels=90 * 120 - 1)
    with pytest.raises(zantro.ZantroError) as caught:
        limited.push(data)
    assert caught.value.status == zantro.Status.LIMIT_EXCEEDED
    assert list(limited) == []
    assert zantro.Decoder(max_pixels=90 * 120).push(data) is None


def test_a_strip_that_fails_its_check_is_named():
    data = bytearray(zantro.encode(textured(90, 120), 0, framed=True, strip_rows=30))
    data[46 + 8 + 100] ^= 0x20  # inside the first strip's classic file
    with pytest.raises(zantro.ZantroError) as caught:
        list(zantro.decode_stream([bytes(data)]))
    assert caught.value.status in (zantro.Status.CHECKSUM, zantro.Status.DAMAGED,
                                   zantro.Status.CODER)
    assert "Strip 0 (rows 0 to 29)" in str(caught.value)


def test_the_pillow_plugin_claims_what_the_library_identifies():
    data = bytearray(zantro.encode(textured(30, 40), 1))
    with Image.open(io.BytesIO(bytes(data))) as image:
        assert image.size == (40, 30)
    # A sound header whose first record disagrees with it: claimed on its first 16 bytes,
    # refused on its first 25.
    data[17] ^= 1
    with pytest.raises(Image.UnidentifiedImageError):
        Image.open(io.BytesIO(bytes(data)))
