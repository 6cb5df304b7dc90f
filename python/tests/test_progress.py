"""Progress callables on encode and decode, the batch bar they move, the encoder's output
written into the bytes it returns, and the library's memory taken from the interpreter's."""

import io
import os
import subprocess
import sys

import numpy
import pytest

import zantro
from conftest import noise
from zantro.batch import report, tasks


@pytest.mark.parametrize("framed", [False, True])
@pytest.mark.parametrize("level", [0, 2])
def test_progress_grows_to_the_height(framed, level):
    image = noise(900, 1200, seed=3)
    told = []
    data = zantro.encode(image, level, threads=4, framed=framed, strip_rows=100,
                         progress=lambda done, total: told.append((done, total)))
    assert data == zantro.encode(image, level, framed=framed, strip_rows=100)
    assert told[-1] == (900, 900)
    assert [done for done, _ in told] == sorted(done for done, _ in told)
    assert {total for _, total in told} == {900}
    assert len(told) >= (9 if framed else 3)
    told.clear()
    numpy.testing.assert_array_equal(zantro.decode(data, progress=lambda d, t: told.append(d)),
                                     image)
    assert told[-1] == 900


class Enough(Exception):
    pass


@pytest.mark.parametrize("framed", [False, True])
def test_an_exception_from_progress_stops_the_call_and_is_raised(framed):
    image = noise(600, 1200, seed=4)
    calls = []

    def stop(done, total):
        calls.append(done)
        raise Enough(done)

    with pytest.raises(Enough):
        zantro.encode(image, 0, framed=framed, strip_rows=100, progress=stop)
    assert len(calls) == 1
    data = zantro.encode(image, 0, framed=framed, strip_rows=100)
    with pytest.raises(Enough):
        zantro.decode(data, progress=stop)
    assert len(calls) == 2


def test_progress_must_be_callable():
    with pytest.raises(TypeError, match="progress"):
        zantro.encode(noise(4, 4, seed=1), 0, progress=42)


@pytest.mark.parametrize("shape", [(0, 0), (1, 1), (3, 700), (480, 640)])
@pytest.mark.parametrize("framed", [False, True])
def test_the_returned_bytes_are_the_file_exactly(shape, framed):
    image = noise(*shape, seed=9)
    data = zantro.encode(image, 1, framed=framed)
    assert type(data) is bytes
    numpy.testing.assert_array_equal(zantro.decode(data), image)
    # Refusals still come from the library, with their status.
    with pytest.raises(zantro.ZantroError) as refused:
        zantro.encode(image, 3, framed=framed)
    assert refused.value.status == zantro.Status.UNSUPPORTED_LEVEL


class TerminalStream(io.StringIO):
    def isatty(self):
        return True


def test_the_bar_moves_within_an_image():
    pytest.importorskip("tqdm")
    stream = TerminalStream()
    progress = report.Progress(2, stream=stream)
    progress.within(50, 100)
    assert progress.bar.n == pytest.approx(0.5)
    progress.add(tasks.Result("a", "b", tasks.DONE))
    assert progress.bar.n == 1
    progress.within(25, 100)
    assert progress.bar.n == pytest.approx(1.25)
    progress.close()


def test_a_large_image_tells_the_batch_of_its_rows(tmp_path, monkeypatch):
    monkeypatch.setattr(tasks, "LARGE_IMAGE_PIXELS", 10_000)
    image = noise(200, 300, seed=5)
    source = tmp_path / "a.ppm"
    source.write_bytes(b"P6\n300 200\n255\n" + image.tobytes())
    told = []
    task = tasks.Task(kind="compress", source=str(source), output=str(tmp_path / "a.zan"))
    result = tasks.run_task(task, lambda done, total: told.append((done, total)))
    assert result.state == tasks.DONE, result.reason
    assert told and told[-1] == (200, 200)


def test_the_library_memory_is_the_interpreters():
    import tracemalloc
    image = noise(512, 512, seed=2)
    data = zantro.encode(image, 1)
    out = numpy.empty_like(image)
    tracemalloc.start()
    try:
        zantro.decode(data, out=out)
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    numpy.testing.assert_array_equal(out, image)
    # Decoding into out= allocates nothing in Python itself: what tracemalloc sees is the
    # library's coder models and rows, well over 100 KB.
    assert peak > 100_000


_LIMITED_ENCODE = """
import resource, sys, numpy, zantro
image = numpy.random.default_rng(1).integers(0, 256, (2000, 3000, 3), dtype=numpy.uint8)
expected = zantro.encode(image, 1)
size = int([l for l in open("/proc/self/status") if l.startswith("VmSize")][0].split()[1])
limit = size * 1024 + int(float(sys.argv[1]) * image.shape[0] * image.shape[1])
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
try:
    print("same" if zantro.encode(image, 1) == expected else "differs")
except MemoryError as error:
    print(type(error).__name__)
"""


@pytest.mark.skipif(os.environ.get("ZANTRO_SANITIZED") == "1",
                    reason="a sanitizer's shadow memory leaves no room under an address limit")
@pytest.mark.parametrize("bytes_per_pixel, outcome", [(12, "same"), (1, "ZantroMemoryError")])
def test_encoding_under_an_address_limit_needs_no_room_for_the_bound(bytes_per_pixel, outcome):
    # 12 bytes a pixel of address space hold the exact file and the coder's work, but not
    # also the bound (9.4 bytes a pixel at level 1): the encoder then writes the exact size.
    # With too little for any way, the library's MemoryError comes out as itself.
    done = subprocess.run([sys.executable, "-c", _LIMITED_ENCODE, str(bytes_per_pixel)],
                          capture_output=True, text=True, check=True)
    assert done.stdout.strip() == outcome, done.stderr
