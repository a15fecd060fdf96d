#!/usr/bin/python3
"""Draws the ten built-in pictures, resources/pictures/01.jpg .. 10.jpg: calm, mostly green nature scenes.

Every picture is painted here from shapes and smooth noise (nothing is taken from elsewhere), with fixed
seeds, so running it again writes the same files. Needs numpy and PIL:

    /usr/bin/python3 tools/make_pictures.py            # all ten into resources/pictures/
    /usr/bin/python3 tools/make_pictures.py 3 7 -o DIR # only some of them, somewhere else (for a look)

The files are 1920x1080 baseline JPEG (sequential DCT, 4:2:0, no metadata) and kept small, because the
program carries all ten in its read-only data. The build doesn't run this; the pictures it writes are
kept in the repository.
"""
import argparse
import math
import os
import sys

import numpy as np
from PIL import Image

W, H = 1920, 1080
F = np.float32
QUALITY = 90


# ---------------------------------------------------------------- basic tools

def blur(a, sy, sx=None):
    """Gaussian blur of an HxW or HxWxC float array (FFT, reflected edges)."""
    if sx is None:
        sx = sy
    if sy < 0.3 and sx < 0.3:
        return a
    py = min(int(3 * sy) + 2, a.shape[0] - 1)
    px = min(int(3 * sx) + 2, a.shape[1] - 1)
    pad = [(py, py), (px, px)] + [(0, 0)] * (a.ndim - 2)
    p = np.pad(a, pad, mode="reflect")
    h, w = p.shape[:2]
    fy = np.fft.fftfreq(h)
    fx = np.fft.rfftfreq(w)
    g = np.exp(-2 * np.pi ** 2 * (sy ** 2 * fy[:, None] ** 2 + sx ** 2 * fx[None, :] ** 2))
    if a.ndim == 3:
        g = g[:, :, None]
    r = np.fft.irfft2(np.fft.rfft2(p, axes=(0, 1)) * g, s=(h, w), axes=(0, 1))
    return r[py:py + a.shape[0], px:px + a.shape[1]].astype(F)


def noise(rng, sy, sx=None, h=H, w=W):
    """Smooth noise with feature size about sigma pixels, zero mean, unit deviation."""
    n = blur(rng.standard_normal((h, w)).astype(F), sy, sx)
    return (n - n.mean()) / (n.std() + 1e-9)


def fbm(rng, base, octaves=4, gain=0.55, h=H, w=W, aspect=1.0):
    total = np.zeros((h, w), F)
    amp, s, norm = 1.0, base, 0.0
    for _ in range(octaves):
        total += amp * noise(rng, s, s * aspect, h, w)
        norm += amp
        amp *= gain
        s /= 2.0
    return total / norm


def col(*c):
    return np.array(c, F)


def hexcol(s):
    return np.array([int(s[i:i + 2], 16) / 255.0 for i in (0, 2, 4)], F)


def mix(a, b, t):
    t = np.asarray(t, F)
    if t.ndim >= 1 and np.ndim(a) <= 1 and np.ndim(b) <= 1:
        t = t[..., None]
    elif t.ndim >= 1 and (np.ndim(a) == t.ndim + 1 or np.ndim(b) == t.ndim + 1):
        t = t[..., None]
    return a + (b - a) * t


def smooth(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0, 1)
    return t * t * (3 - 2 * t)


def vgrad(stops, h=H, w=W):
    """Vertical gradient from (position 0..1, colour) stops, smooth between them."""
    y = (np.arange(h, dtype=F) + 0.5) / h
    out = np.zeros((h, 3), F)
    pos = [p for p, _ in stops]
    for c in range(3):
        out[:, c] = np.interp(y, pos, [s[1][c] for s in stops])
    return np.repeat(out[:, None, :], w, axis=1)


def grid(x0, y0, x1, y1, h=H, w=W):
    """Pixel-centre coordinates of a box clipped to the canvas, or None."""
    x0, y0 = max(int(math.floor(x0)), 0), max(int(math.floor(y0)), 0)
    x1, y1 = min(int(math.ceil(x1)), w), min(int(math.ceil(y1)), h)
    if x1 <= x0 or y1 <= y0:
        return None
    Y, X = np.mgrid[y0:y1, x0:x1].astype(F)
    return X + 0.5, Y + 0.5, (slice(y0, y1), slice(x0, x1))


def coverage(f, soft=1.0):
    """Anti-aliased coverage of the implicit shape f < 0: f over its gradient is the distance to the edge."""
    if min(f.shape) < 2:
        return np.clip(0.5 - f / soft, 0, 1)
    gy, gx = np.gradient(f)
    d = f / np.maximum(np.sqrt(gx * gx + gy * gy), 1e-4)
    return np.clip(0.5 - d / soft, 0, 1)


class Layer:
    """Premultiplied colour and alpha, so a whole layer can be blurred for depth of field."""

    def __init__(self, h=H, w=W):
        self.c = np.zeros((h, w, 3), F)
        self.a = np.zeros((h, w), F)
        self.box = None  # rows and columns painted since the last take_box()

    def take_box(self):
        b, self.box = self.box, None
        return b

    def paint(self, sl, cov, colour):
        ys, xs = sl
        b = (ys.start, ys.stop, xs.start, xs.stop)
        self.box = b if self.box is None else (min(self.box[0], b[0]), max(self.box[1], b[1]),
                                              min(self.box[2], b[2]), max(self.box[3], b[3]))
        cov = cov.astype(F)
        a = cov[..., None]
        self.c[sl] = self.c[sl] * (1 - a) + np.asarray(colour, F) * a
        self.a[sl] = self.a[sl] * (1 - cov) + cov

    def onto(self, base, sigma=0.0):
        c, a = self.c, self.a
        if sigma > 0.3:
            c, a = blur(c, sigma), blur(a, sigma)
        return base * (1 - a[..., None]) + c


def screen(base, light):
    return 1 - (1 - base) * (1 - light)


def vignette(img, strength=0.25, power=2.2):
    y = (np.arange(H, dtype=F) + 0.5) / H * 2 - 1
    x = (np.arange(W, dtype=F) + 0.5) / W * 2 - 1
    r = np.sqrt((x[None, :] * 0.85) ** 2 + y[:, None] ** 2) / math.sqrt(0.85 ** 2 + 1)
    v = 1 - strength * r ** power
    return img * v[..., None]


def finish(img, seed, grain=0.8):
    """To 8 bits with a faint luminance grain and dithering, so the gradients don't band."""
    rng = np.random.default_rng(seed + 1000)
    g = blur(rng.standard_normal((H, W)).astype(F), 0.55)
    g = g / (g.std() + 1e-9) * grain
    tri = (rng.random((H, W, 3), dtype=F) - rng.random((H, W, 3), dtype=F))
    v = np.clip(img, 0, 1) * 255.0 + g[..., None] + tri + 0.5
    return np.clip(np.floor(v), 0, 255).astype(np.uint8)


# ---------------------------------------------------------------- shapes

def stroke(layer, pts, radii, colour_fn, soft=1.0, step=None):
    """A tapered stroke along a polyline; colour_fn(across, along, X, Y) gives colour per pixel, where
    across runs -1..1 over the width (for round shading) and along 0..1 over the length."""
    pts = np.asarray(pts, F)
    radii = np.asarray(radii, F)
    seg = np.hypot(*(pts[1:] - pts[:-1]).T)
    cum = np.concatenate([[0], np.cumsum(seg)])
    total = cum[-1]
    for i in range(len(pts) - 1):
        (ax, ay), (bx, by) = pts[i], pts[i + 1]
        ra, rb = radii[i], radii[i + 1]
        r = max(ra, rb) + 2
        g = grid(min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r)
        if g is None:
            continue
        X, Y, sl = g
        dx, dy = bx - ax, by - ay
        ll = dx * dx + dy * dy + 1e-9
        t = np.clip(((X - ax) * dx + (Y - ay) * dy) / ll, 0, 1)
        px, py = ax + t * dx - X, ay + t * dy - Y
        dist = np.hypot(px, py)
        rad = ra + (rb - ra) * t
        # across from the segment's line (not its end caps), so joints between segments don't show
        perp = ((X - ax) * dy - (Y - ay) * dx) / math.sqrt(ll)
        across = np.clip(perp / np.maximum(rad, 1e-3), -1, 1)
        cov = np.clip(0.5 - (dist - rad) / soft, 0, 1)
        if not cov.any():
            continue
        along = (cum[i] + t * math.sqrt(ll)) / max(total, 1e-6)
        layer.paint(sl, cov, colour_fn(across, along, X, Y))


def leaf(layer, bx, by, ang, length, width, colour_fn, bend=0.0, widest=0.45, fullness=0.9,
         soft=1.0, tip=1.0, wave=0.0, waves=9, depth=None):
    """A leaf from its base point along angle ang (radians, y down). colour_fn(t, s, X, Y) gets t 0..1
    from base to tip and s -1..1 across."""
    r = length + width
    g = grid(bx - r, by - r, bx + r, by + r)
    if g is None:
        return
    X, Y, sl = g
    ca, sa = math.cos(ang), math.sin(ang)
    dx, dy = X - bx, Y - by
    u = dx * ca + dy * sa
    v = -dx * sa + dy * ca
    t = u / length
    v = v - bend * length * t * t
    tc = np.clip(t, 0, 1)
    e = math.log(0.5) / math.log(widest)
    prof = np.clip(np.sin(np.pi * tc ** e), 0, 1) ** fullness
    prof = prof * (1 - (1 - tip) * tc)
    if wave:
        prof = prof * (1 + wave * np.sin(tc * waves * 2 * np.pi) * np.sin(np.pi * tc))
    hw = 0.5 * width * prof
    f = np.abs(v) - hw
    f = np.maximum(f, np.maximum(-u, u - length))
    # cheap bounding test first
    if (f > 3).all():
        return
    cov = coverage(f, soft)
    s = np.clip(v / np.maximum(hw, 0.5), -1, 1)
    layer.paint(sl, cov, colour_fn(tc, s, X, Y))
    if depth is not None:
        depth[sl] += cov


def bokeh(img, rng, n, rmin, rmax, colours, alpha=(0.1, 0.35), region=(0, 0, W, H), blur_sigma=2.0,
          weight=None):
    """Out-of-focus light discs, screened onto img."""
    light = np.zeros((H, W, 3), F)
    x0, y0, x1, y1 = region
    for _ in range(n):
        for _try in range(20):
            cx, cy = rng.uniform(x0, x1), rng.uniform(y0, y1)
            if weight is None or rng.random() < weight(cx, cy):
                break
        r = rng.uniform(rmin, rmax)
        g = grid(cx - r - 4, cy - r - 4, cx + r + 4, cy + r + 4)
        if g is None:
            continue
        X, Y, sl = g
        d = np.hypot(X - cx, Y - cy) - r
        cov = np.clip(0.5 - d / 1.5, 0, 1)
        rim = np.exp(-((d + 2.5) / 2.5) ** 2) * 0.35
        body = cov * (0.8 + 0.2 * (np.hypot(X - cx, Y - cy) / r)) + rim * cov
        c = colours[rng.integers(len(colours))]
        a = rng.uniform(*alpha)
        light[sl] = screen(light[sl], body[..., None] * c * a)
    light = blur(light, blur_sigma)
    return screen(img, light)


# ---------------------------------------------------------------- 01 bamboo

