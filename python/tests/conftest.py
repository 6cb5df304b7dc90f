"""Shared fixtures: a real photograph and generated images of awkward sizes."""

import os
import pathlib

import numpy
import pytest
from PIL import Image

REPOSITORY = pathlib.Path(os.environ.get("ZANTRO_SOURCE_DIR",
                                         pathlib.Path(__file__).resolve().parents[2]))
SAMPLE_PPM = REPOSITORY / "samples" / "astronaut.ppm"


@pytest.fixture(scope="session")
def photo():
    """The repository's sample photograph, 512 x 512, as a (height, width, 3) uint8 array."""
    with Image.open(SAMPLE_PPM) as image:
        return numpy.asarray(image.convert("RGB"))


def textured(height, width, seed=0):
    """A compressible image: smooth ramps with noise, different in every channel."""
    rng = numpy.random.default_rng(seed)
    rows = numpy.arange(height)[:, None, None]
    columns = numpy.arange(width)[None, :, None]
    ramps = rows * numpy.array([1, 2, 3]) + columns * numpy.array([3, 1, 2])
    return ((ramps + rng.integers(0, 12, (height, width, 3))) % 256).astype(numpy.uint8)


def noise(height, width, seed=0):
    return numpy.random.default_rng(seed).integers(0, 256, (height, width, 3), dtype=numpy.uint8)
