"""What the batch command tells its user: a progress bar on a terminal (images done, MB/s
of pixels, time left), a line per image otherwise, and the summary at the end."""

import os
import sys
import time

from PIL import Image

from .tasks import DONE, FAILED, SKIPPED

_MB = 1e6


class Progress:
    """Reports each Result as it arrives on stream (standard error)."""

    def __init__(self, total, stream=None, quiet=False):
        self.stream = stream or sys.stderr
        self.total = total
        self.count = 0
        self.pixel_bytes = 0
        self.started = time.perf_counter()
        self.quiet = quiet
        self.bar = None
        if not quiet and total > 0 and self.stream.isatty():
            self.bar = _bar(total, self.stream)

    def add(self, result):
        self.count += 1
        self.pixel_bytes += result.pixel_bytes
        if self.bar is not None:
            elapsed = max(time.perf_counter() - self.started, 1e-9)
            self.bar.set_postfix_str(f"{self.pixel_bytes / _MB / elapsed:.1f} MB/s", refresh=False)
            self.bar.update(self.count - self.bar.n)
            if result.state == FAILED:
                self.bar.write(f"{result.source}: failed: {result.reason}", file=self.stream)
        elif not self.quiet:
            self.stream.write(f"[{self.count}/{self.total}] {_line(result)}\n")
            self.stream.flush()

    def within(self, rows_done, rows_total):
        """The image being coded has rows_done of its rows_total done: the bar moves by that
        part of an image (on a terminal; nothing otherwise)."""
        if self.bar is not None and rows_total > 0:
            self.bar.update(self.count + rows_done / rows_total - self.bar.n)

    def note(self, line):
        """A line of its own for the user, also under a progress bar, even when quiet."""
        if self.bar is not None:
            self.bar.write(line, file=self.stream)
        else:
            self.stream.write(line + "\n")
            self.stream.flush()

    def close(self):
        if self.bar is not None:
            self.bar.close()


def _bar(total, stream):
    try:
        from tqdm import tqdm
    except ImportError:  # without tqdm, a line per image as when not on a terminal
        return None
    # No monitor thread: the process stays single-threaded, so workers may be forked from it.
    tqdm.monitor_interval = 0
    return tqdm(total=total, unit="img", file=stream, dynamic_ncols=True, smoothing=0.1)


def _line(result):
    if result.state == DONE:
        return (f"{result.source} -> {result.output}: "
                f"{result.input_bytes / _MB:.2f} MB -> {result.output_bytes / _MB:.2f} MB")
    return f"{result.source}: {result.state}: {result.reason}"


def summary(command, results, ignored, seconds, planned=None):
    """The closing report of a run, as text: counts, bytes, ratio, time, throughput and every
    failure with its reason. planned: the number of images the run set out to do, when an
    interruption left some of them without a result."""
    done = [r for r in results if r.state == DONE]
    skipped = sum(r.state == SKIPPED for r in results)
    failed = [r for r in results if r.state == FAILED]
    input_bytes = sum(r.input_bytes for r in done)
    output_bytes = sum(r.output_bytes for r in done)
    pixel_bytes = sum(r.pixel_bytes for r in done)
    # Ratio: image-file bytes over .zan bytes, whichever way the run went.
    image_bytes, zan_bytes = (input_bytes, output_bytes) if command == "compress" else (
        output_bytes, input_bytes)
    ratio = f"{image_bytes / zan_bytes:.3f}" if zan_bytes else "-"
    ignored_text = f" ({ignored} other files ignored)" if ignored else ""
    total = max(planned or 0, len(results))
    not_run = f", {total - len(results)} not run" if total > len(results) else ""
    lines = [
        f"zantro {command}: {total} images: {len(done)} done, {skipped} skipped, "
        f"{len(failed)} failed{not_run}{ignored_text}",
        f"input {input_bytes / _MB:.2f} MB, output {output_bytes / _MB:.2f} MB, ratio {ratio}",
        f"wall time {seconds:.2f} s, {pixel_bytes / _MB:.2f} MB of pixels, "
        f"{pixel_bytes / _MB / max(seconds, 1e-9):.2f} MB/s",
    ]
    if command == "compress":
        lines.extend(_larger(done))
    if skipped:
        lines.append(f"skipped {skipped}: their outputs exist (--force overwrites them)")
    if failed:
        lines.append("failures:")
        lines.extend(f"  {r.source}: {r.reason}" for r in failed)
    leftovers = [path for r in results for path in r.leftovers]
    if leftovers:
        lines.append("temporary files of dead workers that could not be removed:")
        lines.extend(f"  {path}" for path in leftovers)
    return "\n".join(lines) + "\n"


def _larger(done):
    # A lossy JPEG holds far fewer bytes than its pixels; stored exactly, those pixels take
    # more, so a folder of JPEGs grows, which the user should hear from the summary.
    larger = [r for r in done if r.output_bytes > r.input_bytes]
    if not larger:
        return []
    jpegs = sum(_is_jpeg(r.source) for r in larger)
    if len(larger) == 1:
        lines = ["1 output larger than its source" + (" (a JPEG)" if jpegs else "")]
    else:
        of_them = f" ({jpegs} of them JPEG)" if jpegs else ""
        lines = [f"{len(larger)} outputs larger than their sources{of_them}"]
    if jpegs:
        lines.append("JPEG sources do not shrink: their decoded pixels, stored exactly, take "
                     "more bytes than the lossy JPEG")
    return lines


def _is_jpeg(path):
    return Image.registered_extensions().get(os.path.splitext(path)[1].lower()) == "JPEG"
