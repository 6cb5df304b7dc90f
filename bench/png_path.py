#!/usr/bin/python3
"""Whole-process cost of the command's PNG path: `zantro c` of a PNG against `zantro c` of the
PPM of the same pixels, and `zantro d` to .png against .bmp and .ppm, with peak memory.

    bench/png_path.py ZANTRO DIR [--runs N] [--cpu C] [--level L]

DIR holds NAME.ppm and NAME.png of the same pixels (bench/compare/make_corpus.sh makes the
PPMs). Files go to a tmpfs; hyperfine runs each command N times after a warm-up, pinned to
core C. Before anything is timed, the PNG and the PPM must compress to the same bytes and
every output must hold the same pixels. Prints a markdown table of the medians (ms) and of
the peak resident memory (MiB, from /usr/bin/time)."""

import argparse
import glob
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile


def quiet(argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def median_ms(command, runs, cpu, work):
    report = os.path.join(work, "hyperfine.json")
    argv = ["taskset", "-c", str(cpu), "hyperfine", "-N", "-w", "2", "-r", str(runs),
            "--export-json", report, "--style", "none", command]
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report) as f:
        return 1000 * statistics.median(json.load(f)["results"][0]["times"])


def peak_mib(argv):
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, check=True,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(done.stderr.strip().splitlines()[-1]) / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zantro")
    parser.add_argument("dir")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--cpu", type=int, default=14)
    parser.add_argument("--level", type=int, default=0)
    args = parser.parse_args()
    zantro = os.path.abspath(args.zantro)
    work = tempfile.mkdtemp(dir="/dev/shm", prefix="zantro-png-path.")
    try:
        print("| image | MB | c PPM ms | c PNG ms | PNG/PPM | d .bmp ms | d .ppm ms | d .png ms "
              "| c PPM MiB | c PNG MiB | d .bmp MiB | d .png MiB |")
        print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
        ratios = []
        for ppm in sorted(glob.glob(os.path.join(args.dir, "*.ppm"))):
            name = os.path.basename(ppm)[:-4]
            png = os.path.join(args.dir, name + ".png")
            if not os.path.exists(png):
                continue
            for source, target in ((ppm, "in.ppm"), (png, "in.png")):
                shutil.copy(source, os.path.join(work, target))
            files = {k: os.path.join(work, k) for k in
                     ("in.ppm", "in.png", "ppm.zan", "png.zan", "out.bmp", "out.ppm", "out.png")}
            level = str(args.level)
            quiet([zantro, "c", files["in.ppm"], files["ppm.zan"], level])
            quiet([zantro, "c", files["in.png"], files["png.zan"], level])
            with open(files["ppm.zan"], "rb") as a, open(files["png.zan"], "rb") as b:
                if a.read() != b.read():
                    sys.exit(f"png_path: {name}: the PNG and the PPM compress differently")
            for out in ("out.bmp", "out.ppm", "out.png"):
                quiet([zantro, "d", files["ppm.zan"], files[out]])
            quiet(["/usr/bin/python3", "-c",
                   "import sys; from PIL import Image\n"
                   "images = [Image.open(p).convert('RGB').tobytes() for p in sys.argv[1:]]\n"
                   "sys.exit(len(set(images)) != 1)",
                   files["in.ppm"], files["out.bmp"], files["out.ppm"], files["out.png"]])
            c = {kind: f"{zantro} c {files['in.' + kind]} {files[kind + '.zan']} {level}"
                 for kind in ("ppm", "png")}
            d = {out: f"{zantro} d {files['ppm.zan']} {files[out]}"
                 for out in ("out.bmp", "out.ppm", "out.png")}
            times = {key: median_ms(command, args.runs, args.cpu, work)
                     for key, command in list(c.items()) + list(d.items())}
            memory = {key: peak_mib(command.split()) for key, command in
                      (("ppm", c["ppm"]), ("png", c["png"]), ("out.bmp", d["out.bmp"]),
                       ("out.png", d["out.png"]))}
            with open(files["in.ppm"], "rb") as header:
                _, width, height = header.read(64).split()[:3]
            megabytes = 3 * int(width) * int(height) / 1e6
            ratios.append(times["png"] / times["ppm"])
            print(f"| {name} | {megabytes:.1f} | {times['ppm']:.1f} | {times['png']:.1f} "
                  f"| {times['png'] / times['ppm']:.2f}× | {times['out.bmp']:.1f} "
                  f"| {times['out.ppm']:.1f} | {times['out.png']:.1f} | {memory['ppm']:.1f} "
                  f"| {memory['png']:.1f} | {memory['out.bmp']:.1f} | {memory['out.png']:.1f} |")
        print(f"\nMedian PNG/PPM compression time: {statistics.median(ratios):.2f}×")
    finally:
        shutil.rmtree(work)


main()
