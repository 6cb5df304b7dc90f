"""Writes docs/benchmarks.md and its charts from the results of measure.py: photographs and
graphics apart, each with its summary and its panel of every chart.

Everything from the line that starts with MANUAL_MARKER to the end of an existing report is
kept as it stands, so hand-written sections survive a new run.
"""

import datetime
import os
import platform
import statistics
import subprocess

MANUAL_MARKER = "<!-- manual"
MANUAL_DEFAULT = """<!-- manual: everything from this line on is kept when bench/compare/run.sh rewrites the file -->

## Where the time goes

_Stage-by-stage breakdown of one run (PPM read, decorrelation and MED, each plane's coding,
BMP write, the low-bit stages) from the Google Benchmarks under bench/: to be filled in._
"""

COLUMNS = (
    ("ratio", "ratio", "{:.3f}"),
    ("whole_enc", "compress MB/s (process)", "{:.1f}"),
    ("whole_dec", "decompress MB/s (process)", "{:.1f}"),
    ("inproc_enc", "compress MB/s (in-process)", "{:.1f}"),
    ("inproc_dec", "decompress MB/s (in-process)", "{:.1f}"),
)

PACKAGES = ("libcharls2", "libpng16-16", "zlib1g", "libwebp7", "libjxl0.7", "libqoi-dev")
CLASSES = ("photographs", "graphics")


def image_class(img):
    return img.get("class", "photographs")


def classes_of(data):
    return [c for c in CLASSES if any(image_class(img) == c for img in data["images"])]


def images_of(data, cls):
    return [img for img in data["images"] if image_class(img) == cls]


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def package_versions():
    versions = []
    for package in PACKAGES:
        result = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True)
        if result.returncode == 0 and result.stdout:
            versions.append(f"{package} {result.stdout}")
    return ", ".join(versions)


def median_row(images, setting):
    """The medians over images of every column, and the mean ratio (the targets' measure)."""
    row = {}
    for key, _, _ in COLUMNS:
        values = [img["results"][setting][key] for img in images if key in img["results"][setting]]
        if values:
            row[key] = statistics.median(values)
    row["mean_ratio"] = statistics.mean(img["results"][setting]["ratio"] for img in images)
    return row


def cells(row):
    return [fmt.format(row[key]) if key in row else "n/a" for key, _, fmt in COLUMNS]


