"""The batch command and the zantro command follow one rule for where outputs land: in a
sticky world-writable folder, another user's link (at any step) is refused, and so is
another user's FIFO or file in place of the output; the caller's own links, the folder
owner's, and every link elsewhere are followed. One table, both front ends."""

import os
import subprocess
import sys

import pytest
from PIL import Image

from conftest import textured

# nobody: the other user, whose links and files take root to make.
OTHER = 65534
DENIED = "Permission denied"

# (row, output folder, where the output lands when followed or None when refused, the
# reason, whether it takes root). The command writes FOLDER/a.zan, the batch -o FOLDER.
ROWS = [
    ("another user's link to a folder", "shared/other", None, DENIED, True),
    ("another user's link on the way", "shared/other/sub", None, DENIED, True),
    ("another user's file in place of the output", "planted", None, DENIED, True),
    ("another user's FIFO in place of the output", "piped", None, DENIED, True),
    ("the caller's own link", "shared/mine", "mine", None, False),
    ("the folder owner's link", "theirs/other", "victim", None, True),
    ("another user's link in an ordinary folder", "private/other", "victim", None, True),
]


@pytest.fixture
def layout(tmp_path):
    """tmp_path with a.png; victim/ (with sub/) and mine/, the folders links lead to; shared/
    (sticky, the caller's), theirs/ (sticky, the other user's) and private/ (ordinary), each
    with other -> ../victim, of the other user, and shared/mine -> ../mine; planted/ and
    piped/ (sticky) holding the other user's a.zan, a file and a FIFO."""
    root = os.geteuid() == 0
    Image.fromarray(textured(12, 10)).save(tmp_path / "a.png")
    (tmp_path / "victim" / "sub").mkdir(parents=True)
    (tmp_path / "mine").mkdir()
    for folder in ["shared", "theirs", "private", "planted", "piped"]:
        (tmp_path / folder).mkdir()
        os.chmod(tmp_path / folder, 0o755 if folder == "private" else 0o1777)
    for folder in ["shared", "theirs", "private"]:
        os.symlink("../victim", tmp_path / folder / "other")
        if root:
            os.lchown(tmp_path / folder / "other", OTHER, OTHER)
    os.symlink("../mine", tmp_path / "shared" / "mine")
    (tmp_path / "planted" / "a.zan").write_bytes(b"theirs\n")
    os.mkfifo(tmp_path / "piped" / "a.zan")
    if root:
        os.chown(tmp_path / "theirs", OTHER, OTHER)
        for planted in ["planted", "piped"]:
            os.chown(tmp_path / planted / "a.zan", OTHER, OTHER)
    return tmp_path


def _command(folder, output):
    executable = os.environ.get("ZANTRO_EXECUTABLE")
    if not executable:
        pytest.skip("ZANTRO_EXECUTABLE (the zantro command) is not set")
    return subprocess.run([executable, "c", "a.png", f"{output}/a.zan", "0"], cwd=folder,
                          capture_output=True, text=True, timeout=60)


def _batch(folder, output):
    # --force: an existing output is the rule's to refuse, not skipped.
    return subprocess.run([sys.executable, "-m", "zantro", "compress", "a.png", "-o", output,
                           "--force", "--workers", "1"], cwd=folder, capture_output=True,
                          text=True, timeout=60)


def _outputs(folder):
    return sorted(str(path.relative_to(folder)) for path in folder.rglob("*")
                  if path.name.endswith(".zan") or path.name.startswith("."))


@pytest.mark.parametrize("front_end", [_command, _batch], ids=["command", "batch"])
@pytest.mark.parametrize("row, output, lands, reason, needs_root", ROWS,
                         ids=[row[0] for row in ROWS])
def test_one_rule_for_where_outputs_land(layout, front_end, row, output, lands, reason,
                                         needs_root):
    if needs_root and os.geteuid() != 0:
        pytest.skip("another user's links and files take root to make")
    before = _outputs(layout)
    run = front_end(layout, output)
    said = run.stdout + run.stderr
    if reason is None:
        assert run.returncode == 0, said
        assert (layout / lands / "a.zan").is_file()
        assert _outputs(layout) == sorted(before + [f"{lands}/a.zan"])
    else:
        assert run.returncode == 1, said
        # The command names its output; the batch its output folder, or the output it failed.
        named = [f"{output}/a.zan: {reason}", f"{output}: {reason}", f"{reason} ({output}/a.zan)"]
        assert any(form in said for form in named), said
        assert _outputs(layout) == before
    assert (layout / "planted" / "a.zan").read_bytes() == b"theirs\n"
    for folder in ["shared", "theirs", "private"]:
        assert (layout / folder / "other").is_symlink()
