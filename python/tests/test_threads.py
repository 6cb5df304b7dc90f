"""Threads: the GIL is released while the library codes, and concurrent calls agree with
one-at-a-time ones."""

import concurrent.futures
import threading
import time

import numpy
import pytest

import zantro
from conftest import textured

THREADS = 8


def test_eight_threads_give_the_bytes_of_one():
    images = [textured(120 + 7 * i, 90 + 5 * i, seed=i) for i in range(2 * THREADS)]
    jobs = [(image, i % 3) for i, image in enumerate(images)]
    alone = [zantro.encode(image, level) for image, level in jobs]
    with concurrent.futures.ThreadPoolExecutor(THREADS) as pool:
        together = list(pool.map(lambda job: zantro.encode(*job), jobs))
        decoded = list(pool.map(zantro.decode, together))
    assert together == alone
    for image, pixels in zip(images, decoded):
        numpy.testing.assert_array_equal(pixels, image)


@pytest.mark.parametrize("direction", ["encode", "decode"])
def test_other_threads_run_while_an_image_is_coded(direction):
    image = textured(2048, 2048)
    data = zantro.encode(image)
    work = (lambda: zantro.encode(image)) if direction == "encode" else (lambda: zantro.decode(data))
    started = time.perf_counter()
    work()
    alone = time.perf_counter() - started

    # While another thread codes, this one keeps waking up; if the call held the GIL, one
    # wake-up would wait for the whole call.
    running = threading.Event()
    finished = threading.Event()

    def code():
        running.set()
        work()
        finished.set()

    worker = threading.Thread(target=code)
    worker.start()
    running.wait()
    longest = 0.0
    last = time.perf_counter()
    while not finished.is_set():
        time.sleep(0.001)
        now = time.perf_counter()
        longest = max(longest, now - last)
        last = now
    worker.join()
    assert longest < alone / 2, (longest, alone)