def bamboo_stem(layer, rng, x, lean, width, base, nodes_every, node_phase, light_side=-1.0, top=-20,
                bottom=H + 20, fibre=None):
    """A straight bamboo culm with round shading and nodes."""
    pts = [(x + lean * (y - H / 2), y) for y in (top, bottom)]
    hl = hexcol("f2f5c8")
    dark = base * 0.42

    def cf(across, along, X, Y):
        # cylinder lit from one side; across -1..1
        n = across * light_side
        z = np.sqrt(np.clip(1 - across ** 2, 0, 1))
        diff = np.clip(0.55 * n + 0.8 * z, 0, 1)
        c = mix(dark, base, diff)
        spec = np.exp(-((n - 0.5) / 0.16) ** 2) * 0.35
        c = mix(c, hl, spec)
        # nodes: a dark groove, a light ridge above it and a pale waxy band below
        yy = Y - node_phase
        k = np.mod(yy, nodes_every)
        groove = np.exp(-((k - 0.0) / 2.2) ** 2) + np.exp(-((k - nodes_every) / 2.2) ** 2)
        ridge = np.exp(-((k - nodes_every + 6) / 3.5) ** 2)
        wax = np.exp(-((k - 14) / 16.0) ** 2) * 0.35
        c = mix(c, dark * 0.8, groove * 0.75)
        c = mix(c, hl * 0.9, ridge * 0.35 * z)
        c = mix(c, hexcol("c9d7b0"), wax * z)
        # a little variation along the culm
        c = c * (0.94 + 0.06 * np.sin(Y * 0.004 + x)[..., None])
        if fibre is not None:
            c = c * (1 + 0.035 * fibre[Y.astype(int), X.astype(int)])[..., None]
        return c

    stroke(layer, pts, [width / 2] * len(pts), cf)


def bamboo_leaf_colour(rng, lit):
    base = hexcol(rng.choice(["5f9a2e", "6aa334", "4f8a2a", "78ad3a", "5a9330"]))
    base = base * rng.uniform(0.85, 1.1)
    light = mix(base, hexcol("d9ef8a"), 0.45 if lit else 0.2)
    dark = base * 0.6

    def cf(t, s, X, Y):
        fold = 0.5 + 0.5 * np.tanh(2.5 * s)  # one half catches more light
        c = mix(dark, light, 0.35 + 0.5 * fold)
        c = mix(c, light, (0.25 * (1 - t)))
        mid = np.exp(-(s / 0.08) ** 2) * 0.35
        c = mix(c, hexcol("e5f3a8"), mid)
        edge = smooth(0.75, 1.0, np.abs(s)) * 0.25
        c = mix(c, dark, edge)
        veins = (0.5 + 0.5 * np.cos(s * np.pi * 9)) ** 8 * 0.06
        return c * (1 + veins[..., None])

    return cf


def bamboo_spray(layer, rng, x, y, n, direction, length, width, lit=True, spread=0.9):
    """A small twig carrying a fan of drooping leaves."""
    twig_len = rng.uniform(40, 90)
    ex = x + math.cos(direction) * twig_len
    ey = y + math.sin(direction) * twig_len
    twig_col = hexcol("6d8a3c")
    stroke(layer, [(x, y), ((x + ex) / 2, (y + ey) / 2 - 4), (ex, ey)], [2.4, 2.0, 1.4],
           lambda a, b, X, Y: twig_col * (0.8 + 0.2 * (1 - np.abs(a)))[..., None])
    for i in range(n):
        a = direction + rng.uniform(-spread, spread) + 0.35
        a = a * 0.6 + (math.pi / 2) * 0.4  # droop towards down
        L = length * rng.uniform(0.75, 1.15)
        leaf(layer, ex, ey, a, L, width * rng.uniform(0.8, 1.1), bamboo_leaf_colour(rng, lit),
             bend=rng.uniform(-0.12, 0.12), widest=0.28, fullness=0.8)


def scene_bamboo(seed=1):
    rng = np.random.default_rng(seed)
    img = vgrad([(0.0, hexcol("dfeaa6")), (0.35, hexcol("a9c874")), (0.7, hexcol("6b9446")),
                 (1.0, hexcol("3e6428"))])
    # far grove: many stems, strongly blurred
    far = Layer()
    for _ in range(70):
        x = rng.uniform(-50, W + 50)
        wdt = rng.uniform(14, 46)
        shade = rng.uniform(0.35, 1.05)
        base = mix(hexcol("567d34"), hexcol("9dbb5e"), rng.random()) * shade
        bamboo_stem(far, rng, x, rng.uniform(-0.03, 0.03), wdt, base, rng.uniform(250, 420),
                    rng.uniform(0, 400))
    for _ in range(40):
        bamboo_spray(far, rng, rng.uniform(0, W), rng.uniform(-50, H * 0.6), rng.integers(3, 7),
                     rng.uniform(0, math.pi), 150, 26, lit=False)
    img = far.onto(img, 22)
    img = bokeh(img, rng, 60, 20, 70, [hexcol("f4f8c8"), hexcol("e2f0a0"), hexcol("fffbe0")],
                alpha=(0.08, 0.28), region=(0, 0, W, H * 0.75), blur_sigma=6)
    # haze of light
    img = screen(img, vgrad([(0, col(0.22, 0.24, 0.12)), (0.5, col(0.05, 0.06, 0.02)), (1, col(0, 0, 0))]))

    mid = Layer()
    for x in [120, 560, 1010, 1480, 1800]:
        x += rng.uniform(-60, 60)
        base = mix(hexcol("5e8a2c"), hexcol("86ad45"), rng.random())
        bamboo_stem(mid, rng, x, rng.uniform(-0.02, 0.02), rng.uniform(48, 64), base, rng.uniform(330, 420),
                    rng.uniform(0, 400))
    for _ in range(14):
        bamboo_spray(mid, rng, rng.uniform(0, W), rng.uniform(-40, H * 0.45), rng.integers(4, 7),
                     rng.uniform(0, math.pi), 190, 30, lit=True)
    img = mid.onto(img, 6)

    near = Layer()
    fibre = noise(rng, 90, 1.3)
    stems = [(330, 0.018, 104, "6f9b34"), (1290, -0.012, 118, "77a33a"), (1600, 0.01, 92, "6a9630")]
    for x, lean, wdt, c in stems:
        bamboo_stem(near, rng, x, lean, wdt, hexcol(c), rng.uniform(360, 430), rng.uniform(0, 400),
                    fibre=fibre)
    # leaf sprays hanging into the frame from above
    for x, y, d in [(380, 120, 0.2), (400, 330, 2.9), (1240, 80, 2.6), (1340, 260, 0.4), (1580, 160, 2.8),
                    (1640, 420, 0.3), (760, -20, 1.2), (980, 40, 1.9)]:
        bamboo_spray(near, rng, x, y, rng.integers(5, 8), d, 250, 38, lit=True)
    img = near.onto(img, 0.7)

    img = vignette(img, 0.22)
    return img


# ---------------------------------------------------------------- 02 park lawn

def periodic_noise(rng, n, sigma, sigma_x=None):
    """A tileable n x n noise texture (the FFT blur wraps around), zero mean, unit deviation."""
    sigma_x = sigma if sigma_x is None else sigma_x
    f = np.fft.rfft2(rng.standard_normal((n, n)))
    fy = np.fft.fftfreq(n)
    fx = np.fft.rfftfreq(n)
    g = np.exp(-2 * np.pi ** 2 * (sigma ** 2 * fy[:, None] ** 2 + sigma_x ** 2 * fx[None, :] ** 2))
    t = np.fft.irfft2(f * g, s=(n, n)).astype(F)
    return (t - t.mean()) / t.std()


def sample(tex, u, v):
    """Bilinear lookup in a tileable texture at float coordinates."""
    n0, n1 = tex.shape
    x0 = np.floor(u).astype(np.int64)
    y0 = np.floor(v).astype(np.int64)
    fx, fy = (u - x0).astype(F), (v - y0).astype(F)
    x0 %= n1
    y0 %= n0
    x1, y1 = (x0 + 1) % n1, (y0 + 1) % n0
    return (tex[y0, x0] * (1 - fx) * (1 - fy) + tex[y0, x1] * fx * (1 - fy)
            + tex[y1, x0] * (1 - fx) * fy + tex[y1, x1] * fx * fy)


def depth_blur(img, sigma_map, levels=(0, 1, 2, 3.5, 6, 10, 16, 26)):
    """Blur that varies per pixel: blends between a stack of uniformly blurred copies."""
    pos = np.interp(sigma_map, levels, np.arange(len(levels), dtype=F)).astype(F)
    out = np.zeros_like(img)
    for i, sg in enumerate(levels):
        w = np.clip(1 - np.abs(pos - i), 0, 1)
        if not w.any():
            continue
        cur = blur(img, sg) if sg > 0 else img
        out += cur * (w[..., None] if img.ndim == 3 else w)
    return out


def foliage(layer, rng, lobes, n, clump, ramp, light=(-0.5, -0.75, 0.45), contrast=0.2):
    """A leafy crown: many small ragged clumps on the front of a few ellipsoids, each lit by its place on
    the ellipsoid and shaded as a little ball, so the crown reads as round masses of leaves.
    ramp is a list of colours from deep shade to sunlit."""
    L = np.array(light, F)
    L /= np.linalg.norm(L)
    areas = np.array([rx * ry for _, _, rx, ry in lobes], F)
    areas /= areas.sum()
    top = min(cy - ry for _, cy, _, ry in lobes)
    bottom = max(cy + ry for _, cy, _, ry in lobes)
    items = []
    for _ in range(n):
        cx, cy, rx, ry = lobes[rng.choice(len(lobes), p=areas)]
        ang = rng.uniform(0, 2 * math.pi)
        rad = math.sqrt(rng.uniform(0.0, 1.0)) ** 0.6
        u, v = rad * math.cos(ang), rad * math.sin(ang)
        z = math.sqrt(max(1 - u * u - v * v, 0))
        nrm = np.array([u, v, z + 0.25], F)
        nrm /= np.linalg.norm(nrm)
        diff = max(float(nrm @ L), 0.0)
        px, py = cx + u * rx, cy + v * ry
        hgt = (py - top) / max(bottom - top, 1)  # lower parts of the crown sit in its own shade
        k = 0.08 + 0.8 * diff * (1 - 0.45 * hgt) + rng.uniform(-0.1, 0.1) - 0.12 * (1 - z)
        r = clump * rng.uniform(0.6, 1.3)
        items.append((z, px, py, r, min(max(k, 0), 1)))
    items.sort(key=lambda it: it[0])
    ramp = [np.asarray(c, F) for c in ramp]
    nr = len(ramp) - 1
    for z, px, py, r, k in items:
        g = grid(px - r * 1.5, py - r * 1.5, px + r * 1.5, py + r * 1.5)
        if g is None:
            continue
        X, Y, sl = g
        dx, dy = (X - px) / r, (Y - py) / r
        th = np.arctan2(dy, dx)
        ph = rng.uniform(0, 6.3, 3)
        edge = 1 + 0.18 * np.sin(3 * th + ph[0]) + 0.12 * np.sin(5 * th + ph[1]) + 0.08 * np.sin(8 * th + ph[2])
        rr = np.sqrt(dx * dx + dy * dy)
        f = (rr - edge) * r
        cov = np.clip(0.5 - f / 1.2, 0, 1)
        if not cov.any():
            continue
        nz = np.sqrt(np.clip(1 - (rr / edge) ** 2, 0, 1))
        ball = np.clip(-(dx * L[0] + dy * L[1]) * 0.5 + nz * 0.4, 0, 1)
        kk = np.clip(k * (1 - contrast + 2 * contrast * ball), 0, 1) * nr
        i0 = np.clip(np.floor(kk).astype(int), 0, nr - 1)
        t = (kk - i0)[..., None]
        rs = np.stack(ramp)
        c = rs[i0] * (1 - t) + rs[i0 + 1] * t
        layer.paint(sl, cov, c)


