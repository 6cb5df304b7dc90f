"""python3 -m zantro: sources that would share an output stop the run before any work;
--keep-extension names outputs apart and decompress names them back; outputs larger than
their sources are counted; command lines that cannot be carried out get one line and
status 2."""

import os
import subprocess
import sys

import numpy
import pytest
from PIL import Image

import zantro
from conftest import noise, textured


def run_command(folder, *arguments):
    return subprocess.run([sys.executable, "-m", "zantro", *map(str, arguments)], cwd=folder,
                          capture_output=True, text=True, timeout=120)


@pytest.fixture
def mixed(tmp_path):
    """mixed/ holding x.jpg, x.png and x.ppm (three sources of one name) and y.png; returns
    the pixels each .zan must hold, by source name."""
    folder = tmp_path / "mixed"
    folder.mkdir()
    image = Image.fromarray(textured(40, 48))
    pixels = {}
    for name in ["x.png", "x.ppm", "x.jpg", "y.png"]:
        image.save(folder / name)
        with Image.open(folder / name) as saved:
            pixels[name] = numpy.asarray(saved.convert("RGB"))
    return pixels


def test_sources_sharing_an_output_stop_the_run(tmp_path, mixed):
    run = run_command(tmp_path, "compress", "mixed", "-o", "archive")
    assert run.returncode == 2
    assert "  archive/x.zan <- mixed/x.jpg, mixed/x.png, mixed/x.ppm\n" in run.stderr
    assert "--keep-extension" in run.stderr
    assert "y.png" not in run.stderr
    assert not (tmp_path / "archive").exists()


def test_keep_extension_names_outputs_apart_and_decompress_names_them_back(tmp_path, mixed):
    run = run_command(tmp_path, "compress", "mixed", "-o", "archive", "--keep-extension")
    assert run.returncode == 0, run.stdout + run.stderr
    assert sorted(os.listdir(tmp_path / "archive")) == [name + ".zan" for name in sorted(mixed)]
    for name, pixels in mixed.items():
        numpy.testing.assert_array_equal(zantro.imread(tmp_path / "archive" / f"{name}.zan"),
                                         pixels)
    # An extension of the output's format is kept, any other gets the format's after it.
    expected = {
        "png": ["x.jpg.png", "x.png", "x.ppm.png", "y.png"],
        "ppm": ["x.jpg.ppm", "x.png.ppm", "x.ppm", "y.png.ppm"],
    }
    for output_format, names in expected.items():
        back = run_command(tmp_path, "decompress", "archive", "-o", output_format, "--format",
                           output_format)
        assert back.returncode == 0, back.stdout + back.stderr
        assert sorted(os.listdir(tmp_path / output_format)) == names


@pytest.mark.parametrize("arguments, hint", [
    # The same name in two folders: keeping the extension does not tell them apart.
    (["compress", "a/x.png", "b/x.png", "-o", "out"], "rename the sources"),
    (["compress", "a/x.png", "b/x.png", "-o", "out", "--keep-extension"], "rename the sources"),
    # x.zan and x.png.zan both restore to x.png.
    (["decompress", "zans", "-o", "out"], "rename the sources"),
])
def test_collisions_that_keep_extension_cannot_part(tmp_path, arguments, hint):
    for folder in ["a", "b", "zans"]:
        (tmp_path / folder).mkdir()
    for path in ["a/x.png", "b/x.png"]:
        Image.fromarray(textured(8, 8)).save(tmp_path / path)
    for path in ["zans/x.zan", "zans/x.png.zan"]:
        zantro.imwrite(tmp_path / path, textured(8, 8))
    run = run_command(tmp_path, *arguments)
    assert run.returncode == 2
    assert " <- " in run.stderr and hint in run.stderr
    assert "--keep-extension names" not in run.stderr
    assert not (tmp_path / "out").exists()


def test_one_file_named_twice_is_one_input(tmp_path, mixed):
    run = run_command(tmp_path, "compress", "mixed/y.png", "mixed", "mixed/y.png", "-o",
                      "archive", "--keep-extension", "--workers", 1)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "4 images: 4 done" in run.stdout


