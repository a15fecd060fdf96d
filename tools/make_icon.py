#!/usr/bin/python3
"""Draws the program icon, resources/icon.ico: a rounded green leaf on a transparent background.

Every size is drawn on its own from the same outline (supersampled, so the edges are smooth), with less
detail the smaller it gets, and written into the .ico container here, so the entries are exactly:
16, 20, 24, 32 and 48 as 32-bit BGRA bitmaps with an AND mask, and 256 as PNG. Needs numpy and PIL:

    /usr/bin/python3 tools/make_icon.py            # writes resources/icon.ico
    /usr/bin/python3 tools/make_icon.py -o DIR     # also writes DIR/icon_NN.png of every size, for a look

The build doesn't run this; the icon it writes is kept in the repository.
"""
import argparse
import io
import os
import struct
import sys

import numpy as np
from PIL import Image

SIZES = (16, 20, 24, 32, 48, 256)
F = np.float32


def hexcol(s):
    return np.array([int(s[i:i + 2], 16) / 255.0 for i in (0, 2, 4)], F)


LIGHT = hexcol("9ad858")
MID = hexcol("4fae3c")
DEEP = hexcol("2b7f2e")
EDGE = hexcol("1f5e24")
RIB = hexcol("e9f8c8")

# The leaf in unit coordinates (y down): from its base near the lower left to its tip at the upper right.
BASE = np.array([0.22, 0.80], F)
TIP = np.array([0.86, 0.15], F)


def leaf_fields(x, y):
    """Returns (f, t, s): f < 0 inside the blade, t 0..1 from base to tip, s -1..1 across it."""
    axis = TIP - BASE
    length = float(np.hypot(*axis))
    ux, uy = axis / length
    dx, dy = x - BASE[0], y - BASE[1]
    u = dx * ux + dy * uy
    v = -dx * uy + dy * ux
    t = u / length
    v = v + 0.06 * length * np.sin(np.pi * np.clip(t, 0, 1))  # a gentle curve along the midrib
    tc = np.clip(t, 0, 1)
    # widest a little below the middle, round at the base and drawn out to a soft point at the tip
    prof = np.clip(np.sin(np.pi * tc ** 0.85), 0, 1) ** (0.55 + 0.5 * tc)
    hw = 0.5 * 0.6 * length * prof
    f = np.maximum(np.abs(v) - hw, np.maximum(-u, u - length))
    s = np.clip(v / np.maximum(hw, 1e-4), -1, 1)
    return f, tc, s, v, u, length


def stem_dist(x, y):
    """Distance to the short stalk below the blade's base (a curved segment)."""
    p0 = BASE + np.array([0.02, -0.02], F)
    p1 = np.array([0.10, 0.92], F)
    c = np.array([0.12, 0.84], F)
    best = np.full(np.shape(x), 9.0, F)
    for i in range(33):
        a = i / 32.0
        q = (1 - a) ** 2 * p0 + 2 * (1 - a) * a * c + a * a * p1
        best = np.minimum(best, np.hypot(x - q[0], y - q[1]))
    return best