def crown_lobes(rng, cx, cy, rx, ry, k=5, spread=0.5):
    lobes = [(cx, cy, rx * 0.7, ry * 0.7)]
    for _ in range(k):
        a = rng.uniform(0, 2 * math.pi)
        d = rng.uniform(0.3, 0.6) * spread / 0.5
        s = rng.uniform(0.3, 0.55)
        lobes.append((cx + math.cos(a) * rx * d, cy + math.sin(a) * ry * d * 0.8 - ry * 0.05, rx * s, ry * s))
    return lobes


def park_tree(layer, rng, tx, ty, size, ramp, trunk):
    """A broad deciduous tree standing at (tx, ty), size about the crown radius."""
    crown_cy = ty - size * 1.3
    stroke(layer, [(tx, ty + 3), (tx + size * 0.02, ty - size * 0.5), (tx - size * 0.03, crown_cy)],
           [size * 0.07, size * 0.05, size * 0.035],
           lambda a, b, X, Y: mix(trunk * 0.5, trunk * 1.2, np.clip(0.5 - 0.5 * a, 0, 1)))
    for ang in (-0.8, 0.7, -0.2):
        stroke(layer, [(tx, ty - size * 0.5), (tx + math.sin(ang) * size * 0.55, crown_cy + size * 0.05)],
               [size * 0.035, size * 0.018], lambda a, b, X, Y: trunk * 0.7)
    lobes = crown_lobes(rng, tx, crown_cy, size * 0.95, size * 0.72, k=13, spread=0.78)
    foliage(layer, rng, lobes, int(size * 16), size * 0.085, ramp, contrast=0.15)


def scene_lawn(seed=2):
    rng = np.random.default_rng(seed)
    yh = 0.6 * H  # where the lawn meets the far trees
    img = vgrad([(0.0, hexcol("a9cbe3")), (0.35, hexcol("cfe1e6")), (0.6, hexcol("e9efdc")),
                 (1.0, hexcol("e9efdc"))])
    Y, X = np.mgrid[0:H, 0:W].astype(F)
    clouds = fbm(rng, 90, 4, 0.5, aspect=2.5)
    clouds = smooth(0.25, 1.4, clouds) * smooth(0.62, 0.1, Y / H)
    img = mix(img, hexcol("f7f8f4"), clouds * 0.7)
    glow = np.exp(-(((X - 420) / 800) ** 2 + ((Y - 60) / 460) ** 2))
    img = screen(img, glow[..., None] * hexcol("fff4d6") * 0.5)

    # far woods along the end of the park: pale and bluish with distance
    far = Layer()
    x = -80
    while x < W + 80:
        rx = rng.uniform(60, 120)
        lobes = crown_lobes(rng, x, yh - rx * rng.uniform(0.5, 0.9), rx, rx * 0.8, k=4)
        foliage(far, rng, lobes, int(rx * 4), rx * 0.16,
                [hexcol("6f8f7c"), hexcol("86a48a"), hexcol("9fb996"), hexcol("bacda6")])
        x += rx * rng.uniform(0.8, 1.3)
    g = grid(0, yh - 50, W, yh + 6)
    far.paint(g[2], np.ones(g[0].shape, F), hexcol("7d9b7f"))
    img = far.onto(img, 3.5)

    # the lawn, mottled in perspective; the mottling fades out where it would get finer than a pixel
    ys = np.arange(H, dtype=F) + 0.5
    Z = np.repeat((500.0 / np.maximum(ys - yh, 0.5))[:, None], W, axis=1).astype(F)
    wx = (X - W * 0.5) * Z / 500.0
    mott = np.zeros((H, W), F)
    for scale, sig, amp in ((8, 12, 1.0), (25, 10, 0.5), (80, 8, 0.3)):
        tex = periodic_noise(rng, 512, sig)
        footprint = scale * Z * Z / 500.0  # texels per pixel, vertically
        fade = np.clip(1.5 - footprint / sig * 2.0, 0, 1)
        mott += amp * fade * sample(tex, wx * scale, Z * scale)
    t = np.clip((Y - yh) / (H - yh), 0, 1)
    lawn = mix(hexcol("a6c06a"), hexcol("79a644"), smooth(0, 0.3, t))
    lawn = mix(lawn, hexcol("427f2a"), smooth(0.25, 1.0, t))
    stripe = np.sin(wx * 0.8 + 0.4) * smooth(0.0, 0.2, t) * np.clip(1.5 - Z * Z * 0.8 / 500 * 40, 0, 1)
    lawn = lawn * (1 + 0.05 * stripe + 0.07 * mott)[..., None]
    lawn_mask = np.clip(Y - yh + 0.5, 0, 1)[..., None]
    img = img * (1 - lawn_mask) + lawn * lawn_mask

    trees = [(250, 0.79, 300), (640, 0.655, 120), (1060, 0.635, 85), (1190, 0.645, 100), (1380, 0.665, 150),
             (1790, 0.82, 340)]
    shadows = np.zeros((H, W), F)
    for tx, ty, size in trees:
        ty = ty * H
        g = grid(tx - size * 2, ty - size * 0.3, tx + size * 3, ty + size * 0.4)
        Xs, Ys, sl = g
        d = ((Xs - tx - size * 0.7) / (size * 1.25)) ** 2 + ((Ys - ty - size * 0.03) / (size * 0.15)) ** 2
        shadows[sl] = np.maximum(shadows[sl], np.clip(1.3 - d, 0, 1))
    shadows = blur(shadows, 8)
    img = img * (1 - 0.42 * shadows[..., None] * (1 - hexcol("5f7d66")))

    # depth of field: sharp at the middle of the lawn, softer towards the camera
    sig = np.clip((Y - H * 0.78) / (H * 0.22), 0, 1) ** 1.5 * 7
    img = depth_blur(img, sig)

    ramp = [hexcol("1f3f1c"), hexcol("2f5a24"), hexcol("4a7d2e"), hexcol("6f9f3a"), hexcol("a3c65a"),
            hexcol("d4e58c")]
    haze = hexcol("c9dbd6")
    for tx, ty, size in sorted(trees, key=lambda t: t[1]):
        L = Layer()
        far_k = 0.35 * (1 - smooth(80, 300, size))
        park_tree(L, rng, tx, ty * H, size, [mix(c, haze, far_k) for c in ramp], hexcol("5b4f40"))
        img = L.onto(img, 2.2)

    img = screen(img, glow[..., None] * hexcol("fff4d0") * 0.12)
    img = vignette(img, 0.2)
    return img


# ---------------------------------------------------------------- 03 white blossoms

def petal_f(u, v, length, width, widest, fullness):
    """Implicit petal/leaf outline in its own coordinates (u along it from the base, v across)."""
    t = u / length
    tc = np.clip(t, 0, 1)
    e = math.log(0.5) / math.log(widest)
    hw = 0.5 * width * np.clip(np.sin(np.pi * tc ** e), 0, 1) ** fullness
    f = np.maximum(np.abs(v) - hw, np.maximum(-u, u - length))
    return f, tc, np.clip(v / np.maximum(hw, 0.5), -1, 1)


def bark_fn(base, light_side=1.0, tex=None):
    def cf(a, b, X, Y):
        n = a * light_side
        z = np.sqrt(np.clip(1 - a * a, 0, 1))
        k = np.clip(0.35 + 0.45 * n + 0.4 * z, 0, 1.1)
        c = base * (0.45 + 0.7 * k)[..., None]
        if tex is not None:
            c = c * (1 + 0.12 * tex[Y.astype(int), X.astype(int)])[..., None]
        return c
    return cf


def blossom(layer, rng, cx, cy, R, tilt_ang, squash, rot, petal=None, centre=None, n_petals=5, pink=0.25,
            light=(-0.6, -0.8), shade_col=None, stamens=22, petal_width=0.95, centre_size=0.17):
    """A five-petalled white blossom seen at an angle (squashed along tilt_ang)."""
    petal = hexcol("fbfbf6") if petal is None else petal
    centre = hexcol("c9d36a") if centre is None else centre
    shade_col = hexcol("c8cfc8") if shade_col is None else shade_col
    g = grid(cx - R * 1.2, cy - R * 1.2, cx + R * 1.2, cy + R * 1.2)
    if g is None:
        return
    X, Y, sl = g
    ct, st = math.cos(tilt_ang), math.sin(tilt_ang)
    dx, dy = X - cx, Y - cy
    a = dx * ct + dy * st
    b = (-dx * st + dy * ct) / squash
    lx, ly = a * ct - b * st, a * st + b * ct  # flower-plane coordinates
    pinkc = hexcol("f2c9d2")
    for k in range(n_petals):
        ang = rot + 2 * math.pi * k / n_petals + rng.uniform(-0.12, 0.12)
        ca, sa = math.cos(ang), math.sin(ang)
        u = lx * ca + ly * sa
        v = -lx * sa + ly * ca
        Lp = R * rng.uniform(0.9, 1.05)
        f, t, s = petal_f(u + R * 0.05, v, Lp, Lp * petal_width, 0.62, 0.55)
        if (f > 2).all():
            continue
        cov = coverage(f, 1.0)
        # petals cup a little: darker towards the centre and along one edge, light on the sunny side
        sun = 0.5 + 0.5 * (math.cos(ang) * -light[0] + math.sin(ang) * -light[1])
        kk = 0.72 + 0.22 * t + 0.1 * sun - 0.08 * (np.abs(s) ** 2) * (1 - t)
        c = mix(shade_col, petal, np.clip(kk, 0, 1))
        c = mix(c, pinkc, pink * np.clip(1 - t * 2.5, 0, 1))
        veins = (0.5 + 0.5 * np.cos(s * 11)) ** 6 * 0.03 * t
        c = c * (1 - veins[..., None])
        # a faint darker rim where this petal overlaps the one below
        rim = smooth(0.8, 1.0, np.abs(s)) * 0.06
        layer.paint(sl, cov, c * (1 - rim[..., None]))
    # centre and stamens
    rr = np.sqrt(lx * lx + ly * ly)
    cov = np.clip(0.5 - (rr - R * centre_size) * squash / 1.0, 0, 1)
    layer.paint(sl, cov, mix(centre * 0.7, centre, np.clip(1 - rr / (R * centre_size), 0, 1)))
    for k in range(stamens):
        ang = rng.uniform(0, 2 * math.pi)
        ln = R * rng.uniform(0.36, 0.46)
        ex, ey = math.cos(ang) * ln, math.sin(ang) * ln
        # back to screen space
        ea, eb = ex * ct + ey * st, (-ex * st + ey * ct) * squash
        sx, sy = cx + ea * ct - eb * st, cy + ea * st + eb * ct
        b0x, b0y = math.cos(ang) * R * 0.12, math.sin(ang) * R * 0.12
        ba, bb = b0x * ct + b0y * st, (-b0x * st + b0y * ct) * squash
        stroke(layer, [(cx + ba * ct - bb * st, cy + ba * st + bb * ct), (sx, sy)], [0.7, 0.55],
               lambda a_, b_, X_, Y_: hexcol("d9e0b0"))
        g2 = grid(sx - 4, sy - 4, sx + 4, sy + 4)
        if g2 is not None:
            X2, Y2, sl2 = g2
            d = np.hypot(X2 - sx, Y2 - sy) - R * 0.035 - 0.6
            layer.paint(sl2, np.clip(0.5 - d, 0, 1), mix(hexcol("d8b440"), hexcol("f2df7e"), rng.random()))


