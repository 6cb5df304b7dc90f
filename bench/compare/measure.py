#!/usr/bin/python3
"""Times Zantro and the peer codecs on a corpus of PPM images and writes the report.

Every repeat walks the corpus once; for each image it runs the in-process trials of all
settings round-robin in one driver process, then the whole-process runs of all settings
round-robin, the order rotated from repeat to repeat. Every round trip is checked before its
time is kept; any failure stops the run. Run it pinned to one core (run.sh does, with taskset).

Then the thread scaling: on the large photographs only, in process, Zantro at every level on
1 to 4 threads and the peers' threaded settings beside their one-thread ones, the driver
widened to the cores of --thread-cpus.

Images named graphic-*.ppm are graphics, the others photographs: the report keeps them apart.
Zantro's dense strips join as zantro-dense once the command takes --dense (whole process) and
the driver's library has them (in process).
"""

import argparse
import json
import os
import shutil
import statistics
import sys
import time

import report

ZANTRO_LEVELS = (0, 1, 2)
ZANTRO_THREADS = (1, 2, 3, 4)
# The peers of the thread scaling: each threaded setting beside the same codec on one thread.
THREAD_PEERS = ("webp-z0", "webp-z0-mt", "jxl-e1", "jxl-e1-t4")
# Zantro's dense strips: level 0, framed, on one thread like every other single-core setting.
DENSE = "zantro-dense"
DENSE_OPTIONS = ["--dense", "--threads=1"]
GRAPHICS_PREFIX = "graphic-"
# Photographs of at least this many pixels join the thread scaling.
LARGE_PIXELS = 2_000_000


def threaded_setting(name):
    """True for the settings that use more than one thread: -mt and -t<n> names."""
    last = name.rsplit("-", 1)[-1]
    return last == "mt" or (last.startswith("t") and last[1:].isdigit())


def zantro_thread_setting(level, threads):
    return f"zantro-{level}" if threads == 1 else f"zantro-{level}-t{threads}"


class RunFailed(Exception):
    pass


def spawn(argv, capture=False):
    """Runs argv to its end; returns (elapsed ns, stdout text). Raises on a non-zero exit."""
    out_r = None
    if capture:
        out_r, out_w = os.pipe()
        actions = [(os.POSIX_SPAWN_DUP2, out_w, 1), (os.POSIX_SPAWN_CLOSE, out_r)]
    else:
        actions = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
    err_path = os.path.join(WORK, "stderr.txt")
    actions.append((os.POSIX_SPAWN_OPEN, 2, err_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644))
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    output = b""
    if capture:
        os.close(out_w)
        with os.fdopen(out_r, "rb") as pipe:
            output = pipe.read()
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter_ns() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        with open(err_path, encoding="utf-8", errors="replace") as f:
            detail = f.read().strip()
        raise RunFailed(f"{' '.join(argv)} exited with {code}" + (f": {detail}" if detail else ""))
    return elapsed, output.decode()


def list_settings(peer):
    _, text = spawn([peer, "list"], capture=True)
    settings = {}
    for line in text.splitlines():
        name, description = line.split("\t", 1)
        settings[name] = description
    return settings


def zantro_has_dense(zantro):
    """True when the zantro command writes dense strips: its --help names --dense."""
    _, text = spawn([zantro, "--help"], capture=True)
    return "--dense" in text


def image_class(name):
    return "graphics" if name.startswith(GRAPHICS_PREFIX) else "photographs"


def whole_process_commands(setting, zantro, peer, source, packed, restored):
    if setting == DENSE:
        return ([zantro, "c", source, packed, "0"] + DENSE_OPTIONS,
                [zantro, "d", packed, restored, "--threads=1"])
    if setting.startswith("zantro-"):
        level = setting[len("zantro-"):]
        return [zantro, "c", source, packed, level], [zantro, "d", packed, restored]
    # peer-<family> holds only the library it runs, so the process starts as lean as the library allows.
    family = os.path.join(os.path.dirname(peer), "peer-" + setting.split("-")[0])
    driver = family if os.access(family, os.X_OK) else peer
    return [driver, "encode", setting, source, packed], [driver, "decode", setting, packed, restored]


def run_whole_process(setting, image_path, zantro, peer):
    packed = os.path.join(WORK, "whole.packed")
    restored = os.path.join(WORK, "whole.bmp" if setting.startswith("zantro-") else "whole.ppm")
    encode, decode = whole_process_commands(setting, zantro, peer, image_path, packed, restored)
    for path in (packed, restored):
        if os.path.exists(path):
            os.remove(path)
    encode_ns, _ = spawn(encode)
    decode_ns, _ = spawn(decode)
    size = os.path.getsize(packed)
    try:
        spawn([peer, "same", image_path, restored])
    except RunFailed as failure:
        raise RunFailed(f"round trip of {setting} (whole process) on {image_path} failed: {failure}")
    return size, encode_ns, decode_ns


