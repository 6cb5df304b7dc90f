"""Stopping the batch command: SIGTERM, SIGHUP or SIGINT to its process group or to the
parent alone, and a worker killed outright. Every stop leaves no temporary file, a summary
that counts exactly the outputs on the disk, and no traceback."""

import os
import pathlib
import re
import signal
import subprocess
import sys
import time

import pytest
from PIL import Image

from zantro.batch import runners, tasks
from conftest import textured

IMAGES = 30
SUMMARY = re.compile(r"(\d+) images: (\d+) done, (\d+) skipped, (\d+) failed(?:, (\d+) not run)?")


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    # One large PPM under many names: a run of several seconds, at no cost in disk space.
    top = tmp_path_factory.mktemp("signals")
    (top / "in").mkdir()
    first = top / "in" / "img00.ppm"
    Image.fromarray(textured(1800, 2000)).save(first)
    for index in range(1, IMAGES):
        os.link(first, top / "in" / f"img{index:02}.ppm")
    return top


def _start(folder, output, workers):
    return subprocess.Popen(
        [sys.executable, "-m", "zantro", "compress", str(folder / "in"), "-o", str(output),
         "--workers", str(workers), "--level", "2", "--verify"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)


def _wait_for_progress(process, lines):
    seen = []
    while len(seen) < lines:
        line = process.stderr.readline()
        if not line:
            break
        seen.append(line)
    return "".join(seen)


def _check_stop(process, output, number, early_stderr=""):
    try:
        stdout, stderr = process.communicate(timeout=60)
    finally:
        if process.poll() is None:  # a stop that hangs fails the test, and leaves nothing
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
    stderr = early_stderr + stderr
    assert process.returncode == 128 + number, (stdout, stderr)
    assert "Traceback" not in stdout + stderr and "Error" not in stderr, stderr
    assert sorted(p.name for p in output.glob(".*")) == [], "temporary files left"
    counts = SUMMARY.search(stdout)
    assert counts, stdout
    total, done, skipped, failed, not_run = (int(value or 0) for value in counts.groups())
    written = len(list(output.glob("*.zan"))) if output.exists() else 0
    assert (total, skipped, failed) == (IMAGES, 0, 0), stdout
    assert done == written and done + not_run == IMAGES, (stdout, written)
    return done


STOPS = {
    "SIGTERM to the group": (signal.SIGTERM, True, 3),
    "SIGHUP to the group": (signal.SIGHUP, True, 3),
    "SIGINT to the group": (signal.SIGINT, True, 3),
    "SIGINT to the parent": (signal.SIGINT, False, 3),
    "SIGTERM to the parent": (signal.SIGTERM, False, 3),
    "SIGTERM, one process": (signal.SIGTERM, True, 1),
    "SIGINT, one process": (signal.SIGINT, False, 1),
}


@pytest.mark.parametrize("moment", ["mid-run", "at start"])
@pytest.mark.parametrize("stop", STOPS.values(), ids=STOPS.keys())
def test_a_stop_leaves_only_whole_outputs_and_counts_them(folder, tmp_path, stop, moment):
    number, group, workers = stop
    output = tmp_path / "out"
    process = _start(folder, output, workers)
    early = ""
    if moment == "mid-run":
        early = _wait_for_progress(process, 3)
    else:
        # The output folder is made just before the workers start, signals handled by then.
        deadline = time.monotonic() + 30
        while not output.exists() and time.monotonic() < deadline:
            time.sleep(0.001)
    if group:
        os.killpg(process.pid, number)
    else:
        process.send_signal(number)
    done = _check_stop(process, output, number, early)
    if moment == "mid-run":
        assert 3 <= done < IMAGES


def test_a_second_signal_does_not_wait_for_the_workers(folder, tmp_path):
    output = tmp_path / "out"
    process = _start(folder, output, 3)
    early = _wait_for_progress(process, 1)
    process.send_signal(signal.SIGTERM)
    process.send_signal(signal.SIGTERM)
    _check_stop(process, output, signal.SIGTERM, early)


def test_a_worker_killed_while_writing_leaves_no_temporary(tmp_path):
    from crash_helper import die_while_writing

    work = []
    for name in ["a", "crash", "b", "c"]:
        Image.fromarray(textured(9, 9)).save(tmp_path / f"{name}.png")
        work.append(tasks.Task("compress", str(tmp_path / f"{name}.png"),
                               str(tmp_path / "out" / f"{name}.zan")))
    (tmp_path / "out").mkdir()
    results = {pathlib.Path(r.source).stem: r
               for r in runners.run_local(work, 2, die_while_writing)}
    assert results.pop("crash").reason == "the worker process died (killed by signal 9)"
    assert {r.state for r in results.values()} == {tasks.DONE}
    assert sorted(os.listdir(tmp_path / "out")) == ["a.zan", "b.zan", "c.zan"]