def render(size):
    """RGBA float image of the icon at one size, straight alpha."""
    ss = 16 if size <= 48 else 4
    n = size * ss
    g = (np.arange(n, dtype=F) + 0.5) / n
    y, x = np.meshgrid(g, g, indexing="ij")
    px = 1.0 / size  # one pixel in unit coordinates
    f, t, s, v, u, length = leaf_fields(x, y)

    # outline: about one pixel wide at small sizes, proportionally thinner when large
    edge_w = max(px * 1.0, 0.018) if size <= 48 else 0.014
    inside = f < 0
    blade = f < -edge_w

    # colour of the blade: lighter on the upper half and towards the tip, deeper at the base
    fold = np.where(s < 0, 1.0, 0.0)
    k = np.clip(0.25 + 0.45 * t + 0.3 * fold, 0, 1)
    colour = np.where((k < 0.5)[..., None], DEEP + (MID - DEEP) * (k / 0.5)[..., None],
                      MID + (LIGHT - MID) * ((k - 0.5) / 0.5)[..., None])
    if size >= 48:
        # a soft sheen on the upper half
        sheen = np.exp(-((s + 0.5) / 0.25) ** 2) * np.sin(np.pi * t) ** 2 * 0.25
        colour = colour + (RIB - colour) * sheen[..., None]

    # midrib: at least a pixel wide, fading out before the tip
    rib_w = max(px * 0.55, 0.012) if size < 48 else 0.011
    rib = (np.abs(v) < rib_w) & (t > 0.02) & (t < 0.88)
    colour = np.where(rib[..., None], RIB, colour)
    if size >= 32:
        # side veins, fewer and bolder on the small sizes
        nv = 3 if size < 100 else 5
        vw = max(px * 0.45, 0.008) if size < 100 else 0.008
        for i in range(nv):
            t0 = 0.2 + 0.6 * i / max(nv - 1, 1) * 0.85
            for side in (-1, 1):
                # a vein leaves the midrib at t0 and runs out towards the tip
                du = (u / length - t0)
                along = du - 0.55 * np.abs(v) / length
                hw = 0.3 * length * np.clip(np.sin(np.pi * t0 ** 0.85), 0, 1) ** (0.55 + 0.5 * t0)
                mask = (np.abs(along) * length < vw) & (np.sign(v) == side) & (np.abs(v) < hw * 0.72) & (np.abs(v) > rib_w)
                colour = np.where(mask[..., None], colour + (RIB - colour) * 0.55, colour)

    colour = np.where(blade[..., None], colour, EDGE)
    alpha = inside.astype(F)

    # the stalk
    sd = stem_dist(x, y)
    stalk = (sd < max(px * 0.6, 0.022)) & ~inside
    colour = np.where(stalk[..., None], EDGE, colour)
    alpha = np.maximum(alpha, stalk.astype(F))

    # average the subsamples (premultiplied), then back to straight alpha
    pre = colour * alpha[..., None]
    pre = pre.reshape(size, ss, size, ss, 3).mean(axis=(1, 3))
    a = alpha.reshape(size, ss, size, ss).mean(axis=(1, 3))
    rgb = np.where(a[..., None] > 0, pre / np.maximum(a[..., None], 1e-6), 0)
    return np.concatenate([rgb, a[..., None]], axis=-1)


def to_rgba8(img):
    out = np.clip(np.round(img * 255), 0, 255).astype(np.uint8)
    out[out[..., 3] == 0, :3] = 0
    return out


def bmp_entry(rgba):
    """A 32-bit icon bitmap: BITMAPINFOHEADER (height doubled for the mask), BGRA rows bottom-up, then a
    1-bit AND mask (set where fully transparent), rows padded to four bytes."""
    h, w = rgba.shape[:2]
    bgra = rgba[::-1][..., [2, 1, 0, 3]].tobytes()
    row_bytes = ((w + 31) // 32) * 4
    mask = bytearray()
    for row in rgba[::-1]:
        bits = bytearray(row_bytes)
        for xx in range(w):
            if row[xx, 3] == 0:
                bits[xx // 8] |= 0x80 >> (xx % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(bgra) + len(mask), 0, 0, 0, 0)
    return header + bgra + bytes(mask)


def png_entry(rgba):
    buf = io.BytesIO()
    Image.fromarray(rgba, "RGBA").save(buf, "PNG", optimize=True)
    return buf.getvalue()


def write_ico(path, images):
    entries = []
    for size, rgba in images:
        data = png_entry(rgba) if size >= 256 else bmp_entry(rgba)
        entries.append((size, data))
    offset = 6 + 16 * len(entries)
    out = bytearray(struct.pack("<HHH", 0, 1, len(entries)))
    for size, data in entries:
        dim = 0 if size >= 256 else size  # 0 means 256 in the directory
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in entries:
        out += data
    with open(path, "wb") as fh:
        fh.write(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("-o", "--preview-dir")
    args = ap.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    images = [(size, to_rgba8(render(size))) for size in SIZES]
    path = os.path.join(here, "..", "resources", "icon.ico")
    write_ico(path, images)
    print(os.path.normpath(path), os.path.getsize(path))
    if args.preview_dir:
        os.makedirs(args.preview_dir, exist_ok=True)
        for size, rgba in images:
            Image.fromarray(rgba, "RGBA").save(os.path.join(args.preview_dir, "icon_%d.png" % size))


if __name__ == "__main__":
    sys.exit(main())