def run_in_process(settings, image_path, peer, cpus=None):
    argv = [peer, "bench", image_path, "1"] + settings
    if cpus:
        argv = [shutil.which("taskset"), "-c", cpus] + argv
    _, text = spawn(argv, capture=True)
    results = {}
    for line in text.splitlines():
        fields = line.split()
        if len(fields) == 5 and fields[0] in settings:
            results[fields[0]] = tuple(int(v) for v in fields[1:])
    missing = [s for s in settings if s not in results]
    if missing:
        raise RunFailed(f"driver gave no result for {', '.join(missing)} on {image_path}")
    return results


def ppm_size(path):
    with open(path, "rb") as f:
        head = f.read(256)
    fields, token, i = [], b"", 2
    while len(fields) < 3 and i < len(head):
        c = head[i:i + 1]
        if c == b"#":
            while i < len(head) and head[i:i + 1] != b"\n":
                i += 1
        elif c.isspace():
            if token:
                fields.append(int(token))
                token = b""
        else:
            token += c
        i += 1
    if not head.startswith(b"P6") or len(fields) < 2:
        raise RunFailed(f"{path} is not a binary PPM")
    return fields[0], fields[1]


def rotated(items, by):
    by %= len(items)
    return items[by:] + items[:by]


def measure(args):
    peer_settings = list_settings(args.peer)
    inprocess_zantro = all(f"zantro-{l}" in peer_settings for l in ZANTRO_LEVELS)
    settings = [] if args.peers_only else [f"zantro-{l}" for l in ZANTRO_LEVELS]
    dense = not args.peers_only and zantro_has_dense(args.zantro)
    if dense:
        settings.append(DENSE)
    elif DENSE in peer_settings:
        print(f"measure: {args.zantro} takes no --dense; {DENSE} is left out", file=sys.stderr)
    settings += [name for name in peer_settings if not name.startswith("zantro-") and not threaded_setting(name)]
    if args.only:
        wanted = args.only.split(",")
        settings = [s for s in settings if s in wanted]
    if not args.peers_only and not inprocess_zantro:
        print("measure: the driver has no Zantro codec linked in; Zantro is timed whole-process only",
              file=sys.stderr)
    if dense and inprocess_zantro and DENSE not in peer_settings:
        print(f"measure: the driver's libzantro has no dense strips; {DENSE} is timed whole-process only",
              file=sys.stderr)

    sources = sorted(f for f in os.listdir(args.corpus) if f.endswith(".ppm"))
    if not sources:
        raise RunFailed(f"no .ppm images in {args.corpus}")
    images = []
    for name in sources:
        target = os.path.join(WORK, "corpus", name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(args.corpus, name), target)
        width, height = ppm_size(target)
        images.append({"name": name[:-4], "path": target, "width": width, "height": height,
                       "class": image_class(name)})

    if args.threads_only:
        return measure_threads(args, images, peer_settings, inprocess_zantro)

    results = {img["name"]: {s: {"size": None, "whole": [], "inproc": []} for s in settings} for img in images}
    started = time.time()
    date = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime(started))
    for repeat in range(args.repeats):
        for index, image in enumerate(images):
            order = rotated(settings, repeat + index)
            inproc_order = [s for s in order if s in peer_settings]
            cell = results[image["name"]]
            for setting, (raw, size, enc, dec) in run_in_process(inproc_order, image["path"], args.peer).items():
                check_size(cell[setting], size, setting, image)
                cell[setting]["inproc"].append((enc, dec))
            for setting in order:
                size, enc, dec = run_whole_process(setting, image["path"], args.zantro, args.peer)
                check_size(cell[setting], size, setting, image)
                cell[setting]["whole"].append((enc, dec))
        print(f"measure: repeat {repeat + 1}/{args.repeats} done after {time.time() - started:.0f} s",
              file=sys.stderr)

    thread_data = measure_threads(args, images, peer_settings, inprocess_zantro)

    return {
        "threads": thread_data,
        "settings": settings,
        "descriptions": {**{f"zantro-{l}": f"Zantro level {l}" for l in ZANTRO_LEVELS}, **peer_settings,
                         DENSE: "Zantro dense strips at level 0, one thread: `zantro c in out 0 --dense "
                                "--threads=1` and `zantro d in out.bmp --threads=1` (whole process), "
                                "`options.strip_coding` dense through the C API (in process)"},
        "inprocess_zantro": inprocess_zantro,
        "repeats": args.repeats,
        "images": [summarise_image(img, results[img["name"]], settings) for img in images],
        "seconds": time.time() - started,
        "date": date,
    }


