"""Framed files from Python: encode and decode them, rows alone, info and verify, and their
metadata through the Pillow plugin and the batch command, from JPEG, PNG and TIFF sources to
PNG outputs."""

import io
import os
import subprocess
import sys

import numpy
import pytest
from PIL import Image, PngImagePlugin

import zantro
from conftest import textured

ICC = b"\x00\x00\x02\x0cICC profile bytes" * 20
EXIF = b"Exif\x00\x00II*\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00"
XMP = b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF/></x:xmpmeta>'


@pytest.mark.parametrize("level", [0, 1, 2])
def test_framed_files_round_trip_with_the_same_bytes_at_every_thread_count(photo, level):
    data = zantro.encode(photo, level, framed=True, strip_rows=100)
    assert data[:4] == b"\x89ZAN"
    assert zantro.encode(photo, level, framed=True, strip_rows=100, threads=4) == data
    numpy.testing.assert_array_equal(zantro.decode(data, threads=3), photo)
    told = zantro.info(data)
    assert tuple(told) == (512, 512, level)
    assert (told.form, told.version, told.strip_rows, told.strips) == ("framed", (1, 0), 100, 6)
    assert zantro.verify(data) == told
    # The default stays the classic file.
    assert zantro.encode(photo, level)[:1] != b"\x89"
    assert zantro.info(zantro.encode(photo, level)).form == "classic"


@pytest.mark.parametrize("framed", [False, True])
def test_rows_decode_alone(photo, framed):
    data = zantro.encode(photo, 1, framed=framed, strip_rows=64)
    # Whatever numpy selects with a slice of step 1: negative indices, open ends, bounds past
    # the image, and empty selections (which give no rows).
    for rows in (slice(0, 1), slice(100, 300), (511, 512), slice(None, 64), (200, 200),
                 slice(-64, None), slice(None, -500), (-1, None), slice(None), slice(500, 10**30),
                 slice(-10**30, 3, 1), (5, 3), slice(600, 700), (numpy.int64(7), numpy.int16(9))):
        expected = photo[rows if isinstance(rows, slice) else slice(*rows)]
        decoded = zantro.decode(data, rows=rows)
        assert decoded.shape == expected.shape, rows
        numpy.testing.assert_array_equal(decoded, expected)
    for rows, error in ((slice(0, 10, 2), ValueError), (slice(None, None, -1), ValueError),
                        ("rows", TypeError), ((1.5, 3), TypeError), (slice("a", 3), TypeError)):
        with pytest.raises(error):
            zantro.decode(data, rows=rows)


def test_metadata_goes_in_and_comes_out(photo):
    data = zantro.encode(photo, 0, framed=True, icc_profile=ICC, exif=EXIF, xmp=bytearray(XMP))
    told = zantro.info(data)
    assert (told.icc_profile, told.exif, told.xmp) == (ICC, EXIF, XMP)
    # An empty item is none, as it is to the library: no chunk, and a classic file takes it.
    assert zantro.encode(photo, 0, framed=True, exif=b"", xmp=bytearray()) == \
        zantro.encode(photo, 0, framed=True)
    assert zantro.encode(photo, 0, icc_profile=b"") == zantro.encode(photo, 0)
    with pytest.raises(ValueError, match="framed=True"):
        zantro.encode(photo, 0, icc_profile=ICC)
    with pytest.raises(TypeError):
        zantro.encode(photo, 0, framed=True, xmp=XMP.decode())
    with pytest.raises(ValueError):
        zantro.encode(photo, 0, framed=True, exif=bytes(zantro._zantro.MAX_METADATA_BYTES + 1))


def test_verify_names_the_damaged_strip(photo):
    data = bytearray(zantro.encode(photo, 2, framed=True, strip_rows=128))
    data[len(data) // 2] ^= 0x40
    with pytest.raises(zantro.ZantroError) as caught:
        zantro.verify(bytes(data))
    assert caught.value.status in (zantro.Status.CHECKSUM, zantro.Status.DAMAGED,
                                   zantro.Status.CODER)
    assert "Strip" in str(caught.value)
    classic = zantro.encode(photo, 0)
    assert zantro.verify(classic).form == "classic"


def _source_with_metadata(folder, kind, pixels):
    image = Image.fromarray(pixels)
    path = folder / f"source.{kind}"
    if kind == "png":
        text = PngImagePlugin.PngInfo()
        text.add_itxt("XML:com.adobe.xmp", XMP.decode())
        image.save(path, icc_profile=ICC, exif=EXIF, pnginfo=text)
    elif kind == "jpg":
        image.save(path, quality=95, icc_profile=ICC, exif=EXIF)
    else:
        image.save(path, tiffinfo={700: XMP}, icc_profile=ICC)
    return path


@pytest.mark.parametrize("kind", ["png", "jpg", "tif"])
def test_pillow_carries_the_metadata_through_framed_files(tmp_path, kind):
    pixels = textured(40, 60)
    source = _source_with_metadata(tmp_path, kind, pixels)
    with Image.open(source) as image:
        image.save(tmp_path / "out.zan", framed=True, threads=2)
        original = numpy.asarray(image.convert("RGB"))
    with Image.open(tmp_path / "out.zan") as image:
        assert image.info["icc_profile"] == ICC
        assert image.info["xmp"] == XMP if kind != "jpg" else "xmp" not in image.info
        if kind != "tif":
            assert image.info["exif"].endswith(EXIF[6:])
        numpy.testing.assert_array_equal(numpy.asarray(image), original)
    # A classic file stays as it was: no metadata.
    with Image.open(source) as image:
        image.save(tmp_path / "classic.zan")
    assert (tmp_path / "classic.zan").read_bytes()[:1] != b"\x89"
    # Pillow knows a framed file from its first bytes, without a name.
    with Image.open(io.BytesIO((tmp_path / "out.zan").read_bytes())) as image:
        assert image.format == "ZAN"


def test_the_batch_keeps_metadata_from_sources_to_png_outputs(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    pixels = textured(30, 50)
    _source_with_metadata(folder, "png", pixels)
    archive, restored = tmp_path / "zan", tmp_path / "png"
    run = lambda *arguments: subprocess.run(  # noqa: E731
        [sys.executable, "-m", "zantro", *map(str, arguments)], capture_output=True, text=True,
        timeout=120, env=dict(os.environ))
    compressed = run("compress", folder, "-o", archive, "--framed", "--workers", 1)
    assert compressed.returncode == 0, compressed.stderr
    told = zantro.info((archive / "source.zan").read_bytes())
    assert (told.form, told.icc_profile, told.xmp) == ("framed", ICC, XMP)
    back = run("decompress", archive, "-o", restored, "--workers", 1)
    assert back.returncode == 0, back.stderr
    with Image.open(restored / "source.png") as image:
        assert image.info["icc_profile"] == ICC
        assert image.info["XML:com.adobe.xmp"] == XMP.decode()
        assert image.info["exif"].endswith(EXIF[6:])
        numpy.testing.assert_array_equal(numpy.asarray(image), pixels)
