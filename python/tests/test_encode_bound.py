"""No file outgrows the library's encode bound: the photographs of mate-backgrounds (which CI
installs), at every level, in both forms, with the default strips and with short ones."""

import pathlib

import numpy
import pytest
from PIL import Image

import zantro
from zantro import _zantro

PHOTOGRAPHS = sorted(pathlib.Path("/usr/share/backgrounds/mate/nature").glob("*.jpg"))


@pytest.mark.skipif(not PHOTOGRAPHS, reason="mate-backgrounds is not installed")
@pytest.mark.parametrize("path", PHOTOGRAPHS, ids=lambda path: path.stem)
def test_the_bound_holds_for_every_photograph(path):
    with Image.open(path) as image:
        pixels = numpy.asarray(image.convert("RGB"))
    height, width, _ = pixels.shape
    for level in (0, 1, 2):
        for framed, strip_rows in ((False, 0), (True, 0), (True, 16)):
            data = zantro.encode(pixels, level, threads=4, framed=framed, strip_rows=strip_rows)
            bound = _zantro.encode_bound(width, height, level, framed, strip_rows)
            assert len(data) <= bound, (level, framed, strip_rows)
