"""python3 -m zantro: folders of PNG and TIFF files to .zan and back, on local processes and
on a dask.distributed cluster; refusals, failures, and outputs never overwritten."""

import os
import pathlib
import struct
import subprocess
import sys
import zlib

import numpy
import pytest
from PIL import Image

import zantro
from zantro.batch import runners as _batch_runners, tasks as _batch_tasks
from conftest import noise, textured


def run_command(*arguments, **environment):
    return subprocess.run([sys.executable, "-m", "zantro", *map(str, arguments)],
                          capture_output=True, text=True, timeout=120,
                          env={**os.environ, **environment})


@pytest.fixture(scope="module")
def images(tmp_path_factory):
    """A folder of 20 PNG and TIFF images of assorted sizes (TIFFs in a subfolder) and one
    truncated PNG; returns the folder and each good image's pixels by relative stem."""
    folder = tmp_path_factory.mktemp("images")
    (folder / "scans").mkdir()
    pixels = {}
    for index in range(20):
        height, width = 20 + 7 * index, 31 + 5 * index
        image = (textured if index % 2 else noise)(height, width, seed=index)
        stem = f"photo{index:02}" if index < 10 else f"scans/scan{index:02}"
        Image.fromarray(image).save(folder / (stem + (".png" if index < 10 else ".tif")))
        pixels[stem] = image
    whole = folder / "photo00.png"
    (folder / "broken.png").write_bytes(whole.read_bytes()[: whole.stat().st_size // 2])
    (folder / "notes.txt").write_text("not an image")
    return folder, pixels


def check_outputs(folder, pixels, suffix=".zan"):
    for stem, image in pixels.items():
        path = folder / (stem + suffix)
        if suffix == ".zan":
            decoded = zantro.imread(path)
        else:
            with Image.open(path) as written:
                decoded = numpy.asarray(written)
        numpy.testing.assert_array_equal(decoded, image, err_msg=stem)


def snapshot(folder):
    return {path: (path.stat().st_ino, path.stat().st_mtime_ns)
            for path in pathlib.Path(folder).rglob("*")}


def check_run(run, done, skipped=0):
    assert run.returncode == 1, run.stderr
    assert f"21 images: {done} done, {skipped} skipped, 1 failed (1 other files ignored)" \
        in run.stdout, run.stdout
    assert "broken.png: PNG file is damaged or truncated: the file ends early" in run.stdout


def test_local_processes_then_nothing_written_again(images, tmp_path):
    folder, pixels = images
    archive = tmp_path / "archive"
    first = run_command("compress", folder, "-o", archive, "--workers", 2, "--verify",
                        "--level", 1)
    check_run(first, done=20)
    assert "[21/21]" in first.stderr  # a line per image when standard error is no terminal
    check_outputs(archive, pixels)
    assert all(zantro.info((archive / f"{stem}.zan").read_bytes()).level == 1 for stem in pixels)

    before = snapshot(archive)
    second = run_command("compress", folder, "-o", archive, "--workers", 1)
    check_run(second, done=0, skipped=20)
    assert snapshot(archive) == before

    forced = run_command("compress", folder / "photo03.png", "-o", archive, "--force")
    assert forced.returncode == 0, forced.stdout
    assert snapshot(archive)[archive / "photo03.zan"] != before[archive / "photo03.zan"]

    restored = tmp_path / "restored"
    back = run_command("decompress", archive, "-o", restored, "--verify")
    assert back.returncode == 0, back.stdout
    assert "20 images: 20 done, 0 skipped, 0 failed" in back.stdout
    check_outputs(restored, pixels, ".png")


def test_dask_cluster(images, tmp_path):
    distributed = pytest.importorskip("distributed")
    folder, pixels = images
    archive = tmp_path / "archive"
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        run = run_command("compress", folder, "-o", archive, "--scheduler",
                          cluster.scheduler_address, "--verify")
        check_run(run, done=20)
        check_outputs(archive, pixels)
        back = run_command("decompress", archive, "-o", tmp_path / "restored", "--format", "ppm",
                           "--scheduler", cluster.scheduler_address)
    assert back.returncode == 0, back.stdout
    check_outputs(tmp_path / "restored", pixels, ".ppm")


def test_a_dead_worker_fails_its_own_image_only(tmp_path):
    from crash_helper import die_on_crash_files

    tasks = []
    for name in ["a", "crash", "b", "c", "d", "e"]:
        Image.fromarray(textured(9, 9)).save(tmp_path / f"{name}.png")
        tasks.append(_batch_tasks.Task("compress", str(tmp_path / f"{name}.png"),
                                       str(tmp_path / f"{name}.zan")))
    results = {pathlib.Path(r.source).stem: r
               for r in _batch_runners.run_local(tasks, 2, die_on_crash_files)}
    assert results.pop("crash").reason == "the worker process died (killed by signal 9)"
    assert {r.state for r in results.values()} == {_batch_tasks.DONE} and len(results) == 5


def test_unreachable_scheduler(images, tmp_path):
    run = run_command("compress", images[0], "-o", tmp_path, "--scheduler", "tcp://127.0.0.1:9",
                      DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT="1s")
    assert run.returncode == 1
    assert "zantro: cannot reach the scheduler at tcp://127.0.0.1:9" in run.stderr


@pytest.mark.parametrize("output_format", ["png", "bmp", "ppm"])
def test_decompress_formats(tmp_path, output_format):
    image = textured(13, 17)
    zantro.imwrite(tmp_path / "a.zan", image)
    run = run_command("decompress", tmp_path / "a.zan", "-o", tmp_path / "out", "--format",
                      output_format, "--verify")
    assert run.returncode == 0, run.stdout
    check_outputs(tmp_path / "out", {"a": image}, "." + output_format)


def test_missing_sources_fail_and_the_others_go_on(tmp_path):
    (tmp_path / "in").mkdir()
    Image.fromarray(textured(9, 9)).save(tmp_path / "in" / "a.png")
    run = run_command("compress", tmp_path / "in", tmp_path / "missing.png", "-o",
                      tmp_path / "out", "--workers", 1)
    assert run.returncode == 1
    assert "missing.png: No such file or directory" in run.stdout
    assert os.listdir(tmp_path / "out") == ["a.zan"]


def _png_rgb16(path):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\0" + bytes(4 * 6) for _ in range(4))
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 16, 2, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def _frames(path):
    first, second = (Image.fromarray(textured(8, 8, seed=s)) for s in (1, 2))
    first.save(path, save_all=True, append_images=[second])


REFUSED = {
    "rgba.png": (lambda p: Image.new("RGBA", (4, 4)).save(p), "alpha channel (mode RGBA)"),
    "la.png": (lambda p: Image.new("LA", (4, 4)).save(p), "alpha channel (mode LA)"),
    "clear.png": (lambda p: Image.new("P", (4, 4)).save(p, transparency=0), "alpha channel (mode P)"),
    "grey.png": (lambda p: Image.new("L", (4, 4)).save(p), "greyscale (mode L)"),
    "bilevel.png": (lambda p: Image.new("1", (4, 4)).save(p), "greyscale (mode 1)"),
    "grey16.png": (lambda p: Image.fromarray(numpy.zeros((4, 4), numpy.uint16)).save(p),
                   "greyscale (mode I"),
    "cmyk.jpg": (lambda p: Image.new("CMYK", (4, 4)).save(p), "mode CMYK, not RGB"),
    "rgb16.png": (_png_rgb16, "samples of more than 8 bits"),
    "maxval.ppm": (lambda p: p.write_bytes(b"P3 2 1 100\n1 2 3 4 5 6\n"), "samples up to 100"),
    "header.ppm": (lambda p: p.write_bytes(b"P6 2 x 255\n" + bytes(12)), "PPM header ends early"),
    "short.ppm": (lambda p: p.write_bytes(b"P6 2 2 255\n" + bytes(11)),
                  "PPM pixel data is truncated: 11 of 12 bytes"),
    "maxval0.ppm": (lambda p: p.write_bytes(b"P6 2 2 0\n" + bytes(12)),
                    "maximum sample value 0 is outside 1 to 255"),
    "frames.tif": (_frames, "has 2 frames"),
}


@pytest.mark.parametrize("name", REFUSED.keys())
def test_refusals_name_their_reason(tmp_path, name):
    make, reason = REFUSED[name]
    make(tmp_path / name)
    with pytest.raises(_batch_tasks.TaskError) as caught:
        _batch_tasks.read_pixels(tmp_path / name)
    assert reason in str(caught.value)


def test_a_palette_without_transparency_is_expanded_exactly(tmp_path):
    image = Image.fromarray(textured(10, 12)).quantize(16)
    image.save(tmp_path / "palette.png")
    expected = numpy.asarray(image.convert("RGB"))
    numpy.testing.assert_array_equal(_batch_tasks.read_pixels(tmp_path / "palette.png"), expected)


def test_an_image_alone_codes_on_the_spare_cores(tmp_path):
    # One image and several cores: the image is coded on several threads, with the bytes and
    # pixels of one thread.
    pixels = textured(300, 400, seed=7)
    Image.fromarray(pixels, "RGB").save(tmp_path / "big.png")
    compressed = run_command("compress", tmp_path / "big.png", "-o", tmp_path / "out",
                             "--level", 2)
    assert compressed.returncode == 0, compressed.stdout
    data = (tmp_path / "out" / "big.zan").read_bytes()
    assert data == zantro.encode(pixels, 2)
    restored = run_command("decompress", tmp_path / "out", "-o", tmp_path / "back")
    assert restored.returncode == 0, restored.stdout
    assert numpy.array_equal(numpy.asarray(Image.open(tmp_path / "back" / "big.png")), pixels)


def test_the_summary_names_temporaries_it_could_not_remove():
    from zantro.batch import report

    lost = _batch_tasks.Result("a.png", "out/a.zan", _batch_tasks.FAILED, "the worker died",
                               leftovers=("out/.a.zan.77-0f0f0f0f.tmp",))
    text = report.summary("compress", [lost], 0, 1.0)
    assert "temporary files of dead workers that could not be removed:\n" \
           "  out/.a.zan.77-0f0f0f0f.tmp\n" in text
