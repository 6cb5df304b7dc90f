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
from . import stopping
from .plan import compressed_name, decompressed_name, image_extensions, plan
from .report import Progress, summary
from .runners import (BatchError, connect, run_cluster, run_here, run_local,
                      scheduler_address_problem)
from .tasks import DEFAULT_MAX_PIXELS, FAILED, OUTPUT_FORMATS, Task
from .._places import open_output_folder
from ..pillow import EXTENSION

# An image has at most four records to code side by side.
_MAX_THREADS_PER_IMAGE = 4

# Seconds a cluster may be without workers before the run fails: long enough for workers
# started beside the command to join, short enough that a forgotten one is noticed.
_DEFAULT_WAIT_WORKERS = 30

# Exit status of a command line the batch cannot carry out as given; nothing is done.
_USAGE = 2

EPILOG = """\
Folders are walked recursively; the tree below each folder is mirrored under OUTDIR, so
`compress photos -o archive` turns photos/a/b.png into archive/a/b.zan. Sources that would
write the same output (x.png and x.jpg) stop the run before any work, listed, unless
compress is given --keep-extension, which names outputs x.png.zan and x.jpg.zan;
decompress turns x.png.zan into x.png, x.jpg.zan into x.jpg.png and x.zan into x.png (for
--format png). Existing outputs are skipped unless --force is given; every output is
written beside its destination and renamed into place when complete. An image with alpha,
in grey, with 16-bit samples or of several frames is refused with its reason; a binary PPM
(P6) is read exactly as the zantro command reads it. The summary counts outputs larger than
their sources: a lossy JPEG does not shrink. SIGINT, SIGTERM or SIGHUP stop the run: the
images being written are abandoned without leaving a file, and the summary counts what is
on the disk.

On a cluster (--scheduler tcp://host:8786, not the dashboard's http:// address), paths
are sent absolute and must name the same files on every worker; a worker that cannot see
them is named once and left out. With no workers the run fails after --wait-workers
seconds (default 30).

Status: 0 when no image failed, 1 otherwise, 2 for a command line that cannot be carried
out (- as a source or OUTDIR, OUTDIR a file, sources sharing an output, a web address as
the scheduler), 128 + the signal's number when a signal stopped the run (130 for SIGINT).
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


def _seconds(text):
    value = float(text)
    if not value >= 0:
        raise argparse.ArgumentTypeError("must be 0 or more")
    return value


def _parser():
    parser = argparse.ArgumentParser(prog="python3 -m zantro", description=__doc__,
                                     epilog=EPILOG,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--version", action="version", version=f"zantro {__version__}")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    described = dict(epilog=EPILOG, formatter_class=argparse.RawDescriptionHelpFormatter)
    compress = commands.add_parser("compress", help="images to .zan files", **described)
    decompress = commands.add_parser("decompress", help=".zan files to PNG, BMP or PPM",
                                     **described)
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
        command.add_argument("--wait-workers", type=_seconds, default=_DEFAULT_WAIT_WORKERS,
                             metavar="SECONDS",
                             help="with --scheduler: how long the cluster may have no "
                                  f"workers before the run fails (default "
                                  f"{_DEFAULT_WAIT_WORKERS})")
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
    compress.add_argument("--framed", action="store_true",
                          help="write framed files (checksummed strips, decoded on every core), "
                               "which keep the sources' ICC profile, Exif and XMP")
    compress.add_argument("--dense", action="store_true",
                          help="write framed files of dense strips: smaller, several times "
                               "slower to code (level 0 only)")
    compress.add_argument("--keep-extension", action="store_true",
                          help="name outputs x.png.zan, not x.zan, so that x.png and x.jpg "
                               "do not share one")
    decompress.add_argument("--format", choices=sorted(OUTPUT_FORMATS), default="png",
                            help="output format (default png)")
    decompress.add_argument("--png-level", type=int, choices=range(10), default=6, metavar="Z",
                            help="zlib level of PNG outputs, 0-9: 1 writes several times "
                                 "faster, 9 smallest (default 6, Pillow's)")
    return parser


def _plan(arguments, keep_extension):
    if arguments.command == "compress":
        inputs, output_name = image_extensions(), compressed_name(keep_extension)
    else:
        inputs, output_name = {EXTENSION}, decompressed_name("." + arguments.format)

    def make_task(source, output):
        return Task(arguments.command, source, output, level=getattr(arguments, "level", 0),
                    output_format=getattr(arguments, "format", "png"),
                    png_level=getattr(arguments, "png_level", 6),
                    verify=arguments.verify, force=arguments.force,
                    framed=getattr(arguments, "framed", False),
                    dense=getattr(arguments, "dense", False),
                    max_pixels=arguments.max_pixels)

    return plan(arguments.sources, arguments.output, inputs, output_name, make_task)


def _usage_problem(arguments):
    """Why the command line cannot be carried out as given, or None; checked before
    anything is read or created."""
    if "-" in arguments.sources:
        return ("- (standard input) cannot be a source: the batch reads files and folders "
                "(./- names a file called -)")
    if arguments.output == "-":
        return "-o - (standard output) cannot hold outputs: -o names a folder"
    # The output folder, or the part of its path that exists, must be a folder.
    existing = os.path.normpath(arguments.output)
    while existing not in ("", os.curdir) and not os.path.lexists(existing):
        existing = os.path.dirname(existing)
    if existing and not os.path.isdir(existing):
        return f"-o {arguments.output}: {existing} is not a folder"
    if getattr(arguments, "dense", False) and arguments.level != 0:
        return f"--dense codes at level 0 only, not --level {arguments.level}"
    if arguments.scheduler:
        return scheduler_address_problem(arguments.scheduler)
    return None


def _collisions(arguments, work):
    """The message refusing a run whose sources share outputs, or None."""
    collisions = work.collisions()
    if not collisions:
        return None
    lines = ["zantro: sources that would write the same output; nothing was done:"]
    lines.extend(f"  {output} <- {', '.join(sources)}" for output, sources in collisions)
    keeping = arguments.command == "compress" and not arguments.keep_extension
    if keeping and not _plan(arguments, keep_extension=True).collisions():
        lines.append("zantro: --keep-extension names the outputs x.png.zan and x.jpg.zan, "
                     "which tells them apart")
    else:
        lines.append("zantro: rename the sources, or compress them into different folders")
    return "\n".join(lines)


def _results(arguments, work, progress):
    tasks = work.tasks
    if arguments.scheduler:
        client = connect(arguments.scheduler)
        try:
            yield from run_cluster(tasks, client, work.roots, arguments.output,
                                   arguments.wait_workers,
                                   lambda line: progress.note(f"zantro: {line}"))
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
    # Images coded here tell the bar of their rows: one large image moves it as it goes.
    yield from (run_here(tasks, progress.within) if workers <= 1 else run_local(tasks, workers))


def main(argv=None):
    started = time.perf_counter()
    arguments = _parser().parse_args(argv)
    with stopping.raising():
        return _run(arguments, started)


def _run(arguments, started):
    problem = _usage_problem(arguments)
    if problem is not None:
        print(f"zantro: {problem}", file=sys.stderr)
        return _USAGE
    try:
        work = _plan(arguments, keep_extension=getattr(arguments, "keep_extension", False))
        refusal = _collisions(arguments, work)
    except KeyboardInterrupt as stop:
        return _stopped(stop)
    if refusal is not None:
        print(refusal, file=sys.stderr)
        return _USAGE
    results = list(work.failures)
    for failure in work.failures:
        print(f"zantro: {failure.source}: {failure.reason}", file=sys.stderr)
    for line in work.skipped:
        print(f"zantro: {line}", file=sys.stderr)
    stopped = None
    status = None
    progress = Progress(len(work.tasks), quiet=arguments.quiet)
    # A stop from the moment the output folder exists is the run's, with its summary.
    try:
        try:
            # Made by the command's rule for shared folders: never through another user's link.
            open_output_folder(arguments.output, make=True).close()
        except OSError as error:
            progress.close()
            print(f"zantro: cannot create the output folder {arguments.output}: "
                  f"{error.strerror or error}", file=sys.stderr)
            return 1
        for result in _results(arguments, work, progress):
            results.append(result)
            progress.add(result)
    except KeyboardInterrupt as stop:
        stopped = stop
    except BatchError as error:
        stopped, status = str(error), 1
    except OSError as error:
        progress.close()
        print(f"zantro: {error}", file=sys.stderr)
        return 1
    # The summary is written whole, whatever arrives now.
    stopping.hold()
    progress.close()
    _write(summary(arguments.command, results, work.ignored, time.perf_counter() - started,
                   len(work.failures) + len(work.tasks)))
    if isinstance(stopped, KeyboardInterrupt):
        return _stopped(stopped)
    if stopped is not None:
        print(f"zantro: {stopped}", file=sys.stderr)
        return status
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
    words = ("interrupted" if number == signal.SIGINT
             else f"stopped by {signal.Signals(number).name}")
    try:
        print(f"zantro: {words}", file=sys.stderr, flush=True)
    except OSError:
        _silence(sys.stderr)
    return 128 + number