def bud(layer, cx, cy, ang, R):
    g = grid(cx - R * 1.5, cy - R * 1.5, cx + R * 1.5, cy + R * 1.5)
    if g is None:
        return
    X, Y, sl = g
    ca, sa = math.cos(ang), math.sin(ang)
    u = (X - cx) * ca + (Y - cy) * sa
    v = -(X - cx) * sa + (Y - cy) * ca
    f, t, s = petal_f(u + R * 0.2, v, R * 1.3, R * 1.0, 0.55, 0.6)
    c = mix(hexcol("e9b7c4"), hexcol("fdf2f2"), np.clip(t * 0.8 + 0.25 * (1 - s) / 2, 0, 1))
    layer.paint(sl, coverage(f), c)
    f2, t2, s2 = petal_f(u + R * 0.35, v, R * 0.5, R * 0.7, 0.5, 0.8)
    layer.paint(sl, coverage(f2), mix(hexcol("5f7e2c"), hexcol("8fae4a"), (1 - np.abs(s2)) * 0.6))


def young_leaf_fn(rng, base=None):
    base = hexcol(rng.choice(["7fb03c", "8bbb46", "6fa034"])) if base is None else base
    lite = mix(base, hexcol("e6f29a"), 0.45)
    dark = base * 0.62

    def cf(t, s, X, Y):
        fold = 0.5 + 0.5 * np.tanh(2.2 * s)
        c = mix(dark, lite, 0.3 + 0.55 * fold)
        mid = np.exp(-(s / 0.07) ** 2) * 0.35
        c = mix(c, hexcol("eef6b8"), mid)
        # side veins running from the midrib towards the tip
        vein = (0.5 + 0.5 * np.cos((t * 9 - np.abs(s) * 1.6) * 2 * np.pi)) ** 10 * 0.12 * (1 - np.abs(s))
        c = mix(c, lite, vein)
        return mix(c, dark, smooth(0.8, 1.0, np.abs(s)) * 0.25)

    return cf


def branch_path(rng, p0, p1, n=14, wobble=18):
    pts = []
    for i in range(n):
        t = i / (n - 1)
        x = p0[0] + (p1[0] - p0[0]) * t
        y = p0[1] + (p1[1] - p0[1]) * t
        pts.append([x, y])
    pts = np.array(pts, F)
    d = pts[-1] - pts[0]
    nrm = np.array([-d[1], d[0]], F) / (np.linalg.norm(d) + 1e-6)
    ph = rng.uniform(0, 6.3, 2)
    for i in range(n):
        t = i / (n - 1)
        pts[i] += nrm * (wobble * math.sin(t * 3.1 + ph[0]) + wobble * 0.4 * math.sin(t * 7 + ph[1])) * math.sin(
            math.pi * t)
    return pts


def blossom_cluster(layer, rng, x, y, n, R, leaves=3):
    for _ in range(leaves):
        a = rng.uniform(0, 2 * math.pi)
        leaf(layer, x, y, a, R * rng.uniform(2.0, 2.8), R * rng.uniform(0.9, 1.2), young_leaf_fn(rng),
             bend=rng.uniform(-0.15, 0.15), widest=0.42, fullness=0.75)
    spots = []
    for i in range(n):
        a = rng.uniform(0, 2 * math.pi)
        d = R * rng.uniform(0.3, 1.5) if i else 0
        spots.append((x + math.cos(a) * d, y + math.sin(a) * d * 0.8))
    for i, (fx, fy) in enumerate(spots):
        stroke(layer, [(x, y), (fx, fy)], [1.8, 1.2], lambda a_, b_, X_, Y_: hexcol("7a8f3e"))
    for fx, fy in spots:
        if rng.random() < 0.2:
            bud(layer, fx, fy, rng.uniform(0, 6.3), R * 0.35)
        else:
            blossom(layer, rng, fx, fy, R * rng.uniform(0.85, 1.1), rng.uniform(0, math.pi),
                    rng.uniform(0.55, 1.0), rng.uniform(0, 6.3))


def scene_blossoms(seed=3):
    rng = np.random.default_rng(seed)
    Y, X = np.mgrid[0:H, 0:W].astype(F)
    img = vgrad([(0.0, hexcol("b9d78a")), (0.4, hexcol("86b85a")), (0.75, hexcol("5b9640")),
                 (1.0, hexcol("3d7431"))])
    # out-of-focus grass: blades drawn big and then blurred away
    grass = Layer()
    for _ in range(500):
        bx = rng.uniform(-40, W + 40)
        by = rng.uniform(H * 0.2, H + 200)
        hgt = rng.uniform(150, 420)
        lean = rng.uniform(-0.5, 0.5)
        c = mix(hexcol("3d7a2c"), hexcol("a6cc64"), rng.random() ** 1.3)
        stroke(grass, [(bx, by), (bx + lean * hgt * 0.4, by - hgt * 0.55), (bx + lean * hgt, by - hgt)],
               [9, 6, 1], lambda a, b, X_, Y_, c=c: c)
    img = grass.onto(img, 16)
    img = mix(img, vgrad([(0, hexcol("dceab0")), (0.5, hexcol("a9cc7c")), (1, hexcol("6a9c4a"))]), 0.3)
    img = bokeh(img, rng, 22, 20, 70, [hexcol("f6fae0"), hexcol("e8f4b8"), hexcol("ffffff")],
                alpha=(0.06, 0.22), blur_sigma=7)

    # blossoms far behind the branch, just soft white shapes
    back = Layer()
    for _ in range(6):
        blossom_cluster(back, rng, rng.uniform(900, W), rng.uniform(500, H), 4, 40, leaves=2)
    img = back.onto(img, 14)

    tex = noise(rng, 1.5, 6)
    main = Layer()
    bark = hexcol("6b5747")
    pts = branch_path(rng, (-60, 230), (1480, 600), n=18, wobble=40)
    radii = np.linspace(26, 8, len(pts))
    stroke(main, pts, radii, bark_fn(bark, -1.0, tex))
    twigs = []
    for i, j, ang, ln in [(3, 0, -0.9, 220), (6, 0, 0.7, 260), (9, 0, -0.6, 240), (12, 0, 0.8, 200),
                          (14, 0, -0.8, 180)]:
        p0 = pts[i]
        p1 = p0 + np.array([math.cos(ang), math.sin(ang)], F) * ln
        tp = branch_path(rng, p0, p1, n=6, wobble=10)
        stroke(main, tp, np.linspace(radii[i] * 0.55, 3, len(tp)), bark_fn(bark * 1.05, -1.0, tex))
        twigs.append(tp[-1])
    for k, (x, y) in enumerate([tuple(pts[-1])] + [tuple(t) for t in twigs] + [tuple(pts[5]), tuple(pts[11])]):
        blossom_cluster(main, rng, x, y, rng.integers(3, 6), 76, leaves=rng.integers(2, 4))
    img = main.onto(img, 0.6)

    # a blurred spray right in front, lower right
    front = Layer()
    blossom_cluster(front, rng, 1750, 980, 4, 110, leaves=3)
    img = front.onto(img, 18)
    img = vignette(img, 0.22)
    return img


# ---------------------------------------------------------------- 04 small yellow-green flower heads

def floret_head(layer, rng, cx, cy, R, ramp, light=(-0.55, -0.8), n=None, simple=False):
    """A domed head of small four-petalled florets, lit from the upper left; the florets near the rim
    of the dome are seen edge-on."""
    n = int(rng.uniform(16, 24)) if n is None else n
    ramp = np.stack([np.asarray(c, F) for c in ramp])
    nr = len(ramp) - 1
    lx, ly = light
    pts = []
    for _ in range(n):
        a = rng.uniform(0, 2 * math.pi)
        d = math.sqrt(rng.random()) * 0.92
        u, v = math.cos(a) * d, math.sin(a) * d * 0.85
        z = math.sqrt(max(1 - u * u - v * v, 0))
        pts.append((z, u, v))
    pts.sort()
    for z, u, v in pts:
        diff = max(0.0, -(u * lx + v * ly) * 0.6 + z * 0.6)
        k = min(max(0.1 + 0.85 * diff + rng.uniform(-0.08, 0.08), 0), 1) * nr
        i0 = min(int(k), nr - 1)
        c = ramp[i0] * (1 - (k - i0)) + ramp[i0 + 1] * (k - i0)
        r = R * 0.3 * rng.uniform(0.85, 1.15)
        px, py = cx + u * R, cy + v * R
        if simple:
            g = grid(px - r - 2, py - r - 2, px + r + 2, py + r + 2)
            if g is None:
                continue
            X, Y, sl = g
            rr = np.hypot(X - px, Y - py)
            cov = np.clip(0.5 - (rr - r * 0.85), 0, 1)
            layer.paint(sl, cov, mix(c, c * 0.7, (rr / r) ** 2))
            continue
        blossom(layer, rng, px, py, r, math.atan2(v, u), 0.45 + 0.55 * z, rng.uniform(0, 6.3), petal=c,
                centre=mix(c, hexcol("6f7f22"), 0.55), n_petals=4, pink=0.0, shade_col=c * 0.62,
                stamens=0, petal_width=0.9, centre_size=0.2, light=light)


def narrow_leaf_fn(base):
    lite = mix(base, hexcol("c8dc7a"), 0.35)
    dark = base * 0.6

    def cf(t, s, X, Y):
        fold = 0.5 + 0.5 * np.tanh(2.0 * s)
        c = mix(dark, lite, 0.25 + 0.6 * fold)
        return mix(c, lite, np.exp(-(s / 0.08) ** 2) * 0.3)

    return cf


def scene_flowerheads(seed=4):
    rng = np.random.default_rng(seed)
    Y, X = np.mgrid[0:H, 0:W].astype(F)
    img = vgrad([(0, hexcol("51702c")), (0.5, hexcol("36531f")), (1, hexcol("2a4419"))])
    img = img * (1 + 0.2 * fbm(rng, 120, 3))[..., None]
    ramp = [hexcol("56742a"), hexcol("8ca336"), hexcol("b6c93f"), hexcol("d4e05e"), hexcol("eef09c")]

    def head_size(y):  # nearer (lower) heads are bigger
        return 55 + 75 * np.clip(y / H, 0, 1.2)

    def bed(L, count, y0, y1, palette, simple=False, leaves=0):
        heads = []
        for _ in range(count):
            hy = rng.uniform(y0, y1)
            heads.append((rng.uniform(-80, W + 80), hy, head_size(hy) * rng.uniform(0.85, 1.15)))
        heads.sort(key=lambda h: h[1])
        leaf_col = [hexcol("3f6a26"), hexcol("4c7a2c"), hexcol("5f8a34")]
        for hx, hy, hr in heads:
            for _ in range(leaves):
                a = rng.uniform(0.4, math.pi - 0.4) + (math.pi if rng.random() < 0.3 else 0)
                leaf(L, hx + rng.uniform(-hr, hr) * 0.5, hy + hr * 0.4, a, hr * rng.uniform(1.3, 1.9),
                     hr * 0.45, narrow_leaf_fn(leaf_col[rng.integers(3)]), bend=rng.uniform(-0.2, 0.2),
                     widest=0.4, fullness=0.8)
            floret_head(L, rng, hx, hy, hr, palette, simple=simple)
        return L

    far = bed(Layer(), 170, -80, H * 0.45, [mix(c, hexcol("3b5a24"), 0.3) for c in ramp], simple=True, leaves=1)
    img = far.onto(img, 9)
    mid = bed(Layer(), 60, H * 0.2, H * 0.62, ramp, leaves=1)
    img = mid.onto(img, 2.2)
    sharp = bed(Layer(), 38, H * 0.42, H * 0.8, ramp, leaves=1)
    img = sharp.onto(img, 0.5)
    near = bed(Layer(), 22, H * 0.78, H * 1.15, ramp, simple=True, leaves=1)
    img = near.onto(img, 13)
    img = screen(img, np.exp(-(((X - 500) / 1000) ** 2 + ((Y + 100) / 600) ** 2))[..., None]
                 * hexcol("fff8c8") * 0.22)
    img = vignette(img, 0.28)
    return img


