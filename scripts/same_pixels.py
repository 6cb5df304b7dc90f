#!/usr/bin/env python3
"""Exit 0 when a 24-bit BMP holds exactly the pixels of a P6 PPM image, 1 otherwise.

Usage: same_pixels.py image.ppm image.bmp
"""
import struct
import sys


def read_ppm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    if fields[0] != b"P6" or int(fields[3]) > 255:
        raise ValueError(f"{path}: not an 8-bit P6 image")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:at + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise ValueError(f"{path}: fewer pixel bytes than the header promises")
    return width, height, pixels


def read_bmp(path):
    data = open(path, "rb").read()
    if data[:2] != b"BM" or len(data) < 54:
        raise ValueError(f"{path}: not a BMP file")
    offset, = struct.unpack_from("<I", data, 10)
    width, height, planes, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 24 or planes != 1:
        raise ValueError(f"{path}: not a 24-bit BMP")
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(height):  # bottom row first in the file
        row = data[offset + y * stride:offset + y * stride + width * 3]
        rgb = bytearray(len(row))
        rgb[0::3], rgb[1::3], rgb[2::3] = row[2::3], row[1::3], row[0::3]
        rows.append(bytes(rgb))
    return width, height, b"".join(reversed(rows))


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        ppm, bmp = read_ppm(sys.argv[1]), read_bmp(sys.argv[2])
    except (OSError, ValueError) as error:
        print(error, file=sys.stderr)
        return 1
    if ppm[:2] != bmp[:2]:
        print(f"size differs: {ppm[0]} x {ppm[1]} against {bmp[0]} x {bmp[1]}", file=sys.stderr)
        return 1
    if ppm[2] != bmp[2]:
        first = next(i for i, (a, b) in enumerate(zip(ppm[2], bmp[2])) if a != b) // 3
        print(f"pixel {first % ppm[0]}, {first // ppm[0]} differs", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
