"""Dense strips from Python: encode and decode them, what info tells of them, the Pillow
plugin's save(..., dense=True) and the batch command's --dense."""

import os
import subprocess
import sys

import numpy
import pytest
from PIL import Image

import zantro
from conftest import noise, textured


@pytest.mark.parametrize("make", [lambda: textured(70, 90), lambda: noise(33, 17),
                                  lambda: numpy.zeros((1, 1, 3), numpy.uint8)])
def test_dense_files_round_trip_with_the_same_bytes_at_every_thread_count(make):
    image = make()
    data = zantro.encode(image, dense=True, strip_rows=16)
    assert data[:4] == b"\x89ZAN" and data[8] == 2
    assert zantro.encode(image, dense=True, strip_rows=16, threads=4) == data
    numpy.testing.assert_array_equal(zantro.decode(data, threads=3), image)
    told = zantro.verify(data)
    assert (told.form, told.version, told.coding) == ("framed", (2, 0), "dense")
    assert "coding='dense'" in repr(told)


def test_photographs_shrink(photo):
    assert len(zantro.encode(photo, dense=True)) < 0.95 * len(zantro.encode(photo, framed=True))
    assert zantro.info(zantro.encode(photo, framed=True)).coding == "classic"
    assert zantro.info(zantro.encode(photo)).coding == "classic"


@pytest.mark.parametrize("level", [1, 2])
def test_other_levels_refuse_dense_strips(level):
    with pytest.raises(ValueError, match="level 0 only"):
        zantro.encode(textured(8, 8), level, dense=True)


def test_pillow_saves_dense_files(tmp_path, photo):
    path = tmp_path / "photo.zan"
    Image.fromarray(photo).save(path, dense=True)
    assert zantro.info(path.read_bytes()).coding == "dense"
    with Image.open(path) as image:
        assert image.info.get("dense") is True
        numpy.testing.assert_array_equal(numpy.asarray(image), photo)


def run_command(*arguments):
    return subprocess.run([sys.executable, "-m", "zantro", *map(str, arguments)],
                          capture_output=True, text=True, timeout=120, env=dict(os.environ))


def test_the_batch_writes_dense_files(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    pixels = textured(40, 50, seed=3)
    Image.fromarray(pixels).save(folder / "a.png")
    done = run_command("compress", folder, "-o", tmp_path / "out", "--dense", "--verify")
    assert done.returncode == 0, done.stderr
    data = (tmp_path / "out" / "a.zan").read_bytes()
    assert zantro.info(data).coding == "dense"
    numpy.testing.assert_array_equal(zantro.decode(data), pixels)
    refused = run_command("compress", folder, "-o", tmp_path / "other", "--dense", "--level", 1)
    assert refused.returncode != 0
    assert "--dense codes at level 0 only" in refused.stderr
    assert not (tmp_path / "other").exists()
