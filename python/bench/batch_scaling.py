"""The batch command's aggregate throughput over N local workers.

Builds a corpus of colour photographs from Debian packages (python3-skimage's sample
photographs, mate-backgrounds' wallpapers; images with alpha are flattened onto black
first, so that the command accepts them) as PNG files, every third one TIFF, then times
`python3 -m zantro compress CORPUS -o OUT --workers N` for each N, and
`decompress OUT -o BACK` likewise. With --large, compression is timed as well on a corpus
four times the size: each photograph also mirrored, upside down, and both. Every run
starts from an empty output folder; each N runs once per repeat, in rotating order, and
the figures are medians of the command's own wall time.

    /usr/bin/python3 python/bench/batch_scaling.py BUILD_DIR [--workers 1,2,4,8,15]
        [--repeats 3] [--large] [--per-image] [--work /dev/shm/zantro-batch]
        [--chart docs/bench_batch_scaling.png]

--per-image also times each image of the largest corpus inside its worker, at every N and
alone, and prints the median of its time at N over its time alone: how much slower the
machine codes one image while N of them run at once, whatever the command's own costs.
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
import time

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


# Variants of the large corpus: different pixels, the same content and size.
VARIANTS = {
    "": lambda image: image,
    "-mirrored": lambda image: image.transpose(Image.Transpose.FLIP_LEFT_RIGHT),
    "-flipped": lambda image: image.transpose(Image.Transpose.FLIP_TOP_BOTTOM),
    "-turned": lambda image: image.transpose(Image.Transpose.ROTATE_180),
}


def make_corpus(folder, variants):
    folder.mkdir(parents=True, exist_ok=True)
    made = []
    for index, source in enumerate(SOURCES):
        stem = pathlib.Path(source).stem
        extension = ".tif" if index % 3 == 2 else ".png"
        targets = {name: folder / (stem + name + extension) for name in variants}
        if not all(target.exists() for target in targets.values()):
            with Image.open(source) as image:
                if image.mode in ("RGBA", "LA", "P"):
                    image = image.convert("RGBA")
                    flat = Image.new("RGB", image.size)
                    flat.paste(image, mask=image.getchannel("A"))
                    image = flat
                image = image.convert("RGB")
                for name, target in targets.items():
                    VARIANTS[name](image).save(target)
        made.extend(targets.values())
    return made


def describe(corpus):
    pixels = 0
    for path in corpus:
        with Image.open(path) as image:
            pixels += image.size[0] * image.size[1]
    return (f"{len(corpus)} images, {pixels / 1e6:.1f} megapixels, "
            f"{sum(p.stat().st_size for p in corpus) / 1e6:.1f} MB of PNG and TIFF")


def run(build, arguments):
    environment = {**os.environ, "PYTHONPATH": str(pathlib.Path(build) / "python")}
    done = subprocess.run([sys.executable, "-m", "zantro", *arguments, "-q"], check=True,
                          capture_output=True, text=True, env=environment)
    wall = float(re.search(r"wall time ([0-9.]+) s", done.stdout).group(1))
    megabytes = float(re.search(r"([0-9.]+) MB of pixels", done.stdout).group(1))
    return wall, megabytes


def measure(build, work, corpus_name, kinds, counts, repeats):
    """{(kind, n): median wall seconds}, and the MB of pixels of one run."""
    times = {(kind, n): [] for kind in kinds for n in counts}
    megabytes = 0.0
    for repeat in range(repeats):
        for n in counts[repeat % len(counts):] + counts[: repeat % len(counts)]:
            for folder in ("zan", "back"):
                shutil.rmtree(work / folder, ignore_errors=True)
            line = [f"{corpus_name}, repeat {repeat + 1}, {n} workers:"]
            for kind in kinds:
                source, output = (("corpus-" + corpus_name, "zan") if kind == "compress"
                                  else ("zan", "back"))
                wall, megabytes_run = run(build, [kind, str(work / source), "-o",
                                                  str(work / output), "--workers", str(n)])
                megabytes = megabytes_run if kind == "compress" else megabytes
                times[(kind, n)].append(wall)
                line.append(f"{kind} {wall:.2f} s")
            print(" ".join(line), flush=True)
    return {key: statistics.median(values) for key, values in times.items()}, megabytes


def table(title, medians, megabytes, kinds, counts):
    print(f"\n{title}\n")
    header = ["workers"]
    for kind in kinds:
        header += [f"{kind} s", f"{kind} MB/s", "× one worker", "÷ N"]
    print("| " + " | ".join(header) + " |")
    print("|" + "---:|" * len(header))
    rows = []
    for n in counts:
        cells = [str(n)]
        row = {"workers": n}
        for kind in kinds:
            wall = medians[(kind, n)]
            speedup = medians[(kind, counts[0])] / wall
            row[kind] = speedup
            cells += [f"{wall:.2f}", f"{megabytes / wall:.1f}", f"{speedup:.2f}",
                      f"{speedup / n:.2f}"]
        rows.append(row)
        print("| " + " | ".join(cells) + " |")
    return rows


def timed_task(task):
    from zantro.batch.tasks import run_task

    started = time.perf_counter()
    run_task(task)
    return task.source, time.perf_counter() - started


def per_image(build, work, corpus, counts):
    sys.path.insert(0, str(pathlib.Path(build) / "python"))
    from zantro.batch.tasks import Task
    from zantro.batch.local_pool import run_pool

    def tasks():
        shutil.rmtree(work / "zan", ignore_errors=True)
        (work / "zan").mkdir()
        return [Task("compress", str(path), str(work / "zan" / (path.name + ".zan")))
                for path in corpus]

    alone = dict(timed_task(task) for task in tasks())
    print("\n| workers | per-image compression time ÷ alone (median) |\n|---:|---:|")
    for n in counts:
        together = dict(run_pool(tasks(), n, timed_task))
        ratios = [together[source] / alone[source] for source in alone]
        print(f"| {n} | {statistics.median(ratios):.2f} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--workers", default=f"1,2,4,8,{len(os.sched_getaffinity(0))}")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--large", action="store_true")
    parser.add_argument("--per-image", action="store_true")
    parser.add_argument("--work", default="/dev/shm/zantro-batch")
    parser.add_argument("--chart")
    arguments = parser.parse_args()
    counts = sorted({int(n) for n in arguments.workers.split(",")})
    work = pathlib.Path(arguments.work)
    corpora = {"base": make_corpus(work / "corpus-base", [""])}
    if arguments.large:
        corpora["large"] = make_corpus(work / "corpus-large", list(VARIANTS))
    for name, corpus in corpora.items():
        print(f"corpus {name}: {describe(corpus)}")

    series = {}
    medians, megabytes = measure(arguments.build, work, "base", ("compress", "decompress"),
                                 counts, arguments.repeats)
    rows = table(f"base corpus ({len(corpora['base'])} images)", medians, megabytes,
                 ("compress", "decompress"), counts)
    series[f"compress, {len(corpora['base'])} images"] = [row["compress"] for row in rows]
    series[f"decompress, {len(corpora['base'])} images"] = [row["decompress"] for row in rows]
    if arguments.large:
        medians, megabytes = measure(arguments.build, work, "large", ("compress",), counts,
                                     arguments.repeats)
        rows = table(f"large corpus ({len(corpora['large'])} images)", medians, megabytes,
                     ("compress",), counts)
        series[f"compress, {len(corpora['large'])} images"] = [row["compress"] for row in rows]
    if arguments.chart:
        draw(counts, series, arguments.chart)
    if arguments.per_image:
        per_image(arguments.build, work, list(corpora.values())[-1], counts)


def draw(counts, series, path):
    import matplotlib

    matplotlib.use("Agg")
    from matplotlib import pyplot

    figure, axes = pyplot.subplots(figsize=(7, 4.4), dpi=110)
    axes.plot(counts, counts, "-", color="0.75", label="N × one worker")
    axes.plot(counts, [0.8 * n for n in counts], "--", color="0.55", label="0.8 × N × one worker")
    for (name, speedups), marker in zip(series.items(), "osD"):
        axes.plot(counts, speedups, marker + "-", label=name)
    axes.set_xlabel("local worker processes (N)")
    axes.set_ylabel("aggregate throughput ÷ one worker's")
    axes.set_xticks(counts)
    axes.set_ylim(bottom=0)
    axes.grid(alpha=0.3)
    axes.legend(fontsize=8)
    axes.set_title("python3 -m zantro, level 0, files on tmpfs (wall time of the command)")
    figure.tight_layout()
    figure.savefig(path)


if __name__ == "__main__":
    main()
