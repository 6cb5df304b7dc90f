#!/usr/bin/env python3
"""Native one-thread decode and encode speed of the same files, through the Python package
(libzantro itself): best of several runs, as speed.mjs measures the WebAssembly build.
    native_speed.py FILE.zan...   prints one JSON line per file"""
import json
import os
import pathlib
import sys
import time

import zantro


def main():
    runs = int(os.environ.get("RUNS", "5"))
    for path in map(pathlib.Path, sys.argv[1:]):
        data = path.read_bytes()
        facts = zantro.info(data)
        image = zantro.decode(data, threads=1)
        framed = facts.form == "framed"
        if zantro.encode(image, facts.level, threads=1, framed=framed) != data:
            raise SystemExit(f"{path}: the encoder did not give back the file's bytes")
        decode = encode = float("inf")
        for _ in range(runs):
            start = time.perf_counter()
            zantro.decode(data, threads=1)
            decode = min(decode, time.perf_counter() - start)
            start = time.perf_counter()
            zantro.encode(image, facts.level, threads=1, framed=framed)
            encode = min(encode, time.perf_counter() - start)
        megapixels = facts.width * facts.height / 1e6
        print(json.dumps({"name": path.name, "decodeMs": decode * 1000, "encodeMs": encode * 1000,
                          "decodeMPs": megapixels / decode, "encodeMPs": megapixels / encode}))


if __name__ == "__main__":
    main()
