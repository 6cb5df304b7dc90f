"""python3 -m zantro: compress images of any format Pillow reads into .zan files, or
decompress .zan files back to PNG, BMP or PPM, over folders, on one core, all cores, or a
dask.distributed cluster."""

import argparse
import dataclasses
import os
import signal
import sys
import time

from .. import MAX_PIXELS, __version__
from .plan import image_extensions, plan
from . import stopping
from .report import Progress, summary
from .runners import connect, run_cluster, run_here, run_local
from .tasks import DEFAULT_MAX_PIXELS, FAILED, OUTPUT_FORMATS, Task
from ..pillow import EXTENSION

# An image has at most four records to code side by side.
_MAX_THREADS_PER_IMAGE = 4

EPILOG = """\
Folders are walked recursively; the tree below each folder is mirrored under OUTDIR, so
`compress photos -o archive` turns photos/a/b.png into archive/a/b.zan. Existing outputs
are skipped unless --force is given; every output is written beside its destination and
renamed into place when complete. An image with alpha, in grey, with 16-bit samples or of
several frames is refused with its reason. A binary PPM (P6) is read exactly as the zantro
command reads it. SIGINT, SIGTERM or SIGHUP stop the run: the images being written are
abandoned without leaving a file, and the summary counts what is on the disk. Status: 0 when
no image failed, 1 otherwise, 128 + the signal's number when a signal stopped the run.
"""


def _available_cores():
    # The cores this process may run on (a container's or taskset's share), where the
    # system tells.
    if hasattr(os, "sched_getaffinity"):
        return len(os.sched_getaffinity(0))
    return os.cpu_count() or 1


def _max_pixels(text):
    value = int(text)
    if value < 0:
        raise argparse.ArgumentTypeError("must be 0 or more")
    return value


def _workers(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError("must be 1 or more")
    return value


def _parser():
    parser = argparse.ArgumentParser(prog="python3 -m zantro", description=__doc__,
                                     epilog=EPILOG,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--version", action="version", version=f"zantro {__version__}")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    compress = commands.add_parser("compress", help="images to .zan files")
    decompress = commands.add_parser("decompress", help=".zan files to PNG, BMP or PPM")
    for command in (compress, decompress):
        command.add_argument("sources", nargs="+", metavar="SRC", help="files or folders")
        command.add_argument("-o", "--output", required=True, metavar="OUTDIR",
                             help="folder for the outputs (created when missing)")
        where = command.add_mutually_exclusive_group()
        where.add_argument("--workers", type=_workers, metavar="N",
                           help="local processes (default: the cores available; 1: this "
                                "process)")
        where.add_argument("--scheduler", metavar="ADDRESS",
                           help="a dask.distributed scheduler, tcp://host:8786")
        command.add_argument("--verify", action="store_true",
                             help="decode every output and compare it with the input first")
        command.add_argument("--force", action="store_true", help="overwrite existing outputs")
        command.add_argument("-q", "--quiet", action="store_true",
                             help="no progress, the summary only")
        command.add_argument("--max-pixels", type=_max_pixels, default=DEFAULT_MAX_PIXELS,
                             metavar="N",
                             help="refuse images of more pixels, before reading their pixels "
                                  f"(default {DEFAULT_MAX_PIXELS:,}, 16384 x 16384; 0: the "
                                  f"format's limit of {MAX_PIXELS:,})")
    compress.add_argument("--level", type=int, choices=range(3), default=0, metavar="L",
                          help="0, 1 or 2; every level is lossless (default 0)")
    decompress.add_argument("--format", choices=sorted(OUTPUT_FORMATS), default="png",
                            help="output format (default png)")
    decompress.add_argument("--png-level", type=int, choices=range(10), default=6, metavar="Z",
                            help="zlib level of PNG outputs, 0-9: 1 writes several times "
                                 "faster, 9 smallest (default 6, Pillow's)")
    return parser


def _plan(arguments):
    if arguments.command == "compress":
        inputs, suffix = image_extensions(), EXTENSION
    else:
        inputs, suffix = {EXTENSION}, "." + arguments.format

    def make_task(source, output):
        return Task(arguments.command, source, output, level=getattr(arguments, "level", 0),
                    output_format=getattr(arguments, "format", "png"),
                    png_level=getattr(arguments, "png_level", 6),
                    verify=arguments.verify, force=arguments.force,
                    max_pixels=arguments.max_pixels)

    return plan(arguments.sources, arguments.output, inputs, suffix, make_task)


def _results(arguments, tasks):
    if arguments.scheduler:
        client = connect(arguments.scheduler)
        try:
            yield from run_cluster(tasks, client)
        finally:
            client.close()
        return
    cores = _available_cores()
    workers = min(arguments.workers or cores, len(tasks))
    # Fewer images than cores: each image takes its share of the spare cores as threads
    # (one image codes on up to four). As many images as cores: one per core.
    threads = max(1, min(_MAX_THREADS_PER_IMAGE, cores // max(workers, 1)))
    if threads > 1:
        tasks = [dataclasses.replace(task, threads=threads) for task in tasks]
    yield from (run_here(tasks) if workers <= 1 else run_local(tasks, workers))


def main(argv=None):
    started = time.perf_counter()
    arguments = _parser().parse_args(argv)
    with stopping.raising():
        return _run(arguments, started)


def _run(arguments, started):
    stopped = None
    try:
        work = _plan(arguments)
    except KeyboardInterrupt as stop:
        return _stopped(stop)
    results = list(work.failures)
    for failure in work.failures:
        print(f"zantro: {failure.source}: {failure.reason}", file=sys.stderr)
    progress = Progress(len(work.tasks), quiet=arguments.quiet)
    try:
        os.makedirs(arguments.output, exist_ok=True)
        for result in _results(arguments, work.tasks):
            results.append(result)
            progress.add(result)
    except KeyboardInterrupt as stop:
        stopped = stop
    except OSError as error:
        progress.close()
        print(f"zantro: {error}", file=sys.stderr)
        return 1
    # The summary is written whole, whatever arrives now.
    stopping.hold()
    progress.close()
    _write(summary(arguments.command, results, work.ignored, time.perf_counter() - started,
                   len(work.failures) + len(work.tasks)))
    if stopped is not None:
        return _stopped(stopped)
    return 1 if any(result.state == FAILED for result in results) else 0


def _write(text):
    # A closed pipe or a hung-up terminal takes the report, not the status.
    try:
        sys.stdout.write(text)
        sys.stdout.flush()
    except OSError:
        _silence(sys.stdout)


def _silence(stream):
    try:
        descriptor = os.open(os.devnull, os.O_WRONLY)
        os.dup2(descriptor, stream.fileno())
        os.close(descriptor)
    except (OSError, ValueError):
        pass


def _stopped(stop):
    number = getattr(stop, "signum", signal.SIGINT)
    words = "interrupted" if number == signal.SIGINT else f"stopped by {signal.Signals(number).name}"
    try:
        print(f"zantro: {words}", file=sys.stderr, flush=True)
    except OSError:
        _silence(sys.stderr)
    return 128 + number
