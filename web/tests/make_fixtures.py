#!/usr/bin/env python3
"""Writes the files the package's and the page's tests read, made by the native command:
    make_fixtures.py ZANTRO SAMPLE.ppm OUT
OUT gets .zan files of the sample in both forms at every level, damaged ones, the sample as
PNG and JPEG (netpbm's pnmtojpeg), and manifest.json with the SHA-256 of each file's pixels as RGBA (alpha 255), which is
what a canvas holds, and of the files the native encoder makes of the PNG."""
import hashlib
import json
import pathlib
import subprocess
import sys


def ppm_pixels(path):
    data = path.read_bytes()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + width * height * 3]


def rgba_sha256(rgb, pixels):
    rgba = bytearray(b"\xff" * (pixels * 4))
    for channel in range(3):
        rgba[channel::4] = rgb[channel::3]
    return hashlib.sha256(rgba).hexdigest()


def main(zantro, sample, out):
    out.mkdir(parents=True, exist_ok=True)
    run = lambda *args: subprocess.run([zantro, *map(str, args), "--quiet"], check=True)
    width, height, rgb = ppm_pixels(sample)
    pixels_hash = rgba_sha256(rgb, width * height)
    manifest = {"width": width, "height": height, "rgbaSha256": pixels_hash,
                "decode": [], "damaged": [], "encode": []}
    for level in range(3):
        for framed in (False, True):
            name = f"sample-{level}-{'framed' if framed else 'classic'}.zan"
            run("c", sample, out / name, level, *(["--framed", "--strip-rows=64"] if framed else []))
            restored = out / "restored.ppm"
            run("d", out / name, restored)
            w, h, back = ppm_pixels(restored)
            restored.unlink()
            manifest["decode"].append({"file": name, "level": level, "framed": framed,
                                       "rgbaSha256": rgba_sha256(back, w * h)})
    framed = (out / "sample-1-framed.zan").read_bytes()
    flipped = bytearray(framed)
    flipped[len(flipped) // 2] ^= 0x40
    (out / "damaged-strip.zan").write_bytes(bytes(flipped))
    (out / "damaged-cut.zan").write_bytes(framed[: len(framed) // 2])
    classic = (out / "sample-0-classic.zan").read_bytes()
    (out / "damaged-classic-cut.zan").write_bytes(classic[: len(classic) // 3])
    (out / "not-zantro.zan").write_bytes(b"P6\n1 1\n255\n\x00\x00\x00")
    for name in ("damaged-strip.zan", "damaged-cut.zan", "damaged-classic-cut.zan", "not-zantro.zan"):
        manifest["damaged"].append({"file": name, "status": "ZANTRO_ERROR_DAMAGED"})
    png = out / "sample.png"
    run("d", out / "sample-0-classic.zan", png)
    for level, framed in ((1, False), (2, True)):
        made = out / "native.zan"
        run("c", png, made, level, *(["--framed"] if framed else []))
        manifest["encode"].append({"file": "sample.png", "level": level, "framed": framed,
                                   "zanSha256": hashlib.sha256(made.read_bytes()).hexdigest(),
                                   "rgbaSha256": pixels_hash})
        made.unlink()
    # A JPEG's pixels are whatever the browser's decoder makes of it: the page checks that its
    # .zan gives back exactly those.
    jpeg = out / "sample.jpg"
    with open(sample, "rb") as source, open(jpeg, "wb") as target:
        subprocess.run(["pnmtojpeg", "-quality=85"], stdin=source, stdout=target, check=True)
    manifest["encode"].append({"file": "sample.jpg", "level": 0, "framed": True})
    (out / "manifest.json").write_text(json.dumps(manifest, indent=1) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3]))
