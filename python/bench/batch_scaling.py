"""The batch command's aggregate throughput over N local workers.

Builds a corpus of colour photographs from Debian packages (python3-skimage's sample
photographs, mate-backgrounds' wallpapers; images with alpha are flattened onto black
first, so that the command accepts them) as PNG files, every third one TIFF, then times
`python3 -m zantro compress CORPUS -o OUT --workers N` for each N, and
`decompress OUT -o BACK` likewise. Every run starts from an empty output folder; each N
runs once per repeat, in rotating order, and the figures are medians.

    /usr/bin/python3 python/bench/batch_scaling.py BUILD_DIR [--workers 1,2,4,8,15]
        [--repeats 3] [--work /dev/shm/zantro-batch] [--chart docs/bench_batch_scaling.png]
"""

import argparse
import glob
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys

from PIL import Image

SOURCES = [
    "/usr/lib/python3/dist-packages/skimage/data/" + name
    for name in ("astronaut.png", "chelsea.png", "coffee.png", "color.png", "hubble_deep_field.jpg",
                 "ihc.png", "motorcycle_left.png", "motorcycle_right.png", "retina.jpg",
                 "rocket.jpg")
] + sorted(glob.glob("/usr/share/backgrounds/mate/nature/*.jpg")) + [
    "/usr/share/backgrounds/mate/abstract/" + name
    for name in ("Elephants.jpg", "Flow.png", "Gulp.png", "Silk.png", "Spring.png", "Waves.png",
                 "Arc-Colors-Transparent-Wallpaper.png")
] + [
    "/usr/share/backgrounds/mate/desktop/" + name
    for name in ("GreenTraditional.jpg", "Float-into-MATE.png", "MATE-Stripes-Dark.png",
                 "MATE-Stripes-Light.png", "Ubuntu-Mate-Cold-no-logo.png",
                 "Ubuntu-Mate-Dark-no-logo.png", "Ubuntu-Mate-Radioactive-no-logo.png",
                 "Ubuntu-Mate-Warm-no-logo.png")
]


def make_corpus(folder):
    folder.mkdir(parents=True, exist_ok=True)
    made = []
    for index, source in enumerate(SOURCES):
        stem = pathlib.Path(source).stem
        target = folder / (stem + (".tif" if index % 3 == 2 else ".png"))
        if not target.exists():
            with Image.open(source) as image:
                if image.mode in ("RGBA", "LA", "P"):
                    image = image.convert("RGBA")
                    flat = Image.new("RGB", image.size)
                    flat.paste(image, mask=image.getchannel("A"))
                    image = flat
                image.convert("RGB").save(target)
        made.append(target)
    return made


def run(build, arguments):
    environment = {**os.environ, "PYTHONPATH": str(pathlib.Path(build) / "python")}
    done = subprocess.run([sys.executable, "-m", "zantro", *arguments, "-q"], check=True,
                          capture_output=True, text=True, env=environment)
    wall = float(re.search(r"wall time ([0-9.]+) s", done.stdout).group(1))
    megabytes = float(re.search(r"([0-9.]+) MB of pixels", done.stdout).group(1))
    return wall, megabytes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--workers", default=f"1,2,4,8,{len(os.sched_getaffinity(0))}")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--work", default="/dev/shm/zantro-batch")
    parser.add_argument("--chart")
    arguments = parser.parse_args()
    counts = sorted({int(n) for n in arguments.workers.split(",")})
    work = pathlib.Path(arguments.work)
    corpus = make_corpus(work / "corpus")
    pixels = sum(Image.open(path).size[0] * Image.open(path).size[1] for path in corpus)
    print(f"corpus: {len(corpus)} images, {pixels / 1e6:.1f} megapixels, "
          f"{sum(p.stat().st_size for p in corpus) / 1e6:.1f} MB of PNG and TIFF")

    times = {(kind, n): [] for kind in ("compress", "decompress") for n in counts}
    megabytes = 0.0
    for repeat in range(arguments.repeats):
        for n in counts[repeat % len(counts):] + counts[: repeat % len(counts)]:
            for folder in ("zan", "back"):
                shutil.rmtree(work / folder, ignore_errors=True)
            wall, megabytes = run(arguments.build, ["compress", str(work / "corpus"), "-o",
                                                    str(work / "zan"), "--workers", str(n)])
            times[("compress", n)].append(wall)
            wall, _ = run(arguments.build, ["decompress", str(work / "zan"), "-o",
                                            str(work / "back"), "--workers", str(n)])
            times[("decompress", n)].append(wall)
            print(f"repeat {repeat + 1}, {n} workers: compress {times[('compress', n)][-1]:.2f} s,"
                  f" decompress {wall:.2f} s", flush=True)

    rows = []
    print("\n| workers | compress s | compress MB/s | × one worker | ÷ N | decompress s |"
          " decompress MB/s | × one worker | ÷ N |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    one = {kind: statistics.median(times[(kind, counts[0])]) for kind in ("compress", "decompress")}
    for n in counts:
        cells = [str(n)]
        row = {"workers": n}
        for kind in ("compress", "decompress"):
            wall = statistics.median(times[(kind, n)])
            speedup = one[kind] / wall
            row[kind] = megabytes / wall
            cells += [f"{wall:.2f}", f"{megabytes / wall:.1f}", f"{speedup:.2f}",
                      f"{speedup / n:.2f}"]
        rows.append(row)
        print("| " + " | ".join(cells) + " |")
    if arguments.chart:
        draw(rows, arguments.chart)


def draw(rows, path):
    import matplotlib

    matplotlib.use("Agg")
    from matplotlib import pyplot

    workers = [row["workers"] for row in rows]
    figure, axes = pyplot.subplots(figsize=(7, 4.2), dpi=110)
    for kind, colour in (("compress", "tab:blue"), ("decompress", "tab:orange")):
        speeds = [row[kind] for row in rows]
        axes.plot(workers, speeds, "o-", color=colour, label=f"{kind}, measured")
        ideal = [speeds[0] * n for n in workers]
        axes.plot(workers, [0.8 * s for s in ideal], ":", color=colour,
                  label=f"{kind}, 0.8 × N × one worker")
    axes.set_xlabel("local worker processes (N)")
    axes.set_ylabel("aggregate MB/s of pixels")
    axes.set_xticks(workers)
    axes.set_ylim(bottom=0)
    axes.grid(alpha=0.3)
    axes.legend(fontsize=8)
    axes.set_title("python3 -m zantro, level 0, files on tmpfs")
    figure.tight_layout()
    figure.savefig(path)


if __name__ == "__main__":
    main()