# ---------------------------------------------------------------- 05 river in a spring forest

def flip_about(layer, yb):
    """The layer mirrored about row yb (for reflections in still water)."""
    yb = int(round(yb))
    rows = np.clip(2 * yb - np.arange(H) - 1, 0, H - 1)
    m = Layer()
    m.c = layer.c[rows].copy()
    m.a = layer.a[rows].copy()
    above = np.arange(H) < yb
    m.c[above] = 0
    m.a[above] = 0
    return m


def spring_tree(layer, rng, x, yb, scale, ramp, trunk, bush=False, max_clump=14.0):
    """A deciduous tree with a full, fresh crown reaching low; scale is pixels per metre. A bush is the
    same crown sitting on the ground."""
    if bush:
        cr = rng.uniform(0.8, 1.7) * scale
        lobes = crown_lobes(rng, x, yb - cr * 0.55, cr * 1.5, cr * 0.75, k=6, spread=0.7)
        clump = min(max(cr * 0.16, 1.6), max_clump)
        n = int(min(max((cr / clump) ** 2 * 5, 25), 4000))
        foliage(layer, rng, lobes, n, clump, ramp, contrast=0.18)
        return
    h = rng.uniform(12, 20) * scale
    cr = rng.uniform(3.5, 5.5) * scale
    top = yb - h
    ccy = top + cr * 1.15
    lean = rng.uniform(-0.05, 0.05) * h
    tw = max(0.11 * scale, 0.7)
    stroke(layer, [(x, yb + tw), (x + lean * 0.5, yb - h * 0.45), (x + lean, ccy)], [tw, tw * 0.8, tw * 0.5],
           lambda a, b, X, Y: mix(trunk * 0.55, trunk * 1.1, np.clip(0.5 - 0.5 * a, 0, 1)))
    lobes = crown_lobes(rng, x + lean, ccy + cr * 0.5, cr, cr * 1.5, k=9, spread=0.62)
    clump = min(max(cr * 0.12, 1.6), max_clump)
    n = int(min(max((cr / clump) ** 2 * 4, 40), 5000))
    foliage(layer, rng, lobes, n, clump, ramp, contrast=0.18)


def box_slices(box, margin=0):
    x0, y0, x1, y1 = box
    x0, y0 = max(int(x0) - margin, 0), max(int(y0) - margin, 0)
    x1, y1 = min(int(x1) + margin + 1, W), min(int(y1) + margin + 1, H)
    if x1 <= x0 or y1 <= y0:
        return None
    return slice(y0, y1), slice(x0, x1)


def over_box(dst, src, sl):
    dst.c[sl] = src.c[sl] + dst.c[sl] * (1 - src.a[sl][..., None])
    dst.a[sl] = src.a[sl] + dst.a[sl] * (1 - src.a[sl])


def scene_river(seed=5):
    rng = np.random.default_rng(seed)
    Y, X = np.mgrid[0:H, 0:W].astype(F)
    yh = 0.42 * H
    f, hcam, cx = 900.0, 3.0, W * 0.5
    sky = vgrad([(0, hexcol("bcd7e8")), (0.25, hexcol("dbe8ea")), (0.42, hexcol("f3f4e2")), (1, hexcol("f3f4e2"))])
    glow = np.exp(-(((X - W * 0.42) / 560) ** 2 + ((Y - yh * 0.9) / 300) ** 2))
    sky = screen(sky, glow[..., None] * hexcol("fffbe0") * 0.55)

    def river_x(z):
        return 9.0 * np.sin(z / 28.0 - 0.5) + 1.5 * np.sin(z / 9.0) + 2.0

    half_w = 8.0
    below = Y > yh
    Z = np.where(below, f * hcam / np.maximum(Y - yh, 0.3), 1e5).astype(F)
    XW = (X - cx) * Z / f
    # the water reaches a little under the bushes on the banks, so no sliver of ground shows between
    water = np.clip((half_w + 0.8 - np.abs(XW - river_x(Z))) * f / Z * 0.7 + 0.5, 0, 1) * below
    far_t = smooth(0, 1, np.clip(np.log(np.maximum(Z, 1)) / np.log(150), 0, 1))
    ground = mix(hexcol("4f7f2a"), hexcol("9fbe62"), far_t)
    ground = ground * (1 + 0.07 * fbm(rng, 30, 3, aspect=3))[..., None]
    img = np.where(below[..., None], ground, sky).astype(F)
    img = blur(img, 0.6)

    ramp = [hexcol("365c27"), hexcol("52822e"), hexcol("78a83c"), hexcol("a0c857"), hexcol("c6e07c"),
            hexcol("e6f1ac")]
    haze = hexcol("dde8d4")
    trunk = hexcol("6a6a58")
    items = []  # (depth, lateral position, is bush)
    for side in (-1, 1):
        z = 6.5
        while z < 160:
            xw = float(river_x(z)) + side * (half_w + rng.uniform(0.2, 1.6))
            items.append((z, xw, True))
            z *= rng.uniform(1.03, 1.07)
        for _ in range(80):
            z = math.exp(rng.uniform(math.log(12), math.log(170)))
            xw = float(river_x(z)) + side * (half_w + rng.uniform(2.5, 40.0))
            items.append((z, xw, False))
    for _ in range(110):  # the wood that closes the view where the river bends away
        z = rng.uniform(140, 220)
        items.append((z, rng.uniform(-110, 110), False))
    items.sort(key=lambda t: -t[0])

    upper, refl, L = Layer(), Layer(), Layer()
    for z, xw, is_bush in items:
        if abs(xw - float(river_x(z))) < half_w + 0.15:
            continue  # nothing grows in the river
        scale = f / z
        sx = cx + xw * scale
        yb = yh + f * hcam / z
        if sx < -8 * scale or sx > W + 8 * scale:
            continue
        k = float(smooth(10, 230, z)) * 0.75
        spring_tree(L, rng, sx, yb, scale, [mix(c, haze, k) for c in ramp], mix(trunk, haze, k), bush=is_bush)
        pb = L.take_box()
        if pb is None:
            continue
        sig = 0.7 + max(0, 18 - z) * 0.3
        sl = box_slices((pb[2], pb[0], pb[3] - 1, pb[1] - 1), int(3 * sig) + 3)
        if sig > 0.6:
            L.c[sl], L.a[sl] = blur(L.c[sl], sig), blur(L.a[sl], sig)
        over_box(upper, L, sl)
        # the mirror image about the tree's foot, into the reflection
        ybi = int(round(yb))
        y0, y1 = sl[0].start, min(sl[0].stop, ybi)
        if y1 > y0:
            r0, r1 = ybi, min(2 * ybi - y0, H)
            if r1 > r0:
                src = slice(2 * ybi - r1, 2 * ybi - r0)
                dst = (slice(r0, r1), sl[1])
                mc, ma = L.c[src, sl[1]][::-1], L.a[src, sl[1]][::-1]
                refl.c[dst] = mc + refl.c[dst] * (1 - ma[..., None])
                refl.a[dst] = ma + refl.a[dst] * (1 - ma)
        L.c[sl] = 0
        L.a[sl] = 0

    rows = np.clip((2 * yh - np.arange(H)).astype(int), 0, H - 1)
    mirror = sky[rows]
    mirror = mirror * (1 - refl.a[..., None]) + refl.c
    wob = noise(rng, 5.0, 60) * 2.5 * np.clip((Y - yh) / 300, 0.1, 1.0)
    xs = np.clip((X + wob).astype(int), 0, W - 1)
    mirror = mirror[Y.astype(int), xs]
    mirror = blur(mirror, 2.5, 1.0)
    deep = hexcol("2f5a3c")
    fres = 0.6 + 0.35 * smooth(H, yh, Y)
    wat = mix(deep, mirror * hexcol("e2efdc"), fres)
    streak = noise(rng, 3.5, 220) * smooth(yh, yh + 200, Y) * smooth(H, yh + 150, Y)
    wat = wat * (1 + 0.012 * streak)[..., None]
    img = img * (1 - water[..., None]) + wat * water[..., None]
    img = img * (1 - upper.a[..., None]) + upper.c
    img = screen(img, glow[..., None] * hexcol("fff6d8") * 0.22)
    img = vignette(img, 0.22)
    return img


# ---------------------------------------------------------------- 06 drops on a leaf

def drop(img, src, cx, cy, R, elong=1.0, ang=0.0):
    """A water drop sitting on the surface: it magnifies what lies under it, is darker towards the light
    and bright where it focuses the light, with a highlight; src is the surface it samples."""
    g = grid(cx - R * 1.8, cy - R * 1.8, cx + R * 1.8, cy + R * 1.8)
    if g is None:
        return
    X, Y, sl = g
    ca, sa = math.cos(ang), math.sin(ang)
    dx, dy = X - cx, Y - cy
    u = (dx * ca + dy * sa) / elong
    v = -dx * sa + dy * ca
    d = np.sqrt(u * u + v * v) / R
    # shadow and a little caustic on the leaf, down and right of the drop
    sd = np.hypot(dx - R * 0.28, dy - R * 0.32) / R
    shadow = np.clip(1.05 - sd, 0, 1) ** 0.8
    caust = np.exp(-((sd - 0.45) / 0.22) ** 2) * (sd < 1)
    base = img[sl] * (1 - 0.28 * shadow[..., None]) + 0.10 * caust[..., None] * hexcol("e8ffb0")
    # magnified surface inside
    mag = 0.45 + 0.35 * d * d
    sx = np.clip((cx + dx * mag).astype(int), 0, W - 1)
    sy = np.clip((cy + dy * mag).astype(int), 0, H - 1)
    inner = src[sy, sx]
    t = np.clip((dx * 0.6 + dy * 0.8) / R, -1, 1)
    bright = 0.92 + 0.38 * t
    rim = smooth(0.7, 1.0, d) * (0.45 + 0.25 * np.clip(-t, 0, 1))
    inner = inner * bright[..., None] * (1 - rim[..., None]) + hexcol("10260c") * rim[..., None] * 0.5
    glow = np.exp(-(((dx - R * 0.25) / (R * 0.35)) ** 2 + ((dy - R * 0.3) / (R * 0.3)) ** 2))
    inner = screen(inner, glow[..., None] * hexcol("e6ffb8") * 0.5)
    # highlight: a soft window reflection with a crisper core
    hx, hy = dx + R * 0.36, dy + R * 0.38
    hu = (hx * 0.7071 + hy * 0.7071) / (R * 0.2)
    hv = (-hx * 0.7071 + hy * 0.7071) / (R * 0.12)
    hd = np.sqrt(hu * hu + hv * hv)
    spec = np.clip(1.3 - hd, 0, 1) ** 1.5 * 0.9 + np.exp(-hd * hd * 6) * 0.4
    small = np.exp(-(((dx - R * 0.45) ** 2 + (dy - R * 0.5) ** 2) / (R * 0.07) ** 2)) * 0.35
    inner = screen(inner, (np.clip(spec, 0, 1) + small)[..., None] * hexcol("ffffff"))
    cov = np.clip(0.5 - (d - 1) * R / 1.0, 0, 1)[..., None]
    img[sl] = base * (1 - cov) + inner * cov


