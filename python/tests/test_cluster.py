"""The batch command on a real dask.distributed cluster: a scheduler and workers started as
processes of their own on 127.0.0.1, each in a folder of its own, and the batch given
relative paths from a third; a worker that cannot see the files, and a scheduler without
workers."""

import contextlib
import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import time

import numpy
import pytest
from PIL import Image

import zantro
from conftest import noise, textured

distributed = pytest.importorskip("distributed")

# The package as the workers import it: an absolute path, as they run in other folders.
_PACKAGE_PARENT = str(pathlib.Path(zantro.__file__).resolve().parents[1])
_START_SECONDS = 30
_RUN_SECONDS = 60


def _environment():
    return {**os.environ, "PYTHONPATH": _PACKAGE_PARENT,
            "DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT": "5s"}


def _start(module_arguments, folder, prefix=()):
    folder.mkdir(parents=True, exist_ok=True)
    log = open(folder / "log.txt", "ab")
    try:
        return subprocess.Popen([*prefix, sys.executable, "-m", *module_arguments], cwd=folder,
                                env=_environment(), stdin=subprocess.DEVNULL, stdout=log,
                                stderr=log, start_new_session=True)
    finally:
        log.close()


def _stop(process):
    # Each process leads a session of its own, so that a worker's children go with it.
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGTERM)
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGKILL)
        process.wait(timeout=5)


def _hiding(folder):
    """A command prefix that runs a command in a mount namespace of its own, where an empty
    tmpfs covers folder; None where this machine does not allow it (no root, no unshare)."""
    unshare = shutil.which("unshare")
    if unshare is None:
        return None
    prefix = [unshare, "-m", "--propagation", "private", "sh", "-c",
              'mount -t tmpfs zantro-hidden "$0" && exec "$@"', str(folder)]
    probe = subprocess.run([*prefix, "sh", "-c", f'test ! -e "{folder}/photos"'],
                           capture_output=True, timeout=10)
    return prefix if probe.returncode == 0 else None


@contextlib.contextmanager
def cluster(base, workers):
    """A scheduler, in base/scheduler, and one worker process per entry of workers (a command
    prefix, () for none), each in base/worker<n>; yields the scheduler's address once every
    worker has joined, and stops them all."""
    scheduler_file = base / "scheduler" / "scheduler.json"
    processes = [_start(["distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
                         "--no-dashboard", "--idle-timeout", "120",
                         "--scheduler-file", str(scheduler_file)], base / "scheduler")]
    try:
        deadline = time.monotonic() + _START_SECONDS
        while not scheduler_file.exists() or not scheduler_file.read_text().strip():
            assert time.monotonic() < deadline, "the scheduler did not start"
            assert processes[0].poll() is None, (base / "scheduler" / "log.txt").read_text()
            time.sleep(0.05)
        address = json.loads(scheduler_file.read_text())["address"]
        for index, prefix in enumerate(workers):
            processes.append(_start(["distributed.cli.dask_worker", address, "--host",
                                     "127.0.0.1", "--nthreads", "1", "--no-nanny",
                                     "--no-dashboard", "--death-timeout", "30"],
                                    base / f"worker{index}", prefix))
        if workers:
            with distributed.Client(address, timeout=_START_SECONDS) as client:
                client.wait_for_workers(len(workers), timeout=_START_SECONDS)
        yield address
    finally:
        for process in reversed(processes):
            _stop(process)


@pytest.fixture
def photos(tmp_path):
    """tmp_path/client, the batch's working folder, holding photos/ (five images, two in a
    subfolder); returns it and the pixels by relative stem."""
    client = tmp_path / "client"
    (client / "photos" / "cats").mkdir(parents=True)
    pixels = {}
    for index, stem in enumerate(["a", "b", "c", "cats/d", "cats/e"]):
        pixels[stem] = textured(30 + 9 * index, 41 + 4 * index, seed=index)
        Image.fromarray(pixels[stem]).save(client / "photos" / f"{stem}.png")
    return client, pixels


def run_batch(folder, *arguments):
    return subprocess.run([sys.executable, "-m", "zantro", *map(str, arguments)], cwd=folder,
                          capture_output=True, text=True, timeout=_RUN_SECONDS,
                          env=_environment())