def measure_threads(args, images, peer_settings, inprocess_zantro):
    """In process, on the large images: Zantro on 1 to 4 threads and the threaded peers."""
    large = [img for img in images
             if img["width"] * img["height"] >= LARGE_PIXELS and img["class"] == "photographs"]
    if args.peers_only or not inprocess_zantro or not large or args.thread_repeats < 1:
        return None
    settings = [zantro_thread_setting(l, t) for l in ZANTRO_LEVELS for t in ZANTRO_THREADS]
    settings += [p for p in THREAD_PEERS if p in peer_settings]
    if args.only:
        wanted = args.only.split(",")
        settings = [s for s in settings if s in wanted or s.split("-t")[0] in wanted]
    times = {img["name"]: {s: [] for s in settings} for img in large}
    sizes = {img["name"]: {} for img in large}
    started = time.time()
    for repeat in range(args.thread_repeats):
        for index, image in enumerate(large):
            order = rotated(settings, repeat + index)
            for setting, (raw, size, enc, dec) in run_in_process(order, image["path"], args.peer,
                                                                 args.thread_cpus).items():
                if sizes[image["name"]].setdefault(setting, size) != size:
                    raise RunFailed(f"{setting} gave two sizes for {image['name']}")
                times[image["name"]][setting].append((enc, dec))
        print(f"measure: thread repeat {repeat + 1}/{args.thread_repeats} done after "
              f"{time.time() - started:.0f} s", file=sys.stderr)
    out = []
    for image in large:
        raw = image["width"] * image["height"] * 3
        rows = {}
        for setting in settings:
            cell = times[image["name"]][setting]
            rows[setting] = {
                "bytes": sizes[image["name"]][setting],
                "ratio": raw / sizes[image["name"]][setting],
                "enc": raw / 1e6 / (statistics.median(t[0] for t in cell) / 1e9),
                "dec": raw / 1e6 / (statistics.median(t[1] for t in cell) / 1e9),
            }
        out.append({**{k: image[k] for k in ("name", "width", "height")}, "raw": raw, "results": rows})
    return {"settings": settings, "cpus": args.thread_cpus, "repeats": args.thread_repeats,
            "date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime(started)),
            "descriptions": {s: peer_settings.get(s, "") for s in settings}, "images": out}


def check_size(cell, size, setting, image):
    if cell["size"] is None:
        cell["size"] = size
    elif cell["size"] != size:
        raise RunFailed(f"{setting} gave {size} and {cell['size']} bytes for {image['name']}")


def summarise_image(image, cells, settings):
    raw = image["width"] * image["height"] * 3
    rows = {}
    for setting in settings:
        cell = cells[setting]
        row = {"bytes": cell["size"], "ratio": raw / cell["size"]}
        for mode in ("whole", "inproc"):
            if cell[mode]:
                row[f"{mode}_enc"] = raw / 1e6 / (statistics.median(t[0] for t in cell[mode]) / 1e9)
                row[f"{mode}_dec"] = raw / 1e6 / (statistics.median(t[1] for t in cell[mode]) / 1e9)
        rows[setting] = row
    return {**{k: image[k] for k in ("name", "width", "height", "class")}, "raw": raw, "results": rows}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--peer", required=True, help="the comparison driver")
    parser.add_argument("--zantro", help="the zantro executable (not needed with --peers-only)")
    parser.add_argument("--corpus", required=True, help="directory of .ppm images")
    parser.add_argument("--work", required=True, help="scratch directory, ideally on tmpfs")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--peers-only", action="store_true")
    parser.add_argument("--only", help="comma-separated settings to run (for trying the harness)")
    parser.add_argument("--report", required=True, help="the markdown file to write")
    parser.add_argument("--charts", required=True, help="directory for the two chart PNGs")
    parser.add_argument("--cpu", help="the core the run is pinned to, for the report")
    parser.add_argument("--compiler", help="the compiler's version line, for the report")
    parser.add_argument("--json", help="also write the raw results here")
    parser.add_argument("--thread-cpus", help="cores for the thread scaling, as taskset -c takes them")
    parser.add_argument("--thread-repeats", type=int, default=5, help="repeats of the thread scaling (0: none)")
    parser.add_argument("--threads-only", action="store_true",
                        help="measure the thread scaling alone, keeping the rest of the results in --json")
    args = parser.parse_args()
    if not args.peers_only and not args.zantro:
        parser.error("--zantro is required unless --peers-only")

    global WORK
    WORK = args.work
    os.makedirs(WORK, exist_ok=True)
    if args.threads_only and not (args.json and os.path.exists(args.json)):
        parser.error("--threads-only needs the results of an earlier run in --json")
    try:
        data = measure(args)
    except RunFailed as failure:
        print(f"measure: FAILED: {failure}", file=sys.stderr)
        return 1
    if args.threads_only:
        with open(args.json) as f:
            saved = json.load(f)
        saved["threads"] = data
        data = saved
    data["cpu"] = args.cpu
    data["corpus"] = args.corpus
    data["compiler"] = args.compiler
    data["scratch"] = WORK
    if args.json:
        with open(args.json, "w") as f:
            json.dump(data, f, indent=1)
    report.write(data, args.report, args.charts)
    print(f"measure: wrote {args.report} ({data['seconds']:.0f} s of measurement)", file=sys.stderr)
    return 0


WORK = None

if __name__ == "__main__":
    sys.exit(main())