def scene_drops(seed=6):
    rng = np.random.default_rng(seed)
    Y, X = np.mgrid[0:H, 0:W].astype(F)
    ang = math.radians(-24)
    ca, sa = math.cos(ang), math.sin(ang)
    u = (X - 200) * ca + (Y - 1000) * sa  # along the midrib, from lower left to upper right
    v = -(X - 200) * sa + (Y - 1000) * ca
    v = v - 0.00012 * (u - 900) ** 2 + 60  # the midrib curves a little
    av = np.abs(v)
    # side veins leave the midrib at a slant towards the tip and curve outwards
    spacing = 170.0
    phase = (u - 2.2 * av ** 0.86) / spacing + 0.3
    fr = phase - np.floor(phase)
    dv = np.minimum(fr, 1 - fr) * spacing
    vein_w = 2.2 + 2.8 * np.exp(-av / 300)
    veins = np.exp(-(dv / vein_w) ** 2) * smooth(8, 30, av)
    midrib = np.exp(-(v / 9.0) ** 2)
    # the blade bulges between veins
    bulge = np.cos(2 * math.pi * fr)
    fine = noise(rng, 18) * 0.5 + noise(rng, 6) * 0.35
    lit = 0.5 + 0.5 * np.tanh((-(X - 600) / 1400 - (Y - 300) / 900))
    leafc = mix(hexcol("2f6e22"), hexcol("6fae3c"), lit * 0.8 + 0.1)
    leafc = leafc * (1 + 0.05 * bulge + 0.04 * fine - 0.10 * np.exp(-(dv / (vein_w * 4)) ** 2))[..., None]
    leafc = mix(leafc, hexcol("b9d873"), veins * 0.3)
    leafc = mix(leafc, hexcol("cfe68c"), midrib * 0.65)
    leafc = mix(leafc, leafc * 0.7, np.exp(-(np.abs(v) - 14) ** 2 / 60.0) * 0.5)
    # the leaf's edge crosses the top right corner; beyond it a dark, soft background
    edge_d = (X - 1250) * -0.561 + Y * 0.828 + 18 * np.sin(X / 110.0)  # inside the leaf where positive
    outside = np.clip(0.5 - edge_d / 1.5, 0, 1)
    bg = vgrad([(0, hexcol("1f3a18")), (1, hexcol("2b4a1c"))])
    bg = bokeh(bg, rng, 14, 30, 80, [hexcol("9ccc5a"), hexcol("d8ec9a")], alpha=(0.1, 0.3), blur_sigma=8)
    rimlight = np.exp(-(np.maximum(edge_d, 0) / 6.0) ** 2) * (1 - outside)
    leafc = mix(leafc, hexcol("cfe89a"), rimlight * 0.35)
    img = leafc * (1 - outside[..., None]) + bg * outside[..., None]
    src = blur(img, 0.8)

    drops = []
    for _ in range(400):
        if len(drops) >= 46:
            break
        R = float(np.exp(rng.uniform(math.log(9), math.log(75))))
        x, y = rng.uniform(60, W - 60), rng.uniform(60, H - 60)
        if edge_d[int(y), int(x)] < R * 1.5:
            continue
        if any(math.hypot(x - a, y - b) < (R + r) * 1.15 for a, b, r in drops):
            continue
        drops.append((x, y, R))
    for x, y, R in sorted(drops, key=lambda d: d[1]):
        drop(img, src, x, y, R, elong=rng.uniform(1.0, 1.25), ang=rng.uniform(0, math.pi))

    # depth of field: a band across the middle is sharp
    dist = np.abs((X - W * 0.45) * 0.35 + (Y - H * 0.55) * 0.94) / H
    img = depth_blur(img, np.clip((dist - 0.12) * 22, 0, 12))
    img = vignette(img, 0.3)
    return img


# ---------------------------------------------------------------- 07 sunlit leaves

def backlit_leaf_fn(rng, sun=1.0):
    """A leaf with the sun behind it: glowing yellow-green, veins a paler net, edges a touch darker."""
    sun = sun * rng.uniform(0.55, 1.1)
    base = mix(hexcol("6fa52c"), hexcol("98c53c"), rng.random()) * (0.85 + 0.2 * sun)
    glow = mix(base, hexcol("f2f7a0"), 0.45 * sun)
    dark = base * 0.7
    n_veins = rng.integers(7, 10)

    def cf(t, s, X, Y):
        a = np.abs(s)
        c = mix(base, glow, np.clip(0.65 - 0.6 * a + 0.25 * np.sin(np.pi * t), 0, 1))
        vein = (0.5 + 0.5 * np.cos((t * n_veins - a * 1.3) * 2 * np.pi)) ** 14 * (1 - a ** 2) * (t > 0.05)
        c = mix(c, glow * 1.05, vein * 0.35)
        c = mix(c, hexcol("f6f8c0"), np.exp(-(s / 0.06) ** 2) * 0.5 * (1 - t * 0.6))
        return mix(c, dark, smooth(0.82, 1.0, a) * 0.35)

    return cf


def leafy_twig(layer, depth, rng, p0, p1, n_leaves, leaf_len, sun=1.0, wobble=25):
    pts = branch_path(rng, p0, p1, n=10, wobble=wobble)
    twig = hexcol("6e5a40")
    stroke(layer, pts, np.linspace(5.0, 1.8, len(pts)),
           lambda a, b, X, Y: mix(twig * 0.6, twig * 1.3, np.clip(0.5 + 0.5 * a, 0, 1)))
    seg = pts[1:] - pts[:-1]
    for i in range(n_leaves):
        t = 0.12 + 0.88 * (i + 0.5) / n_leaves
        k = min(int(t * (len(pts) - 1)), len(pts) - 2)
        px, py = pts[k] + seg[k] * (t * (len(pts) - 1) - k)
        d = math.atan2(seg[k][1], seg[k][0])
        side = 1 if i % 2 else -1
        ang = d + side * rng.uniform(0.45, 1.2) + 0.35  # leaves hang a little
        L = leaf_len * rng.uniform(0.75, 1.1) * (0.7 + 0.3 * t)
        # a short stalk, then the blade
        sx, sy = px + math.cos(ang) * L * 0.09, py + math.sin(ang) * L * 0.09
        stroke(layer, [(px, py), (sx, sy)], [1.8, 1.4], lambda a, b, X, Y: hexcol("8a9a4a"))
        leaf(layer, sx, sy, ang, L, L * rng.uniform(0.5, 0.6), backlit_leaf_fn(rng, sun),
             bend=rng.uniform(-0.12, 0.12), widest=0.38, fullness=0.75, wave=0.02, waves=8, depth=depth)


def scene_sunlit_leaves(seed=7):
    rng = np.random.default_rng(seed)
    Y, X = np.mgrid[0:H, 0:W].astype(F)
    img = vgrad([(0, hexcol("e6ee9a")), (0.45, hexcol("b8d062")), (1, hexcol("7ea43e"))])
    blobs = fbm(rng, 160, 3, 0.5)
    img = mix(img, hexcol("f7f6c6"), smooth(0.2, 1.6, blobs) * 0.6)
    img = mix(img, hexcol("5f8a34"), smooth(-0.3, -1.6, blobs) * 0.5)
    img = bokeh(img, rng, 24, 25, 80, [hexcol("fffbd8"), hexcol("f4f8b8"), hexcol("ffffff")],
                alpha=(0.08, 0.3), blur_sigma=6)

    # a twig far behind, very soft
    back, bdep = Layer(), np.zeros((H, W), F)
    leafy_twig(back, bdep, rng, (W + 40, 180), (1000, 520), 8, 200, sun=0.8, wobble=30)
    back.c *= (0.85 ** np.clip(bdep - 1, 0, 3))[..., None]
    img = back.onto(img, 16)

    main, dep = Layer(), np.zeros((H, W), F)
    leafy_twig(main, dep, rng, (-40, 760), (1250, 380), 9, 240, sun=1.0, wobble=45)
    leafy_twig(main, dep, rng, (-40, 300), (700, 150), 5, 200, sun=1.0, wobble=20)
    main.c *= (0.8 ** np.clip(dep - 1, 0, 3))[..., None]
    img = main.onto(img, 0.6)

    front, fdep = Layer(), np.zeros((H, W), F)
    leafy_twig(front, fdep, rng, (W + 40, 1000), (1450, 820), 4, 340, sun=0.9)
    img = front.onto(img, 12)
    img = screen(img, np.exp(-(((X - 1500) / 700) ** 2 + ((Y - 150) / 500) ** 2))[..., None]
                 * hexcol("fffbe0") * 0.3)
    img = vignette(img, 0.22)
    return img


# ---------------------------------------------------------------- 08 road through a conifer forest

