#!/usr/bin/python3
"""scripts/check_rooms.py: the repository's includes point only down, and each kind of arrow
up, planted in a scratch tree that holds codec/README.md's map, fails with its file and line."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "check_rooms.py")

# (what it shows, the including file, the file it includes, whether the check must fail)
ARROWS = [
    ("a lower codec room includes a higher one", "codec/format/a.cpp", "codec/framed/b.h", True),
    ("the shared bottom includes the API", "codec/image_types.cpp", "codec/api_support.h", True),
    ("entropy includes the image side", "entropy/a.cpp", "codec/format/b.h", True),
    ("base includes entropy", "base/a.h", "entropy/b.h", True),
    ("the product includes a test oracle", "app/a.cpp", "tests/support/b.h", True),
    ("a front end includes another", "app/a.cpp", "python/src/b.h", True),
    ("the library includes the command", "codec/pipeline/a.cpp", "app/b.h", True),
    ("an include of a folder the map does not name", "codec/format/a.cpp", "codec/attic/b.h", True),
    ("a higher room includes a lower one", "codec/framed/a.cpp", "codec/pipeline/b.h", False),
    ("a test includes the library", "tests/codec/a_test.cpp", "codec/framed/b.h", False),
]


def run_check(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


class RoomOrderTest(unittest.TestCase):
    def test_the_repository_has_no_arrow_up(self):
        result = run_check(ROOT)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("codec/framed -> ", result.stdout)

    def test_each_arrow_up_fails_with_its_place(self):
        for name, source, target, fails in ARROWS:
            with self.subTest(name), tempfile.TemporaryDirectory() as scratch:
                os.makedirs(os.path.join(scratch, "codec"))
                shutil.copy(os.path.join(ROOT, "codec", "README.md"), os.path.join(scratch, "codec"))
                for path, text in ((target, "#pragma once\n"),
                                   (source, f'// one line first\n#include "{target}"\n')):
                    os.makedirs(os.path.dirname(os.path.join(scratch, path)), exist_ok=True)
                    with open(os.path.join(scratch, path), "w") as out:
                        out.write(text)
                result = run_check(scratch)
                self.assertEqual(result.returncode, 1 if fails else 0, result.stderr)
                if fails:
                    self.assertIn(f"{source}:2:", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
