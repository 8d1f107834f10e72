#!/usr/bin/env python3
"""How long the window takes to answer: runs a command (a key or a mouse move through xdotool) and
waits until a region of the screen changes, reading the virtual display's own screen file (Xvfb
-fbdir), which a copy gives within a millisecond.

    window-answer.py SCREEN_FILE X Y W H TIMEOUT_MS COMMAND...

Prints the milliseconds from the command's start to the change, or -1 when nothing changed in time.

    window-answer.py SCREEN_FILE X Y W H region

prints a hash of the region as it is now, for a caller that waits for a picture to come back.
"""
import hashlib
import mmap
import struct
import subprocess
import sys
import time


def region(screen, x, y, w, h):
    header = struct.unpack(">25I", screen[:100])
    header_size, bits_per_pixel, bytes_per_line, colours = header[0], header[11], header[12], header[19]
    width, height = header[4], header[5]
    x, y = max(0, x), max(0, y)
    w, h = min(w, width - x), min(h, height - y)
    base = header_size + colours * 12
    step = bits_per_pixel // 8
    return b"".join(screen[base + row * bytes_per_line + x * step: base + row * bytes_per_line + (x + w) * step]
                    for row in range(y, y + h))


def main():
    path, x, y, w, h = sys.argv[1], *map(int, sys.argv[2:6])
    with open(path, "rb") as f:
        screen = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    if sys.argv[6] == "region":
        print(hashlib.md5(region(screen, x, y, w, h)).hexdigest())
        return
    timeout = int(sys.argv[6]) / 1000.0
    before = region(screen, x, y, w, h)
    start = time.monotonic()
    subprocess.run(sys.argv[7:], check=False)
    while time.monotonic() - start < timeout:
        if region(screen, x, y, w, h) != before:
            print(round((time.monotonic() - start) * 1000))
            return
        time.sleep(0.002)
    print(-1)


if __name__ == "__main__":
    main()