def scene_forest_road(seed=8):
    rng = np.random.default_rng(seed)
    Y, X = np.mgrid[0:H, 0:W].astype(F)
    img = np.zeros((H, W, 3), F) + hexcol("24402a")
    img = mix(img, hexcol("4d6a34"), smooth(0.0, 1.5, fbm(rng, 50, 3)) * 0.6)

    # the road's centre line, winding from the bottom edge to the top edge
    ys = np.arange(-200, H + 200, 2, dtype=F)
    xs = W * 0.5 + 330 * np.sin(ys / 260.0 + 0.9) + 120 * np.sin(ys / 97.0 + 2.0)
    half = 42.0

    # distance to the centre line (a dense polyline) for the whole frame, and the nearest sample's
    # index; only samples within a band of rows can be nearest
    road_d = np.full((H, W), 1e9, F)
    near_k = np.zeros((H, W), np.int32)
    for k in range(len(ys)):
        y0, y1 = int(max(ys[k] - 160, 0)), int(min(ys[k] + 160, H))
        if y1 <= y0:
            continue
        d = (X[y0:y1] - xs[k]) ** 2 + (Y[y0:y1] - ys[k]) ** 2
        closer = d < road_d[y0:y1]
        road_d[y0:y1] = np.where(closer, d, road_d[y0:y1])
        near_k[y0:y1] = np.where(closer, k, near_k[y0:y1])
    # exact distance to the two segments either side of the nearest sample, and the arc length there
    seglen = np.hypot(np.diff(xs), np.diff(ys))
    arc_s = np.concatenate([[0], np.cumsum(seglen)]).astype(F)
    best = np.full((H, W), 1e9, F)
    arc = np.zeros((H, W), F)
    for o in (-1, 0):
        a = np.clip(near_k + o, 0, len(ys) - 2)
        ax, ay, bx, by = xs[a], ys[a], xs[a + 1], ys[a + 1]
        dx, dy = bx - ax, by - ay
        t = np.clip(((X - ax) * dx + (Y - ay) * dy) / (dx * dx + dy * dy), 0, 1)
        d = np.hypot(ax + t * dx - X, ay + t * dy - Y)
        closer = d < best
        best = np.where(closer, d, best)
        arc = np.where(closer, arc_s[a] + t * seglen[a], arc)
    road_d = best

    verge = np.clip(0.5 - (road_d - half - 16) / 1.5, 0, 1)
    img = mix(img, hexcol("7d7a5c") * (1 + 0.06 * fbm(rng, 4, 2))[..., None], verge * 0.9)
    asphalt = hexcol("5f625f") * (1 + 0.04 * noise(rng, 3))[..., None]
    asphalt = mix(asphalt, hexcol("6c6f6b"), np.exp(-(road_d / 25) ** 2) * 0.5)
    road = np.clip(0.5 - (road_d - half) / 1.2, 0, 1)
    img = mix(img, asphalt, road)
    edge_line = np.clip(1.6 - np.abs(road_d - (half - 6)), 0, 1) * 0.75
    img = mix(img, hexcol("e6e6dc"), edge_line)
    # dashes along the centre: the arc length is read from the nearest centre line sample
    dash = np.clip(0.5 + (12 - np.abs(np.mod(arc, 46) - 23)) / 1.0, 0, 1)
    dash = blur(dash, 1.0)
    centre = np.clip(1.4 - road_d, 0, 1) * dash * 0.8
    img = mix(img, hexcol("ece3b0"), centre)

    # conifers seen from above, densely packed; none on the road
    trees = []
    step = 26
    for gy in range(-30, H + 30, step):
        for gx in range(-30, W + 30, step):
            x = gx + rng.uniform(-step * 0.5, step * 0.5)
            y = gy + rng.uniform(-step * 0.5, step * 0.5)
            r = rng.uniform(13, 29)
            trees.append([x, y, r])
    trees = np.array(trees, F)
    rd = np.array([road_d[int(np.clip(y, 0, H - 1)), int(np.clip(x, 0, W - 1))] for x, y, r in trees], F)
    trees = trees[rd > half + 14 + trees[:, 2] * 0.6]
    # a few gaps in the forest, so it is not a flat carpet
    gapn = fbm(rng, 70, 2)
    keep = np.array([gapn[int(np.clip(y, 0, H - 1)), int(np.clip(x, 0, W - 1))] > -1.7 for x, y, r in trees])
    trees = trees[keep]
    lx, ly = -0.6, -0.8
    shadow = np.zeros((H, W), F)
    for x, y, r in trees:
        g = grid(x - r, y - r, x + r * 2.2, y + r * 2.2)
        if g is None:
            continue
        Xs, Ys, sl = g
        d = np.hypot((Xs - x - r * 0.55) / 1.15, Ys - y - r * 0.7) - r
        shadow[sl] = np.maximum(shadow[sl], np.clip(0.5 - d / 3, 0, 1))
    shadow = blur(shadow, 3)
    img = img * (1 - 0.5 * shadow[..., None])

    kinds = [  # (deep shade, mid, lit): spruce, pine, fir, a few birches
        (hexcol("15301f"), hexcol("2c5436"), hexcol("5f8a5a")),
        (hexcol("1c3a1e"), hexcol("3c6630"), hexcol("7fa35a")),
        (hexcol("163424"), hexcol("2f5c40"), hexcol("6b9a6a")),
        (hexcol("2c4d1e"), hexcol("5f8c34"), hexcol("a6c866")),
    ]
    weights = np.array([0.42, 0.3, 0.2, 0.08])
    order = np.argsort(trees[:, 2])  # the tallest (biggest) crowns on top
    L = Layer()
    for idx in order:
        x, y, r = trees[idx]
        dk, md, lt = kinds[rng.choice(4, p=weights)]
        tone = rng.uniform(0.78, 1.1)
        g = grid(x - r - 2, y - r - 2, x + r + 2, y + r + 2)
        if g is None:
            continue
        Xs, Ys, sl = g
        dx, dy = (Xs - x) / r, (Ys - y) / r
        rr = np.sqrt(dx * dx + dy * dy)
        th = np.arctan2(dy, dx)
        ph = rng.uniform(0, 6.3)
        nb = int(rng.integers(9, 13))
        ridge = np.abs(np.cos(th * nb / 2 + ph))
        spikes = 0.84 + 0.13 * ridge ** 2 + 0.04 * np.sin(th * 5 + ph * 2)
        f = (rr - spikes) * r
        cov = np.clip(0.5 - f / 1.3, 0, 1)
        # a cone lit from the upper left: bright on that flank, dark on the other
        lam = np.clip(-(dx * lx + dy * ly) / np.maximum(rr, 0.05), -1, 1) * np.clip(rr * 1.6, 0, 1)
        k = 0.5 + 0.45 * lam - 0.25 * rr ** 2 + 0.1 * (ridge ** 2 - 0.4) * rr + 0.15 * np.exp(-rr * rr * 20)
        c = np.where((k < 0.5)[..., None], mix(dk, md, np.clip(k * 2, 0, 1)), mix(md, lt, np.clip(k * 2 - 1, 0, 1)))
        L.paint(sl, cov, c * tone)
    img = L.onto(img, 0.9)
    # a little morning haze, brighter towards the sun
    haze = np.exp(-(((X - 300) / 1300) ** 2 + ((Y + 100) / 900) ** 2))
    img = screen(img, haze[..., None] * hexcol("e8f0d8") * 0.16)
    img = vignette(img, 0.25)
    return img


# ---------------------------------------------------------------- 09 mountain and lake

def terrain(rng, n=1024, size=6000.0):
    """Height (m) and colour maps for a forested mountain behind a lake; the map spans x -500..5500 m and
    y 0..6000 m, the camera stands at x 2500 on the near shore looking along +y."""
    t = (np.arange(n, dtype=F) + 0.5) / n * size
    wy, wx = np.meshgrid(t, t - 500, indexing="ij")

    def ridged(sig, octaves=5):
        out = np.zeros((n, n), F)
        amp, tot = 1.0, 0.0
        for _ in range(octaves):
            r = np.clip(1 - np.abs(periodic_noise(rng, n, sig)) / 1.6, 0, 1) ** 2
            out += amp * r
            tot += amp
            amp *= 0.6
            sig /= 2
        return out / tot

    rid = ridged(120, 5)
    soft = fbm(rng, 60, 4, h=n, w=n)

    def bump(cx, cy, hgt, rx, ry, sharp=0.75):
        return hgt * np.exp(-(((wx - cx) / rx) ** 2 + ((wy - cy) / ry) ** 2) ** sharp)

    env = (bump(2400, 3800, 1.0, 900, 750, 0.6) + bump(1350, 3400, 0.5, 600, 500)
           + bump(3450, 3600, 0.55, 650, 550))
    h = 850 * env * (0.35 + 0.85 * rid) + 25 * soft
    h += 700 * smooth(4500, 5700, wy) * (0.55 + 0.45 * rid + 0.15 * soft)
    shore = 1300 + 50 * np.sin(wx / 380.0) + 30 * np.sin(wx / 150.0 + 1)
    hills = (30 + 25 * soft + 20 * rid) * smooth(shore, shore + 300, wy) + 2.0
    h = np.maximum(h, hills)
    water = wy < shore
    # water sits just under the shore level: a deep drop would ring when the map is upsampled
    h = np.where(water, -4.0, h).astype(F)
    # the forest: tree clumps as a little roughness, and their colour varying from patch to patch
    trees = periodic_noise(rng, n, 0.8)
    h = h + np.where(water, 0, 0.6 * trees)
    tone = fbm(rng, 30, 3, h=n, w=n)

    def up(a):  # twice as fine, smoothly, so slopes don't show the grid when magnified
        im = Image.fromarray(a.astype(F), "F").resize((2 * n, 2 * n), Image.BICUBIC)
        return blur(np.asarray(im, F), 0.6)

    return up(h), up(tone), up(trees), size


def render_terrain(hmap, tone, trees, size, cam_h, w, hh, yh, f, sun, haze, steps=4000):
    """Voxel-space rendering: for every column, march away from the camera and fill the rows each new
    stretch of ground rises above everything nearer. Returns colour, a mask of land and its distance."""
    n = hmap.shape[0]
    gy, gx = np.gradient(hmap, size / n)
    nrm = np.stack([-gx, -gy, np.ones_like(gx)], -1)
    nrm /= np.linalg.norm(nrm, axis=-1, keepdims=True)
    lam = np.clip(nrm @ np.asarray(sun, F), 0, 1)
    slope = 1 - nrm[..., 2]
    # colour: forest on the slopes, grey rock where it is steep and high
    forest = mix(hexcol("18361a"), hexcol("33592a"), np.clip(0.5 + 0.5 * tone, 0, 1))
    forest = forest * (1 + 0.06 * np.clip(trees, -2, 2))[..., None]
    rock = mix(hexcol("6c6a60"), hexcol("8f8c7e"), np.clip(0.5 + 0.5 * tone, 0, 1))
    rockiness = smooth(0.5, 0.75, slope + 0.0006 * np.maximum(hmap - 550, 0) + 0.1 * tone) * smooth(150, 300, hmap)
    albedo = mix(forest, rock, rockiness)
    light = 0.3 + 1.35 * lam
    cmap = albedo * light[..., None] * hexcol("fff6e4")

    cols = (np.arange(w, dtype=F) + 0.5 - w / 2) / f
    zs = np.exp(np.linspace(np.log(60), np.log(9000), steps)).astype(F)
    ys = np.zeros((steps, w), F)
    cs = np.zeros((steps, w, 3), F)
    for i, z in enumerate(zs):
        x = 2500 + cols * z + 500
        u = np.clip(x / size * n - 0.5, 0, n - 1.001)
        v = min(max(z / size * n - 0.5, 0), n - 1.001)
        u0 = u.astype(int)
        v0 = int(v)
        fu, fv = u - u0, v - v0
        def bil(a):
            return ((a[v0, u0] * (1 - fu) + a[v0, u0 + 1] * fu) * (1 - fv)
                    + (a[v0 + 1, u0] * (1 - fu) + a[v0 + 1, u0 + 1] * fu) * fv)
        hgt = bil(hmap)
        wet = hgt <= 0
        if cam_h > 0:
            hgt = np.maximum(hgt, 0)  # the lake's surface hides what is under it
        else:
            hgt = np.where(wet, -1e4, hgt)  # seen from the mirrored camera, the water is not there
        ys[i] = yh - f * (hgt - cam_h) / z
        c = np.stack([bil(cmap[..., k]) for k in range(3)], -1)
        c[wet] = -1  # marks the lake
        fog = 1 - np.exp(-z / 8000.0)
        cs[i] = mix(c, haze, fog * 0.8)
    ymin = np.minimum.accumulate(ys, axis=0)
    rows = np.arange(hh, dtype=F) + 0.5
    idx = np.zeros((hh, w), np.int32)
    for c in range(w):
        # first step whose running minimum reaches up to this row
        idx[:, c] = np.searchsorted(-ymin[:, c], -rows, side="left")
    idxc = np.minimum(idx, steps - 1)
    img = cs[idxc, np.arange(w)[None, :]]
    hit = (idx < steps) & (img[..., 0] >= 0)
    img = np.maximum(img, 0)
    dist = zs[idxc]
    return img, hit, dist


