#!/usr/bin/python3
"""A/B whole-process times of two zantro executables, alternated round by round.

    bench/ab_command.py OLD NEW IMAGE.ppm... [--rounds R] [--runs N] [--cpu C] [--framed]

For each image, `c` at levels 0, 1 and 2 and `d` of each level's file run under hyperfine
(no shell), OLD then NEW, R rounds of N runs each (after a warm-up), so that a drift of the
machine's speed touches both alike. Files go to a tmpfs. Before anything is timed, both
executables must write the same compressed bytes and the same BMP. Prints a markdown table
of the medians over all runs, in milliseconds. With --framed, `c` writes framed files, and
both jobs run on one thread (--threads=1), as a one-core comparison asks.
"""

import argparse
import filecmp
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

LEVELS = (0, 1, 2)


def run(argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def hyperfine_times(commands, runs, cpu, work):
    """The wall times (s) of every run of each command, in one hyperfine invocation."""
    report = os.path.join(work, "hyperfine.json")
    argv = ["hyperfine", "-N", "-w", "2", "-r", str(runs), "--export-json", report, "--style", "none"]
    if cpu is not None:
        argv = ["taskset", "-c", str(cpu)] + argv
    done = subprocess.run(argv + commands, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(f"ab_command: hyperfine failed: {done.stderr.strip()}")
    with open(report) as f:
        return [result["times"] for result in json.load(f)["results"]]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("images", nargs="+")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpu", type=int, help="core to pin hyperfine and its runs to")
    parser.add_argument("--framed", action="store_true", help="framed files, on one thread")
    args = parser.parse_args()
    if shutil.which("hyperfine") is None:
        sys.exit("ab_command: hyperfine is missing (apt-get install hyperfine)")

    scratch = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    work = tempfile.mkdtemp(prefix="zantro-ab.", dir=scratch)
    binaries = {"old": os.path.abspath(args.old), "new": os.path.abspath(args.new)}
    c_options = ["--framed", "--threads=1"] if args.framed else []
    d_options = ["--threads=1"] if args.framed else []
    print("| image | op | level | old ms | new ms | new / old |")
    print("|---|---|---:|---:|---:|---:|")
    try:
        for image in args.images:
            name = os.path.basename(image)[:-4] if image.endswith(".ppm") else os.path.basename(image)
            for level in LEVELS:
                files = {}
                for side, zantro in binaries.items():
                    packed = os.path.join(work, f"{side}.zan")
                    restored = os.path.join(work, f"{side}.bmp")
                    run([zantro, "c", image, packed, str(level)] + c_options)
                    run([zantro, "d", packed, restored] + d_options)
                    files[side] = (packed, restored)
                for k in (0, 1):
                    if not filecmp.cmp(files["old"][k], files["new"][k], shallow=False):
                        sys.exit(f"ab_command: {image} level {level}: old and new write different files")
                out = os.path.join(work, "out")
                jobs = {
                    "c": [" ".join([binaries[s], "c", image, f"{out}.zan", str(level)] + c_options)
                          for s in ("old", "new")],
                    "d": [" ".join([binaries[s], "d", files["old"][0], f"{out}.bmp"] + d_options)
                          for s in ("old", "new")],
                }
                for op, commands in jobs.items():
                    times = ([], [])
                    for _ in range(args.rounds):
                        old, new = hyperfine_times(commands, args.runs, args.cpu, work)
                        times[0].extend(old)
                        times[1].extend(new)
                    old_ms, new_ms = (1000 * statistics.median(t) for t in times)
                    print(f"| {name} | {op} | {level} | {old_ms:.2f} | {new_ms:.2f} | {new_ms / old_ms:.3f} |",
                          flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