def table(header, rows, text_columns=1):
    """A markdown table; the first text_columns columns are left-aligned, the rest are numbers."""
    rule = "|".join("---" if i < text_columns else "---:" for i in range(len(header)))
    lines = ["| " + " | ".join(header) + " |", "|" + rule + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def draw_chart(medians_by_class, mode_key, title, path, work):
    """Mean ratio against speed, one panel per class of image and one point per setting: filled
    for whole processes, open in process."""
    panels = []
    for cls, medians in medians_by_class.items():
        data_path = os.path.join(work, f"{os.path.basename(path)}.{cls}.dat")
        # Sorted by speed, neighbours on the chart alternate between labels above and below.
        order = sorted(medians, key=lambda s: medians[s].get(f"whole_{mode_key}") or 0)
        with open(data_path, "w") as f:
            for setting in order:
                row = medians[setting]
                whole = row.get(f"whole_{mode_key}")
                inproc = row.get(f"inproc_{mode_key}")
                group = 1 if setting.startswith("zantro-") else 0
                f.write(f"{setting} {row['mean_ratio']:.4f} {whole if whole else '?'} "
                        f"{inproc if inproc else '?'} {group}\n")
        panels.append(f"""
set title "{title}: {cls}"
plot "{data_path}" using 3:($5==0?$2:1/0) with points pt 7 ps 1.4 lc rgb "#1f77b4" title "peer, whole process", \\
     "{data_path}" using 3:($5==1?$2:1/0) with points pt 7 ps 1.6 lc rgb "#d62728" title "Zantro, whole process", \\
     "{data_path}" using 4:2 with points pt 6 ps 1.4 lc rgb "#555555" title "in process", \\
     "{data_path}" every 2 using 3:2:1 with labels offset char 0,1.1 font "sans,9" notitle, \\
     "{data_path}" every 2::1 using 3:2:1 with labels offset char 0,-1.1 font "sans,9" notitle
""")
    script = f"""
set terminal pngcairo size {760 * len(panels)},640 font "sans,10"
set output "{path}"
set datafile missing "?"
set multiplot layout 1,{len(panels)}
set xlabel "MB/s of raw pixels (log scale), median over the class"
set ylabel "compression ratio (raw bytes / compressed bytes), mean"
set logscale x
set grid
set key top right
set offsets graph 0.05, graph 0.12, graph 0.08, graph 0.08
{"".join(panels)}
unset multiplot
"""
    result = subprocess.run(["gnuplot"], input=script, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"gnuplot failed: {result.stderr.strip()}")


THREAD_LEVELS = (0, 1, 2)
THREAD_COUNTS = (1, 2, 3, 4)


def thread_name(level, threads):
    return f"zantro-{level}" if threads == 1 else f"zantro-{level}-t{threads}"


def thread_section(threads, chart_rel):
    """The thread-scaling table per large image, and its chart."""
    out = ["## Threads (large images, in process)\n"]
    out.append(f"Measured {threads.get('date', '')}. "
               f"Zantro on 1 to 4 threads (`options.threads`) at each level, beside the peers' threaded "
               f"settings and the same codecs on one thread; the driver ran on cores {threads['cpus']} "
               f"(`taskset -c`), {threads['repeats']} repeats round-robin, medians. Speed-up: against the "
               "same level on one thread. Every round trip is checked, and every thread count gave the "
               "same compressed bytes.\n")
    for img in threads["images"]:
        res = img["results"]
        out.append(f"**{img['name']}** ({img['width']}×{img['height']}, {img['width'] * img['height'] / 1e6:.1f} "
                   "megapixels):\n")
        rows = []
        for level in THREAD_LEVELS:
            one = res.get(thread_name(level, 1))
            for count in THREAD_COUNTS:
                r = res.get(thread_name(level, count))
                if not r:
                    continue
                rows.append([f"`{thread_name(level, count)}`", str(count), f"{r['ratio']:.3f}", f"{r['enc']:.1f}",
                             f"{r['dec']:.1f}", f"{r['enc'] / one['enc']:.2f}×" if one else "",
                             f"{r['dec'] / one['dec']:.2f}×" if one else ""])
        for setting in threads["settings"]:
            if setting.startswith("zantro-"):
                continue
            r = res[setting]
            count = "4" if setting.endswith("-t4") else ("library's" if setting.endswith("-mt") else "1")
            rows.append([f"`{setting}`", count, f"{r['ratio']:.3f}", f"{r['enc']:.1f}", f"{r['dec']:.1f}", "", ""])
        out.append(table(["setting", "threads", "ratio", "compress MB/s", "decompress MB/s", "compress speed-up",
                          "decompress speed-up"], rows, 1))
        out.append("")
    out.append(f"![Speed against threads]({chart_rel})\n")
    peers = [s for s in threads["settings"] if not s.startswith("zantro-")]
    if peers:
        out.append("| peer setting | what runs |\n|---|---|")
        for s in peers:
            out.append(f"| `{s}` | {threads['descriptions'].get(s, '')} |")
        out.append("")
    return "\n".join(out)


def draw_thread_chart(threads, path, work):
    """MB/s against threads for each Zantro level, the peers as points; one panel per side."""
    img = max(threads["images"], key=lambda i: i["raw"])
    res = img["results"]
    data_path = os.path.join(work, "threads.dat")
    with open(data_path, "w") as f:
        for count in THREAD_COUNTS:
            cols = []
            for level in THREAD_LEVELS:
                r = res.get(thread_name(level, count))
                cols += [f"{r['enc']:.2f}" if r else "?", f"{r['dec']:.2f}" if r else "?"]
            f.write(f"{count} " + " ".join(cols) + "\n")
    peer_path = os.path.join(work, "threads_peers.dat")
    with open(peer_path, "w") as f:
        for s in threads["settings"]:
            if s.startswith("zantro-"):
                continue
            x = 4 if s.endswith("-t4") else (2 if s.endswith("-mt") else 1)
            f.write(f"{s} {x} {res[s]['enc']:.2f} {res[s]['dec']:.2f}\n")
    panels = []
    for title, offset in (("compression", 0), ("decompression", 1)):
        lines = [f'"{data_path}" using 1:{2 + 2 * k + offset} with linespoints pt 7 lw 2 title "Zantro level {level}"'
                 for k, level in enumerate(THREAD_LEVELS)]
        lines.append(f'"{peer_path}" using 2:{3 + offset} with points pt 6 ps 1.6 lc rgb "#1f77b4" title "peers"')
        lines.append(f'"{peer_path}" using 2:{3 + offset}:1 with labels offset char 0,1 font "sans,8" notitle')
        panels.append(f'set title "{img["name"]}: {title}"\nplot ' + ", \\\n     ".join(lines))
    script = f"""
set terminal pngcairo size 1100,480 font "sans,10"
set output "{path}"
set datafile missing "?"
set multiplot layout 1,2
set xlabel "threads (peers: -mt drawn at 2)"
set ylabel "MB/s of raw pixels, median"
set xrange [0.5:4.5]
set xtics 1
set yrange [0:*]
set grid
set key top left
{panels[0]}
{panels[1]}
unset multiplot
"""
    result = subprocess.run(["gnuplot"], input=script, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"gnuplot failed: {result.stderr.strip()}")


def generated_part(data, report_path, chart_paths):
    settings = data["settings"]
    classes = classes_of(data)
    medians = {cls: {s: median_row(images_of(data, cls), s) for s in settings} for cls in classes}
    now = data.get("date") or datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    pixels = sorted(img["width"] * img["height"] for img in data["images"])
    out = []
    out.append("# Benchmarks\n")
    out.append(f"Generated by `bench/compare/run.sh` on {now}. Do not edit above the manual marker: "
               "the next run rewrites it.\n")
    out.append("## Machine\n")
    out.append(f"- CPU: {cpu_model()}, {os.cpu_count()} logical cores; the run was pinned to core "
               f"{data.get('cpu') or '?'} with `taskset`, one thread throughout, except the thread scaling "
               "below.")
    out.append(f"- Kernel: {platform.system()} {platform.release()}")
    out.append(f"- Compiler: {data.get('compiler') or 'unknown'} (Release builds of the driver and of Zantro)")
    out.append(f"- Peer libraries (Debian packages): {package_versions()}\n")
    out.append("## Method\n")
    if os.path.basename(os.path.normpath(data["corpus"])) == "zantro-corpus":
        origin = ("the default corpus of `bench/compare/make_corpus.sh`: photographs from Debian's "
                  "python3-skimage and mate-backgrounds packages (the repository's sample image among them)")
    else:
        origin = f"the PPM images of `{data['corpus']}`"
    counts = ", ".join(f"{len(images_of(data, cls))} {cls}" for cls in classes)
    out.append(f"- Corpus: {len(data['images'])} images ({counts}), {pixels[0] / 1e6:.2f} to "
               f"{pixels[-1] / 1e6:.2f} megapixels, {origin}; per-image table below. Graphics are the "
               "images named `graphic-*`; each class has its own summary and its own panel of the charts.")
    out.append(f"- {data['repeats']} repeats. Each repeat walks the corpus once; for each image every setting "
               "runs once in process and once as whole processes, the settings round-robin and their order "
               "rotated from run to run. Each figure is the median over the repeats.")
    out.append("- **Whole process**: the wall time of one process that reads the input file and writes the "
               "output file (`zantro c in out L` and `zantro d in out.bmp`; for the peers "
               "`peer-<family> encode <setting> in.ppm out` and `peer-<family> decode <setting> in out.ppm`, "
               "a driver that links only that family's library), files on tmpfs, process start and exit "
               "included.")
    inproc = "- **In process**: the peers' library calls memory to memory, output buffers included."
    if data["inprocess_zantro"]:
        inproc += (" Zantro likewise through its public C API: `zantro_encode`, and `zantro_read_info`, the "
                   "output image's allocation and `zantro_decode`.")
    else:
        inproc += " Zantro was not linked into the driver for this run: n/a."
    out.append(inproc)
    out.append("- Every round trip is checked (decoded pixels equal to the input) before its time is kept.")
    out.append("- MB/s counts raw pixels: width × height × 3 bytes, 10^6 bytes per MB. Ratio is raw pixel "
               "bytes over compressed bytes. The summaries give the mean of the images' ratios (the measure "
               "of the targets) and, like every speed, the median over the class's images.\n")
    out.append("## Summary\n")
    for cls in classes:
        images = images_of(data, cls)
        total_raw = sum(img["raw"] for img in images)
        summary = []
        for s in settings:
            total = sum(img["results"][s]["bytes"] for img in images)
            summary.append([f"`{s}`", f"{medians[cls][s]['mean_ratio']:.3f}"] + cells(medians[cls][s]) +
                           [f"{total:,}", f"{total_raw / total:.3f}"])
        out.append(f"**{cls.capitalize()}** ({len(images)} images):\n")
        out.append(table(["setting", "mean ratio", "median ratio"] + [c[1] for c in COLUMNS[1:]] +
                         ["bytes", "total ratio"], summary))
        out.append("")
        out.append(f"Total ratio: all the {cls}' raw pixel bytes ({total_raw:,}) over all their compressed "
                   "bytes.\n")
    photos = medians.get("photographs", {})
    if "charls" in photos and "zantro-0" in photos:
        base, zan = photos["charls"], photos["zantro-0"]
        for mode, label in (("whole", "whole process"), ("inproc", "in process")):
            parts = [f"{what} {zan[key] / base[key]:.2f}×"
                     for key, what in ((f"{mode}_enc", "compression"), (f"{mode}_dec", "decompression"))
                     if key in base and key in zan]
            if parts:
                out.append(f"Zantro level 0 against CharLS without colour transform on photographs, {label}: " +
                           ", ".join(parts) + " the speed (medians).\n")
    out.append("## Charts\n")
    rel = [os.path.relpath(p, os.path.dirname(os.path.abspath(report_path))) for p in chart_paths]
    out.append("One point per codec and setting: the mean ratio over the class against the median speed, "
               "filled for whole processes, open in process; photographs on the left, graphics on the right.\n")
    out.append(f"![Ratio against compression speed]({rel[0]})\n")
    out.append(f"![Ratio against decompression speed]({rel[1]})\n")
    if data.get("threads"):
        out.append(thread_section(data["threads"], rel[2]))
    out.append("## Settings\n")
    out.append(table(["setting", "what runs"], [[f"`{s}`", data["descriptions"].get(s, "")] for s in settings], 2))
    out.append("")
    out.append("## Per image\n")
    rows = []
    for img in data["images"]:
        for s in settings:
            r = img["results"][s]
            rows.append([f"{img['name']} ({img['width']}×{img['height']})", f"`{s}`", f"{r['bytes']:,}"] + cells(r))
    out.append(table(["image", "setting", "bytes"] + [c[1] for c in COLUMNS], rows, 2))
    out.append("")
    return "\n".join(out), medians


def write(data, report_path, chart_dir):
    os.makedirs(chart_dir, exist_ok=True)
    chart_paths = [os.path.join(chart_dir, "bench_compress.png"), os.path.join(chart_dir, "bench_decompress.png"),
                   os.path.join(chart_dir, "bench_threads.png")]
    text, medians = generated_part(data, report_path, chart_paths)
    work = os.path.dirname(os.path.abspath(report_path))
    scratch = data.get("scratch") or work
    draw_chart(medians, "enc", "Compression: ratio against speed (single thread)", chart_paths[0], scratch)
    draw_chart(medians, "dec", "Decompression: ratio against speed (single thread)", chart_paths[1], scratch)
    if data.get("threads"):
        draw_thread_chart(data["threads"], chart_paths[2], scratch)
    manual = MANUAL_DEFAULT
    if os.path.exists(report_path):
        with open(report_path, encoding="utf-8") as f:
            old = f.read()
        at = old.find("\n" + MANUAL_MARKER)
        if old.startswith(MANUAL_MARKER):
            at = 0
        elif at >= 0:
            at += 1
        if at >= 0:
            manual = old[at:]
    with open(report_path, "w", encoding="utf-8") as f:
        f.write(text + "\n" + manual)


if __name__ == "__main__":
    # Redraws the report from the results that measure.py saved: report.py results.json report.md chart_dir
    import json
    import sys

    with open(sys.argv[1]) as f:
        saved = json.load(f)
    saved["scratch"] = os.path.dirname(os.path.abspath(sys.argv[1]))
    write(saved, sys.argv[2], sys.argv[3])