def scene_lake(seed=9):
    rng = np.random.default_rng(seed)
    Y, X = np.mgrid[0:H, 0:W].astype(F)
    yh = 0.52 * H
    f = 0.95 * W
    cam_h = 25.0
    sky = vgrad([(0, hexcol("3a74ba")), (0.3, hexcol("6a9ed2")), (0.5, hexcol("b8d3e8")), (0.52, hexcol("d2e3ee")),
                 (1, hexcol("d2e3ee"))])
    c = fbm(rng, 70, 4, 0.5, aspect=2.2)
    cm = smooth(0.55, 1.5, c) * smooth(0.5, 0.1, Y / H)
    shade = np.clip(blur(cm, 6) - np.roll(blur(cm, 6), -10, axis=0), -1, 1)
    cloud_col = mix(hexcol("ffffff"), hexcol("c5d3e0"), np.clip(shade * 3 + 0.3, 0, 1))
    sky = mix(sky, cloud_col, cm * 0.9)

    hmap, tone, trees, size = terrain(rng)
    sun = np.array([-0.75, -0.25, 0.5], F)
    sun /= np.linalg.norm(sun)
    haze = hexcol("b4cadb")
    ss = 2  # rendered at twice the size, then reduced, for clean ridges
    land, hit, dist = render_terrain(hmap, tone, trees, size, cam_h, W * ss, H * ss, yh * ss, f * ss, sun, haze)
    mland, mhit, mdist = render_terrain(hmap, tone, trees, size, -cam_h, W * ss, H * ss, yh * ss, f * ss, sun, haze)

    def down(a):
        a = a.reshape(H, ss, W, ss, *a.shape[2:]).mean(axis=(1, 3))
        return a.astype(F)

    # a fine grain of tree tops on the land, fading with distance
    # tree crowns as tiny bumps lit like the slopes, fading with distance
    bumps = noise(rng, 2.2, h=H * ss, w=W * ss)
    by, bx = np.gradient(bumps)
    crowns = -(bx * 0.7 + by * 0.7) / (np.hypot(bx, by).std() + 1e-6)
    fade = np.clip(1.5 - dist / 3500, 0.25, 1.0)
    land = land * (1 + (0.07 * np.tanh(crowns) + 0.03 * bumps) * fade)[..., None]
    land, hitf = down(land), down(hit.astype(F))
    mland, mhitf = down(mland), down(mhit.astype(F))
    img = sky * (1 - hitf[..., None]) + land * hitf[..., None]
    # the lake: what the mirrored camera sees, turned upside down about the horizon
    rows = np.clip((2 * yh - np.arange(H) - 1).astype(int), 0, H - 1)
    mirror = (sky * (1 - mhitf[..., None]) + mland * mhitf[..., None])
    refl = mirror[rows]
    # where the near lake is: rows below the horizon that the land render did not reach
    water = np.clip(1 - hitf, 0, 1) * (Y > yh)
    wob = noise(rng, 8, 120) * 1.2 * np.clip((Y - yh) / 300, 0, 1)
    xs = np.clip((X + wob).astype(int), 0, W - 1)
    refl = blur(refl[Y.astype(int), xs], 1.4, 0.5)
    lake = refl * hexcol("cbd8d6") + hexcol("0e2622") * 0.15
    lake = lake * (1 - 0.2 * smooth(yh, H, Y))[..., None]
    ripple = noise(rng, 2.5, 260) * smooth(yh + 30, yh + 200, Y)
    lake = lake * (1 + 0.012 * ripple)[..., None]
    img = img * (1 - water[..., None]) + lake * water[..., None]

    # spruces along the far shore, close enough to see one by one, and their reflections
    shore_row = yh + f * cam_h / 1300.0
    trees = Layer()
    spots = []
    for row in range(3):
        x = -10.0
        while x < W + 10:
            spots.append((row, x))
            x += rng.uniform(3, 10)
    for row, x in spots:
        hgt = rng.uniform(10, 30) * (1 + 0.3 * row) * (0.7 + 0.6 * float(np.sin(x / 260.0 + 1) ** 2))
        wdt = hgt * rng.uniform(0.22, 0.3)
        base = shore_row + 1 - (2 - row) * 2
        g = grid(x - wdt, base - hgt - 2, x + wdt, base + 1)
        if g is None:
            continue
        Xs, Ys, sl = g
        t = np.clip((base - Ys) / hgt, 0, 1)
        saw = 0.75 + 0.25 * np.abs(np.sin(t * hgt / 3.0))
        half = wdt * (1 - t) * saw
        fld = np.maximum(np.abs(Xs - x) - half, np.maximum(Ys - base, base - hgt - Ys))
        colr = mix(hexcol("142e1b"), hexcol("3a6638"), np.clip(0.5 - (Xs - x) / (wdt * 2), 0, 1))
        colr = mix(colr, hexcol("6a8a86"), (2 - row) * 0.1)
        trees.paint(sl, coverage(fld), colr * rng.uniform(0.85, 1.1))
    img = trees.onto(img, 0.5)
    mt = flip_about(trees, shore_row + 1)
    mt.c = blur(mt.c, 1.2, 0.5) * hexcol("c9d9d8")
    mt.a = blur(mt.a, 1.2, 0.5)
    img = mt.onto(img)
    img = vignette(img, 0.2)
    return img


# ---------------------------------------------------------------- 10 green backdrop

def glossy_leaf_fn(base, light_side=1.0):
    """A smooth rendered-looking leaf: the blade curves up from the midrib, with a soft sheen."""
    lite = mix(base, hexcol("c9f27e"), 0.45)
    dark = base * 0.4

    def cf(t, s, X, Y):
        # the blade as a shallow trough: its normal tilts away from the midrib
        n = s * light_side
        diff = np.clip(0.45 + 0.5 * n * 0.8 + 0.2 * (1 - np.abs(s)) + 0.15 * (1 - t), 0, 1)
        c = mix(dark, lite, diff)
        sheen = np.exp(-((s * light_side - 0.4) / 0.13) ** 2) * np.clip(np.sin(np.pi * t), 0, 1) ** 1.5 * 0.45
        c = mix(c, hexcol("f6ffe0"), sheen)
        groove = np.exp(-(s / 0.035) ** 2)
        c = mix(c, dark * 1.2, groove * 0.5 * (1 - t))
        vein = (0.5 + 0.5 * np.cos((t * 7 - np.abs(s) * 1.1) * 2 * np.pi)) ** 16 * (1 - np.abs(s)) * 0.12
        c = mix(c, lite, vein)
        return mix(c, dark, smooth(0.85, 1.0, np.abs(s)) * 0.4)

    return cf


def scene_backdrop(seed=10):
    rng = np.random.default_rng(seed)
    Y, X = np.mgrid[0:H, 0:W].astype(F)
    yf = 0.7 * H  # where the floor meets the backdrop
    r = np.hypot((X - W * 0.42) / W, (Y - H * 0.32) / H * 0.9)
    back = mix(hexcol("b5e07a"), hexcol("4d9a3a"), smooth(0.0, 0.45, r))
    back = mix(back, hexcol("123f1d"), smooth(0.35, 0.95, r))
    # soft rays from above the top left corner
    ox, oy = -250.0, -300.0
    ang = np.arctan2(Y - oy, X - ox)
    dist = np.hypot(X - ox, Y - oy)
    rays = np.zeros((H, W), F)
    for k, a, ph in [(23, 0.5, 0.3), (37, 0.35, 1.1), (61, 0.2, 2.0), (11, 0.4, 0.7)]:
        rays += a * (0.5 + 0.5 * np.sin(ang * k + ph))
    rays = smooth(0.55, 1.3, rays) * np.exp(-dist / 1300) * smooth(0, 500, dist)
    rays = blur(rays, 4)
    back = screen(back, rays[..., None] * hexcol("f2ffd0") * 0.55)
    back = screen(back, np.exp(-(((X - 250) / 700) ** 2 + ((Y + 50) / 500) ** 2))[..., None]
                  * hexcol("fbffe0") * 0.35)

    # leaves hanging in from the top left
    leaves = Layer()
    stem = hexcol("4b7a2a")
    stroke(leaves, [(-40, -30), (120, 80), (260, 150)], [7, 6, 4],
           lambda a, b, X_, Y_: mix(stem * 0.6, stem * 1.4, np.clip(0.5 - 0.5 * a, 0, 1)))
    specs = [(120, 80, 0.15, 430, 190, "3f9a2c", 0.1), (160, 100, 0.95, 380, 170, "34862a", -0.12),
             (220, 130, 0.45, 330, 150, "52ad34", 0.08), (60, 40, 1.45, 300, 140, "2e7a26", -0.1),
             (260, 150, -0.25, 280, 125, "5cb83a", 0.1)]
    for bx, by, a, ln, wd, c, bend in specs:
        leaf(leaves, bx, by, a, ln, wd, glossy_leaf_fn(hexcol(c), 1.0 if a < 0.7 else -1.0), bend=bend,
             widest=0.4, fullness=0.7)
    # their soft shadow falls on the backdrop down and to the right
    sh = np.zeros((H, W), F)
    sh[40:, 60:] = leaves.a[:-40, :-60]
    sh = blur(sh, 24)
    back = back * (1 - 0.3 * sh[..., None])
    # a few soft motes of light in the air, behind the leaves
    back = bokeh(back, rng, 10, 6, 22, [hexcol("f6ffd8"), hexcol("ffffff")], alpha=(0.1, 0.3),
                 region=(600, 100, W - 100, yf - 40), blur_sigma=3)
    scene = leaves.onto(back, 0.6)

    # the glossy floor: the backdrop mirrored about the floor line, blurring and fading as it goes
    yfi = int(yf)
    rows = np.clip(2 * yfi - np.arange(H) - 1, 0, H - 1)
    mirror = scene[rows]
    below = np.clip((Y - yf) / (H - yf), 0, 1)
    mirror = depth_blur(mirror, below * 14)
    floor = mix(hexcol("1f5a20"), hexcol("082a0e"), smooth(0, 1, below))
    refl_k = 0.62 * (1 - below) ** 1.3
    floor = floor * (1 - refl_k[..., None]) + mirror * refl_k[..., None]
    # where the rays reach the floor they leave a soft pool of light
    pool = np.exp(-(((X - W * 0.5) / 650) ** 2 + ((Y - yf - 90) / 130) ** 2))
    floor = screen(floor, (pool * 0.2 + rays * 0.22)[..., None] * hexcol("b4ec78"))
    # a bright sheen line where the floor turns into the wall
    sheen = np.exp(-((Y - yf) / 3.0) ** 2) * smooth(0.8, 0.1, np.abs(X / W - 0.42)) * 0.25
    wall_to_floor = np.clip((Y - yf) / 2.0 + 0.5, 0, 1)[..., None]
    img = scene * (1 - wall_to_floor) + floor * wall_to_floor
    img = screen(img, sheen[..., None] * hexcol("eaffc8"))
    img = vignette(img, 0.25)
    return img


# ---------------------------------------------------------------- output

SCENES = {1: scene_bamboo, 2: scene_lawn, 3: scene_blossoms, 4: scene_flowerheads, 5: scene_river, 6: scene_drops, 7: scene_sunlit_leaves, 8: scene_forest_road, 9: scene_lake, 10: scene_backdrop}


def save(img, path, seed, quality=QUALITY):
    arr = finish(img, seed)
    Image.fromarray(arr, "RGB").save(path, "JPEG", quality=quality, optimize=False, progressive=False,
                                     subsampling=2)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("which", nargs="*", type=int)
    ap.add_argument("-q", "--quality", type=int, default=QUALITY)
    ap.add_argument("-o", "--out", default=os.path.join(os.path.dirname(__file__), "..", "resources",
                                                        "pictures"))
    args = ap.parse_args()
    which = args.which or sorted(SCENES)
    os.makedirs(args.out, exist_ok=True)
    for n in which:
        img = SCENES[n](seed=n)
        path = os.path.join(args.out, "%02d.jpg" % n)
        save(img, path, n, args.quality)
        print(os.path.normpath(path), os.path.getsize(path))


if __name__ == "__main__":
    sys.exit(main())