def test_relative_paths_reach_workers_started_elsewhere(tmp_path, photos):
    client, pixels = photos
    with cluster(tmp_path, workers=[(), ()]) as address:
        there = run_batch(client, "compress", "photos", "-o", "archive", "--verify",
                          "--scheduler", address)
        back = run_batch(client, "decompress", "archive", "-o", "restored", "--scheduler",
                         address)
    assert there.returncode == 0, there.stdout + there.stderr
    assert "5 images: 5 done, 0 skipped, 0 failed" in there.stdout
    # The report names the files as the user did.
    assert "photos/cats/d.png -> archive/cats/d.zan" in there.stderr
    assert back.returncode == 0, back.stdout + back.stderr
    for stem, image in pixels.items():
        numpy.testing.assert_array_equal(zantro.imread(client / "archive" / f"{stem}.zan"), image)
        with Image.open(client / "restored" / f"{stem}.png") as restored:
            numpy.testing.assert_array_equal(numpy.asarray(restored), image)


@pytest.mark.parametrize("seeing, sources", [
    (0, ["photos"]),
    (0, ["photos/a.png", "photos/c.png"]),  # files: checked through their folder
    (1, ["photos"]),
], ids=["alone", "alone-files", "beside-one-that-sees"])
def test_a_worker_that_cannot_see_the_files_is_named_once(tmp_path, photos, seeing, sources):
    client, pixels = photos
    hiding = _hiding(client)
    if hiding is None:
        pytest.skip("no mount namespace here (unshare -m needs root) to hide the files "
                    "from a worker")
    with cluster(tmp_path, workers=[hiding] + [()] * seeing) as address:
        run = run_batch(client, "compress", *sources, "-o", "archive", "--scheduler", address)
    blind = f"cannot see {client / 'photos'} (not a shared filesystem?)"
    assert run.stderr.count(blind) == 1, run.stderr
    assert "failures:" not in run.stdout, run.stdout
    if seeing:
        assert run.returncode == 0, run.stdout + run.stderr
        assert "5 images: 5 done, 0 skipped, 0 failed" in run.stdout
    else:
        assert run.returncode == 1
        assert "zantro: no worker can use the files at the paths given" in run.stderr
        count = 5 if sources == ["photos"] else len(sources)
        assert f"0 done, 0 skipped, 0 failed, {count} not run" in run.stdout
        assert list((client / "archive").iterdir()) == []


def test_no_workers_fails_after_the_wait(tmp_path, photos):
    client, _ = photos
    with cluster(tmp_path, workers=[]) as address:
        started = time.monotonic()
        run = run_batch(client, "compress", "photos", "-o", "archive", "--scheduler", address,
                        "--wait-workers", "1")
        seconds = time.monotonic() - started
    assert run.returncode == 1
    assert f"zantro: the scheduler at {address} has no workers (waited 1 s" in run.stderr
    assert "5 not run" in run.stdout
    assert seconds < _RUN_SECONDS / 2


def test_a_worker_killed_mid_task_leaves_no_temporary(tmp_path):
    # Two workers: the image goes on to the second once the first, killed while it writes
    # the PNG, is gone; what the first left is removed by the batch.
    client = tmp_path / "client"
    (client / "archive").mkdir(parents=True)
    zantro.imwrite(client / "archive" / "big.zan", noise(3000, 3000, seed=4))
    with cluster(tmp_path, workers=[(), ()]) as address:
        batch = subprocess.Popen([sys.executable, "-m", "zantro", "decompress", "archive", "-o",
                                  "restored", "--png-level", "9", "--scheduler", address],
                                 cwd=client, env=_environment(), stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
        killed = None
        deadline = time.monotonic() + _RUN_SECONDS
        while killed is None and batch.poll() is None and time.monotonic() < deadline:
            for path in (client / "restored").glob(".big.png.*.tmp"):
                # .big.png.PID-RUN-XXXXXXXX.tmp: the writer's process id comes first.
                killed = int(path.name[len(".big.png."):].split("-")[0])
                os.kill(killed, signal.SIGKILL)
                break
            time.sleep(0.005)
        stdout, stderr = batch.communicate(timeout=_RUN_SECONDS)
    assert killed is not None, stdout + stderr
    assert batch.returncode == 0, stdout + stderr
    assert "1 images: 1 done, 0 skipped, 0 failed" in stdout
    assert sorted(os.listdir(client / "restored")) == ["big.png"]