def test_the_summary_counts_outputs_larger_than_their_sources(tmp_path, photo):
    (tmp_path / "in").mkdir()
    Image.fromarray(photo).save(tmp_path / "in" / "photo.png")
    Image.fromarray(photo).save(tmp_path / "in" / "photo.jpg", quality=90)
    Image.fromarray(noise(64, 64)).save(tmp_path / "in" / "noise.bmp")
    run = run_command(tmp_path, "compress", "in", "-o", "out", "--keep-extension")
    assert run.returncode == 0, run.stdout
    larger = sorted(name for name in os.listdir(tmp_path / "in")
                    if (tmp_path / "out" / f"{name}.zan").stat().st_size
                    > (tmp_path / "in" / name).stat().st_size)
    assert "photo.jpg" in larger and "photo.png" not in larger
    counted = ("1 output larger than its source (a JPEG)" if len(larger) == 1 else
               f"{len(larger)} outputs larger than their sources (1 of them JPEG)")
    assert f"\n{counted}\nJPEG sources do not shrink: " in run.stdout, run.stdout

    only_png = run_command(tmp_path, "compress", "in/small.png", "-o", "png")
    assert "larger than" not in only_png.stdout and "JPEG" not in only_png.stdout
    # Decompressed images are larger by nature: not worth a line.
    back = run_command(tmp_path, "decompress", "out", "-o", "back", "--format", "bmp")
    assert back.returncode == 0 and "larger than" not in back.stdout


@pytest.mark.parametrize("arguments, message", [
    (["compress", "-", "-o", "out"], "zantro: - (standard input) cannot be a source"),
    (["decompress", "in", "-", "-o", "out"], "zantro: - (standard input) cannot be a source"),
    (["compress", "in", "-o", "-"], "zantro: -o - (standard output) cannot hold outputs"),
    (["compress", "in", "-o", "afile"], "zantro: -o afile: afile is not a folder"),
    (["compress", "in", "-o", "afile/sub"], "afile is not a folder"),
    (["compress", "in", "-o", "out", "--scheduler", "http://127.0.0.1:8787"],
     "zantro: http://127.0.0.1:8787 is a web address (the dashboard's); a scheduler's "
     "address has the form tcp://host:8786, here probably tcp://127.0.0.1:8786"),
    (["compress", "in", "-o", "out", "--scheduler", "ftp://host:21"],
     "unknown address scheme 'ftp'"),
    (["compress", "in", "-o", "out", "--scheduler", "tcp://127.0.0.1"],
     "tcp://127.0.0.1 is not a host and port"),
])
def test_command_lines_that_cannot_be_carried_out(tmp_path, arguments, message):
    (tmp_path / "in").mkdir()
    Image.fromarray(textured(8, 8)).save(tmp_path / "in" / "a.png")
    (tmp_path / "afile").write_text("kept")
    run = run_command(tmp_path, *arguments)
    assert run.returncode == 2
    assert run.stderr.startswith("zantro: ") and message in run.stderr, run.stderr
    assert run.stderr.count("\n") == 1, run.stderr
    assert run.stdout == ""
    assert sorted(os.listdir(tmp_path)) == ["afile", "in"]
    assert (tmp_path / "afile").read_text() == "kept"


def test_a_file_called_dash_is_read_as_dot_slash_dash(tmp_path):
    Image.fromarray(textured(8, 8)).save(tmp_path / "-", format="PNG")
    run = run_command(tmp_path, "compress", "./-", "-o", "out")
    assert run.returncode == 0, run.stdout + run.stderr
    assert os.listdir(tmp_path / "out") == ["-.zan"]


def test_sources_that_are_not_regular_files_are_skipped_never_opened(tmp_path):
    # A FIFO opened for reading would wait for a writer for good; the run must end.
    folder = tmp_path / "photos"
    folder.mkdir()
    Image.fromarray(textured(8, 8)).save(folder / "a.png")
    for name in ["x.ppm", "y.png", "notes.txt"]:
        os.mkfifo(folder / name)
    os.mkfifo(tmp_path / "named.png")
    run = run_command(tmp_path, "compress", "photos", "named.png", "-o", "archive",
                      "--workers", 1)
    assert run.returncode == 0, run.stdout + run.stderr
    for path in ["photos/notes.txt", "photos/x.ppm", "photos/y.png", "named.png"]:
        assert run.stderr.count(f"zantro: {path}: skipped: a FIFO, not a regular file\n") == 1
    assert "1 images: 1 done, 0 skipped, 0 failed (4 other files ignored)" in run.stdout
    assert os.listdir(tmp_path / "archive") == ["a.zan"]


def test_a_fifo_put_in_place_of_a_source_is_refused_without_waiting(tmp_path):
    # Put there after the plan: each reader refuses it at once.
    from zantro.batch import tasks
    for name in ["late.ppm", "late.png", "late.jpg"]:
        os.mkfifo(tmp_path / name)
        with pytest.raises(tasks.TaskError, match="not a regular file"):
            tasks.read_pixels(tmp_path / name)
    zantro.imwrite(tmp_path / "a.zan", textured(4, 4))
    os.rename(tmp_path / "late.png", tmp_path / "b.zan")
    result = tasks.run_task(tasks.Task("decompress", str(tmp_path / "b.zan"),
                                       str(tmp_path / "b.png")))
    assert result.state == tasks.FAILED and "not a regular file" in result.reason
