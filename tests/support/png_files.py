"""PNG files built by hand for the command's tests, independent of any PNG library: every
colour type and bit depth, palettes with tRNS, colour keys and Adam7 interlacing, each row
with filter 0. Samples are given per pixel as tuples (grey: (g,), palette: (index,))."""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
GREY, RGB, PALETTE, GREY_ALPHA, RGBA = 0, 2, 3, 4, 6
CHANNELS = {GREY: 1, RGB: 3, PALETTE: 1, GREY_ALPHA: 2, RGBA: 4}
# Adam7: first column, first row, column step, row step of each pass.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def pack_row(pixels, depth):
    """One row's samples packed at depth bits, the first sample in the high bits."""
    samples = [sample for pixel in pixels for sample in pixel]
    if depth == 16:
        return b"".join(struct.pack(">H", sample) for sample in samples)
    if depth == 8:
        return bytes(samples)
    out = bytearray()
    per_byte = 8 // depth
    for start in range(0, len(samples), per_byte):
        byte = 0
        group = samples[start:start + per_byte]
        for i, sample in enumerate(group):
            byte |= sample << (8 - depth * (i + 1))
        out.append(byte)
    return bytes(out)


def image_data(pixels, depth, interlaced):
    """The filtered rows, pass by pass when interlaced, before compression."""
    height, width = len(pixels), len(pixels[0])
    passes = ADAM7 if interlaced else [(0, 0, 1, 1)]
    raw = bytearray()
    for x0, y0, dx, dy in passes:
        if x0 >= width or y0 >= height:
            continue
        for y in range(y0, height, dy):
            raw += b"\0" + pack_row(pixels[y][x0::dx], depth)
    return bytes(raw)


def png_file(pixels, colour_type, depth=8, palette=None, trns=None, interlaced=False):
    height, width = len(pixels), len(pixels[0])
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, int(interlaced))
    out = SIGNATURE + chunk(b"IHDR", header)
    if palette is not None:
        out += chunk(b"PLTE", bytes(sample for colour in palette for sample in colour))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    out += chunk(b"IDAT", zlib.compress(image_data(pixels, depth, interlaced)))
    return out + chunk(b"IEND", b"")


def header_only(width, height, depth=8, colour_type=RGB):
    """A signature and IHDR claiming any size, and the start of its pixels."""
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    return SIGNATURE + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"\0" * 64))


def rgb_of(pixels, colour_type, depth=8, palette=None):
    """The 8-bit RGB bytes the pixels stand for, rows from the top: low-depth grey scaled to
    0..255 exactly, palette indices looked up."""
    out = bytearray()
    top = (1 << depth) - 1
    for row in pixels:
        for pixel in row:
            if colour_type == PALETTE:
                out += bytes(palette[pixel[0]])
            elif colour_type in (GREY, GREY_ALPHA):
                out += bytes([pixel[0] * 255 // top] * 3)
            else:
                out += bytes(pixel[:3])
    return bytes(out)


def chunk_spans(png):
    """(type, start, end) of every chunk after the signature, end past its CRC."""
    spans = []
    at = len(SIGNATURE)
    while at + 8 <= len(png):
        length = struct.unpack(">I", png[at:at + 4])[0]
        end = at + 12 + length
        spans.append((png[at + 4:at + 8], at, end))
        at = end
    return spans


def with_chunk(png, kind, data, before=b"IDAT"):
    """png with a chunk inserted before its first chunk of type before."""
    start = next(start for name, start, _ in chunk_spans(png) if name == before)
    return png[:start] + chunk(kind, data) + png[start:]


def with_bad_crc(png, kind, occurrence=0):
    """png with the CRC of a chunk of type kind changed: the first, or the one that
    occurrence picks (-1: the last)."""
    end = [end for name, _, end in chunk_spans(png) if name == kind][occurrence]
    return png[:end - 1] + bytes([png[end - 1] ^ 0x01]) + png[end:]


def not_one_exact_image():
    """PNGs that are not one exact image, which every front end refuses: (name, bytes, the
    reason the command gives). Animations, a chunk failing its CRC wherever it stands, and
    palette indices past the palette's end."""
    damaged = "PNG file is damaged or truncated: "
    animated = "Unsupported PNG: it is animated, and zantro keeps one image"
    rgb = [[(x * 40, y * 50, 7) for x in range(5)] for y in range(4)]
    plain = png_file(rgb, RGB)
    texted = with_chunk(plain, b"tEXt", b"Comment\0before")
    texted = with_chunk(texted, b"tEXt", b"Comment\0after", before=b"IEND")
    # acTL: frame count and plays; fcTL: the first frame's place and timing.
    control = struct.pack(">II", 2, 0)
    frame = struct.pack(">IIIIIHHBB", 0, 5, 4, 0, 0, 1, 10, 0, 0)
    two_frames = with_chunk(with_chunk(plain, b"acTL", control), b"fcTL", frame)
    two_frames = with_chunk(two_frames, b"fdAT", struct.pack(">I", 1) + zlib.compress(b"\0" * 64),
                            before=b"IEND")
    cases = [
        ("animation", two_frames, animated),
        ("animation of one frame",
         with_chunk(plain, b"acTL", struct.pack(">II", 1, 0)), animated),
    ]
    for kind, where in [(b"IHDR", "header"), (b"IDAT", "pixels"), (b"IEND", "end"),
                        (b"tEXt", "text before the pixels")]:
        cases.append((f"bad CRC in the {where}", with_bad_crc(texted, kind),
                      f"{damaged}the {kind.decode()} chunk fails its CRC check"))
    cases.append(("bad CRC in text after the pixels", with_bad_crc(texted, b"tEXt", -1),
                  f"{damaged}the tEXt chunk fails its CRC check"))
    colours = [(10, 20, 30), (40, 50, 60), (70, 80, 90)]
    indices = [[(x % 3,) for x in range(6)] for _ in range(3)]
    indices[2][4] = (3,)
    past = f"{damaged}palette index 3 is past the end of its 3 colours"
    cases.append(("palette index past the end", png_file(indices, PALETTE, 2, colours), past))
    cases.append(("palette index past the end, interlaced",
                  png_file(indices, PALETTE, 2, colours, interlaced=True), past))
    wide = [[(x,) for x in range(5)] for _ in range(2)]
    wide[0][0] = (200,)
    cases.append(("palette index 200 of 5 colours",
                  png_file(wide, PALETTE, 8, colours + [(1, 1, 1), (2, 2, 2)]),
                  f"{damaged}palette index 200 is past the end of its 5 colours"))
    return cases

