#!/usr/bin/python3
"""Draws the four pictures of the status tool and writes them to assets/.

window.gif   the window's face, 250 x 300, GIF89a, one frame, 256-entry colour table
app.ico      the application icon, 13 images (4/8/32 bpp DIBs, and PNGs at 64, 128 and 256 px)
logo.ico     the logo beside the title, 48 x 48 at 8 and 32 bpp
pointer.ico  the pointer over the clickable labels, 32 x 32 at 8 bpp, tip at (16,16)

Shapes are drawn from signed distance functions, so every edge is anti-aliased at
any size. The GIF and ICO containers are written here byte by byte so that their
layout is exactly what the adapters expect; PIL is used only to reduce colours and
to write the PNG inside the icon.

Usage: make_pictures.py [OUTPUT_DIR] [--preview DIR]
"""

import io
import os
import struct
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

# ---------------------------------------------------------------------------
# Drawing: float RGBA canvas, shapes given as coverage maps in 0..1


class Canvas:
    def __init__(self, w, h, colour=(0, 0, 0), alpha=0.0):
        self.w, self.h = w, h
        self.rgb = np.zeros((h, w, 3), np.float64)
        self.rgb[:] = np.array(colour, np.float64) / 255.0
        self.a = np.full((h, w), alpha, np.float64)
        ys, xs = np.mgrid[0:h, 0:w]
        self.x = xs + 0.5
        self.y = ys + 0.5

    def paint(self, coverage, colour, opacity=1.0):
        """Source-over compositing of a colour (constant or per-pixel) through coverage."""
        c = np.asarray(colour, np.float64)
        if c.ndim == 1:
            c = c / 255.0 if c.max() > 1.0 else c
            c = np.broadcast_to(c, (self.h, self.w, 3))
        sa = np.clip(coverage, 0.0, 1.0) * opacity
        out_a = sa + self.a * (1.0 - sa)
        safe = np.where(out_a > 0, out_a, 1.0)
        self.rgb = (c * sa[..., None] + self.rgb * (self.a * (1.0 - sa))[..., None]) / safe[
            ..., None
        ]
        self.a = out_a

    def to_image(self):
        rgba = np.dstack([self.rgb, self.a])
        return Image.fromarray(np.round(np.clip(rgba, 0, 1) * 255).astype(np.uint8), "RGBA")


def cover(d, soft=1.0):
    """Coverage of the region d <= 0 with a pixel-wide anti-aliased edge."""
    return np.clip(0.5 - d / soft, 0.0, 1.0)


def blur_cover(d, radius):
    """A soft shadow-like falloff of width `radius` around d = 0."""
    t = np.clip(0.5 - d / (2.0 * radius), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def sd_round_rect(x, y, x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hw, hh = (x1 - x0) / 2.0 - r, (y1 - y0) / 2.0 - r
    qx, qy = np.abs(x - cx) - hw, np.abs(y - cy) - hh
    outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
    inside = np.minimum(np.maximum(qx, qy), 0)
    return outside + inside - r


def sd_circle(x, y, cx, cy, r):
    return np.hypot(x - cx, y - cy) - r


def sd_segment(x, y, ax, ay, bx, by, half_width):
    px, py, dx, dy = x - ax, y - ay, bx - ax, by - ay
    t = np.clip((px * dx + py * dy) / max(dx * dx + dy * dy, 1e-9), 0.0, 1.0)
    return np.hypot(px - t * dx, py - t * dy) - half_width


def sd_arc(x, y, cx, cy, r, a0, a1, half_width):
    """Arc of radius r from angle a0 to a1 (degrees, y down, 0 = +x), round caps."""
    ang = np.degrees(np.arctan2(y - cy, x - cx))
    mid = (a0 + a1) / 2.0
    rel = (ang - mid + 180.0) % 360.0 - 180.0
    on_arc = np.abs(rel) <= (a1 - a0) / 2.0
    d_ring = np.abs(np.hypot(x - cx, y - cy) - r)
    ends = []
    for a in (a0, a1):
        ex, ey = cx + r * np.cos(np.radians(a)), cy + r * np.sin(np.radians(a))
        ends.append(np.hypot(x - ex, y - ey))
    d_end = np.minimum(*ends)
    return np.where(on_arc, d_ring, d_end) - half_width


def vgradient(canvas, y0, y1, top, bottom):
    t = np.clip((canvas.y - y0) / max(y1 - y0, 1e-9), 0.0, 1.0)[..., None]
    return (np.array(top) * (1 - t) + np.array(bottom) * t) / 255.0


def union(*ds):
    out = ds[0]
    for d in ds[1:]:
        out = np.minimum(out, d)
    return out


# ---------------------------------------------------------------------------
# The motif: a microphone with sound waves, in unit coordinates scaled to `s`


def microphone(c, s, ox=0.0, oy=0.0, colour=(255, 255, 255), detail=True):
    """Paints the microphone and its waves; stroke widths never drop below ~1 px."""
    x, y = c.x - ox, c.y - oy
    stroke = max(0.055 * s, 1.15) / 2.0
    cx = 0.5 * s
    # capsule
    cap_r = 0.105 * s
    top, bottom = 0.22 * s, 0.56 * s
    capsule = sd_round_rect(x, y, cx - cap_r, top, cx + cap_r, bottom, cap_r)
    # cradle, stem and foot
    cradle_r = 0.175 * s
    cradle_cy = 0.45 * s
    cradle = sd_arc(x, y, cx, cradle_cy, cradle_r, 0.0, 180.0, stroke)
    stem = sd_segment(x, y, cx, cradle_cy + cradle_r, cx, 0.76 * s, stroke)
    foot = sd_segment(x, y, cx - 0.12 * s, 0.76 * s, cx + 0.12 * s, 0.76 * s, stroke)
    c.paint(cover(union(capsule, cradle, stem, foot)), colour)
    if detail and s >= 48:
        # grille slots across the capsule, in the badge's own blue
        for i in range(3):
            gy = top + (0.1 + 0.07 * i) * s
            slot = sd_segment(x, y, cx - 0.05 * s, gy, cx + 0.05 * s, gy, max(0.012 * s, 0.6))
            c.paint(cover(slot), (120, 170, 225), 0.85)
    # sound waves either side
    waves = [(0.29, 1.0)]
    if s >= 24:
        waves.append((0.385, 0.6))
    for radius, alpha in waves:
        for a0, a1 in ((-38.0, 38.0), (142.0, 218.0)):
            arc = sd_arc(x, y, cx, 0.40 * s, radius * s, a0, a1, stroke)
            c.paint(cover(arc), colour, alpha)


def badge_icon(s):
    """The application icon: a blue rounded-square badge carrying the microphone."""
    c = Canvas(s, s)
    inset = 0.0 if s <= 16 else max(0.045 * s, 1.0)
    x0, y0, x1, y1 = inset, inset, s - inset, s - inset
    r = 0.22 * s
    shape = sd_round_rect(c.x, c.y, x0, y0, x1, y1 - (0.02 * s if s >= 48 else 0), r)
    if s >= 48:  # soft drop shadow under the badge
        shadow = sd_round_rect(c.x, c.y, x0, y0 + 0.03 * s, x1, y1, r)
        c.paint(blur_cover(shadow, 0.03 * s), (10, 30, 70), 0.45)
    c.paint(cover(shape), vgradient(c, y0, y1, (70, 160, 240), (26, 88, 190)))
    # a gentle gloss on the upper half
    gloss = np.maximum(shape, c.y - (y0 + (y1 - y0) * 0.5))
    c.paint(cover(gloss) * np.clip(1.0 - (c.y - y0) / ((y1 - y0) * 0.5), 0, 1), (255, 255, 255),
            0.18)
    # a crisp edge: darker outline, lighter inner rim
    if s >= 24:
        c.paint(cover(np.abs(shape + 0.5) - 0.5), (20, 70, 160), 0.9)
        c.paint(cover(np.abs(shape + 1.5) - 0.5), (255, 255, 255), 0.22)
    else:
        c.paint(cover(np.abs(shape + 0.5) - 0.5), (20, 70, 160), 0.7)
    microphone(c, s, 0.0, -(0.01 * s if s >= 48 else 0.0))
    return c


def logo_picture(s=48):
    """The logo: a round blue badge with a soft shadow, for a light background."""
    c = Canvas(s, s)
    cx, cy, r = s / 2.0, s / 2.0 - 1.0, s / 2.0 - 3.0
    c.paint(blur_cover(sd_circle(c.x, c.y, cx, cy + 1.6, r), 2.2), (20, 40, 80), 0.35)
    disc = sd_circle(c.x, c.y, cx, cy, r)
    c.paint(cover(disc), vgradient(c, cy - r, cy + r, (78, 168, 244), (24, 86, 186)))
    gloss = np.maximum(disc, c.y - cy)
    c.paint(cover(gloss) * np.clip((cy - c.y) / r, 0, 1), (255, 255, 255), 0.22)
    c.paint(cover(np.abs(disc + 0.5) - 0.5), (20, 70, 160), 0.9)
    c.paint(cover(np.abs(disc + 1.5) - 0.5), (255, 255, 255), 0.25)
    inner = s * 0.8
    microphone(c, inner, (s - inner) / 2.0, (s - inner) / 2.0 - 1.0)
    return c


# ---------------------------------------------------------------------------
# The window's face

W, H = 250, 300
OUTLINE = (0.0, 0.0, 248.0, 300.0)  # the rounded window region, 13 px corner radius
CORNER = 13.0
BAND = 14.0  # drag strip
FOOTER = 258.0
BUTTONS = [(41.0, 282.0), (119.0, 282.0), (201.0, 282.0)]  # centres of the three labels
BUTTON_W, BUTTON_H = 62.0, 22.0
CLOSE = (240.5, 20.0)  # centre of lblClose (235,14) 11 x 12


def window_picture():
    c = Canvas(W, H, (70, 90, 120), 1.0)
    x, y = c.x, c.y
    win = sd_round_rect(x, y, *OUTLINE, CORNER)

    # body: near-white at the top, cool light grey towards the footer
    c.paint(cover(win), vgradient(c, BAND, FOOTER, (252, 253, 255), (236, 240, 246)))

    # a faint voice waveform across the gap between title and status panel
    t = (x - 18.0) / (230.0 - 18.0)
    env = np.clip(np.sin(np.pi * np.clip(t, 0, 1)), 0, 1) ** 1.5
    wave = 9.0 * env * (0.6 * np.sin(t * 31.0) + 0.4 * np.sin(t * 53.0 + 1.3))
    for amp, op in ((1.0, 0.55), (-0.55, 0.35)):
        d = np.abs(y - (111.0 + amp * wave)) - 0.6
        fade = np.clip(np.sin(np.pi * np.clip(t, 0, 1)) * 1.6, 0, 1)
        c.paint(cover(d) * fade, (176, 200, 232), op)

    # status panel: white card with a soft shadow
    panel = (14.0, 136.0, 234.0, 208.0)
    c.paint(blur_cover(sd_round_rect(x, y, panel[0], panel[1] + 2, panel[2], panel[3] + 2, 8.0),
                       3.0), (40, 60, 100), 0.16)
    card = sd_round_rect(x, y, *panel, 8.0)
    c.paint(cover(card), (255, 255, 255))
    c.paint(cover(np.abs(card + 0.5) - 0.5), (214, 222, 234))

    # footer: a slightly deeper tone below an etched divider
    footer = np.maximum(win, FOOTER - y)
    c.paint(cover(footer), vgradient(c, FOOTER, H, (232, 237, 244), (218, 225, 235)))
    divider = (x > 16) & (x < 232)
    c.paint(cover(np.abs(y - (FOOTER - 0.5)) - 0.5) * divider, (200, 208, 220))
    c.paint(cover(np.abs(y - (FOOTER + 0.5)) - 0.5) * divider, (255, 255, 255), 0.9)

    # command buttons: soft pills behind the three labels
    for bx, by in BUTTONS:
        x0, y0 = bx - BUTTON_W / 2, by - BUTTON_H / 2
        x1, y1 = bx + BUTTON_W / 2, by + BUTTON_H / 2
        r = BUTTON_H / 2
        c.paint(blur_cover(sd_round_rect(x, y, x0, y0 + 1.5, x1, y1 + 1.5, r), 1.8),
                (30, 50, 90), 0.28)
        pill = sd_round_rect(x, y, x0, y0, x1, y1, r)
        c.paint(cover(pill), vgradient(c, y0, y1, (255, 255, 255), (228, 234, 243)))
        c.paint(cover(np.abs(pill + 0.5) - 0.5), (150, 166, 190))
        c.paint(cover(np.abs(pill + 1.5) - 0.5) * (y < by), (255, 255, 255), 0.9)

    # title band along the top edge: the drag strip
    band = np.maximum(win, y - BAND)
    c.paint(cover(band), vgradient(c, 0, BAND, (78, 150, 230), (38, 100, 196)))
    c.paint(cover(np.abs(y - (BAND + 0.5)) - 0.5) * (win < 0), (20, 50, 110), 0.25)
    c.paint(cover(np.abs(y - (BAND + 1.5)) - 0.5) * (win < 0), (20, 50, 110), 0.08)
    c.paint(cover(np.abs(y - 1.5) - 0.5) * (win < -1), (255, 255, 255), 0.25)
    # grip dots in the middle of the band hint that it can be dragged
    for i in range(-3, 4):
        dot = sd_circle(x, y, 124.0 + 6.0 * i, 7.0, 1.1)
        c.paint(cover(dot), (255, 255, 255), 0.55)

    # close mark: a small grey disc with a white cross, at lblClose's box
    cx, cy = CLOSE
    c.paint(blur_cover(sd_circle(x, y, cx, cy + 0.8, 5.4), 1.0), (30, 50, 90), 0.2)
    disc = sd_circle(x, y, cx, cy, 5.4)
    c.paint(cover(disc), vgradient(c, cy - 6, cy + 6, (150, 160, 176), (112, 122, 140)))
    arm = 2.2
    cross = union(sd_segment(x, y, cx - arm, cy - arm, cx + arm, cy + arm, 0.75),
                  sd_segment(x, y, cx - arm, cy + arm, cx + arm, cy - arm, 0.75))
    c.paint(cover(cross), (255, 255, 255))

    # window edge: a dark outer line and a white inner bevel that follow the outline
    c.paint(cover(np.abs(win + 0.5) - 0.5), (64, 84, 116))
    c.paint(cover(np.abs(win + 1.5) - 0.5) * (y > BAND + 1), (255, 255, 255), 0.7)
    # outside the outline: the edge colour, in case the region keeps a sliver of it
    c.paint(cover(-win - 0.5), (64, 84, 116))
    return c


# ---------------------------------------------------------------------------
# The pointer: a pointing hand drawn pixel by pixel, fingertip on (16,16)

HAND = [
    "       KKK          ",
    "      KWWWK         ",
    "      KWWWK         ",
    "      KWWWK         ",
    "      KWWWKKK       ",
    "      KWWWKWWKKK    ",
    "      KWWWKWWKWWKKK ",
    "      KWWWKWWKWWKWWK",
    " KKK  KWWWKWWKWWKWWK",
    "KWWWK KWWWWWWWWWWWgK",
    "KWWWWKKWWWWWWWWWWWgK",
    " KWWWWKWWWWWWWWWWWgK",
    "  KWWWWWWWWWWWWWWWgK",
    "   KWWWWWWWWWWWWWggK",
    "    KgggggggggggggK ",
    "     KKKKKKKKKKKKK  ",
]
HAND_ORIGIN = (16 - 8, 16)  # the middle K of the top row sits on (16,16)


def pointer_picture():
    rgba = np.zeros((32, 32, 4), np.uint8)
    colours = {"K": (20, 20, 24, 255), "W": (255, 255, 255, 255), "g": (196, 204, 216, 255)}
    ox, oy = HAND_ORIGIN
    for r, row in enumerate(HAND):
        for col, ch in enumerate(row):
            if ch in colours:
                rgba[oy + r, ox + col] = colours[ch]
    return Image.fromarray(rgba, "RGBA")


# ---------------------------------------------------------------------------
# Colour reduction


def flatten(img, matte):
    """Composites partially covered pixels onto `matte` (for 1-bit-mask formats)."""
    bg = Image.new("RGBA", img.size, matte + (255,))
    return Image.alpha_composite(bg, img).convert("RGB")


def palettise(img, colours, dither, matte=(255, 255, 255)):
    """Returns (palette list of RGB, index array, mask array) with index 0 = black = transparent."""
    alpha = np.asarray(img)[..., 3]
    mask = alpha < 128
    rgb = flatten(img, matte)
    d = Image.Dither.FLOYDSTEINBERG if dither else Image.Dither.NONE
    q = rgb.quantize(colors=colours - 1, method=Image.Quantize.MEDIANCUT, dither=d)
    pal = q.getpalette()[: 3 * (colours - 1)]
    pal += [0] * (3 * (colours - 1) - len(pal))
    idx = np.asarray(q).astype(np.int32) + 1
    idx[mask] = 0
    palette = [(0, 0, 0)] + [tuple(pal[i : i + 3]) for i in range(0, len(pal), 3)]
    return palette, idx, mask


# ---------------------------------------------------------------------------
# Encoders


def lzw_encode(indices, min_code_size):
    """GIF variable-length LZW, clear code emitted when the table fills."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out, bitbuf, nbits = bytearray(), 0, 0

    def emit(code, width):
        nonlocal bitbuf, nbits
        bitbuf |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bitbuf & 0xFF)
            bitbuf >>= 8
            nbits -= 8

    def reset():
        return {bytes([i]): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, width = reset()
    emit(clear, width)
    data = bytes(indices)
    prefix = data[:1]
    for b in data[1:]:
        candidate = prefix + bytes([b])
        if candidate in table:
            prefix = candidate
            continue
        emit(table[prefix], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table, next_code, width = reset()
        prefix = bytes([b])
    emit(table[prefix], width)
    emit(end, width)
    if nbits:
        out.append(bitbuf & 0xFF)
    return bytes(out)


def write_gif(path, palette, idx):
    h, w = idx.shape
    assert len(palette) == 256
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", w, h, 0xF7, 0, 0)  # global table, 8-bit colour, 256 entries
    for rgb in palette:
        out += bytes(rgb)
    out += struct.pack("<BHHHHB", 0x2C, 0, 0, w, h, 0)  # one frame, no local table
    out.append(8)
    data = lzw_encode(idx.astype(np.uint8).ravel().tolist(), 8)
    for i in range(0, len(data), 255):
        chunk = data[i : i + 255]
        out.append(len(chunk))
        out += chunk
    out += b"\x00\x3b"
    with open(path, "wb") as f:
        f.write(out)


def and_mask(mask):
    h, w = mask.shape
    stride = ((w + 31) // 32) * 4
    rows = []
    for r in range(h - 1, -1, -1):
        bits = np.packbits(mask[r].astype(np.uint8)).tobytes()
        rows.append(bits + b"\x00" * (stride - len(bits)))
    return b"".join(rows)


def dib_palettised(palette, idx, mask, bpp):
    h, w = idx.shape
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, bpp, 0, 0, 0, 0, 1 << bpp, 0)
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    pal += b"\x00" * (4 * (1 << bpp) - len(pal))
    stride = ((w * bpp + 31) // 32) * 4
    rows = []
    for r in range(h - 1, -1, -1):
        line = idx[r]
        if bpp == 8:
            raw = bytes(line.astype(np.uint8))
        else:
            raw = bytes(((line[0::2] << 4) | line[1::2]).astype(np.uint8))
        rows.append(raw + b"\x00" * (stride - len(raw)))
    return header + pal + b"".join(rows) + and_mask(mask)


def dib_bgra(img):
    a = np.asarray(img)
    h, w = a.shape[:2]
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, 0, 0, 0, 0, 0)
    bgra = a[::-1][..., [2, 1, 0, 3]].tobytes()
    return header + bgra + and_mask(a[..., 3] == 0)


def png_bytes(img):
    buf = io.BytesIO()
    img.save(buf, "PNG", optimize=True)
    return buf.getvalue()


def write_ico(path, entries):
    """entries: list of (width, height, colour_count, bpp, data)."""
    out = bytearray(struct.pack("<HHH", 0, 1, len(entries)))
    offset = 6 + 16 * len(entries)
    for w, h, ncol, bpp, data in entries:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, ncol, 0, 1, bpp, len(data), offset)
        offset += len(data)
    for *_, data in entries:
        out += data
    with open(path, "wb") as f:
        f.write(out)


def palettised_entry(img, bpp, matte, dither):
    pal, idx, mask = palettise(img, 1 << bpp, dither, matte)
    s = img.size[0]
    return (s, s, 16 if bpp == 4 else 0, bpp, dib_palettised(pal, idx, mask, bpp))


# ---------------------------------------------------------------------------
# Preview: the whole window as it will look, for checking by eye


def preview(out_dir, preview_dir):
    os.makedirs(preview_dir, exist_ok=True)
    face = Image.open(os.path.join(out_dir, "window.gif")).convert("RGBA")
    win = Image.new("RGBA", (249, 301), (0, 0, 0, 255))
    win.paste(face, (0, 0))
    logo = Image.open(os.path.join(out_dir, "logo.ico"))
    logo.size = (48, 48)
    win.alpha_composite(logo.convert("RGBA"), (20, 27))
    d = ImageDraw.Draw(win)
    fonts = "/usr/share/wine/fonts/"
    bold = lambda px: ImageFont.truetype(fonts + "tahomabd.ttf", px)
    title = bold(15)
    d.multiline_text((81, 25), "Parlavo Voice Chat\nServer Tool", font=title, fill=(0, 0, 0),
                     spacing=2)
    small = bold(11)
    d.text((81, 149), "Service Status", font=small, fill=(128, 128, 128))
    for (x0, y0, x1, y1) in ((26, 156, 76, 156), (167, 155, 220, 155), (27, 196, 221, 196)):
        d.line((x0, y0, x1, y1), fill=(192, 192, 192))
    status = bold(12)
    tw = d.textlength("Running", font=status)
    d.text((21 + (201 - tw) / 2, 167), "Running", font=status, fill=(0, 0, 192))
    for (lx, ly), text in zip(((14, 275), (92, 276), (174, 276)), ("Start", "Stop", "Restart")):
        tw = d.textlength(text, font=small)
        grey = text == "Start"
        d.text((lx + (54 - tw) / 2, ly), text, font=small,
               fill=(160, 160, 160) if grey else (0, 0, 0))
    # the rounded window region
    m = Image.new("L", win.size, 0)
    ImageDraw.Draw(m).rounded_rectangle((0, 0, 247, 299), radius=13, fill=255)
    shot = Image.new("RGBA", win.size, (200, 200, 200, 255))
    shot.paste(win, (0, 0), m)
    shot.resize((498, 602), Image.NEAREST).save(os.path.join(preview_dir, "mock.png"))
    face.resize((500, 600), Image.NEAREST).save(os.path.join(preview_dir, "window.png"))
    for name in ("app", "logo", "pointer"):
        ico = Image.open(os.path.join(out_dir, name + ".ico"))
        sizes = sorted(ico.info["sizes"])
        sheet = Image.new("RGBA", (sum(w * 2 + 8 for w, _ in sizes), 2 * sizes[-1][1]),
                          (236, 240, 246, 255))
        xo = 0
        for sz in sizes:
            ico.size = sz
            im = ico.convert("RGBA").resize((sz[0] * 2, sz[1] * 2), Image.NEAREST)
            sheet.alpha_composite(im, (xo, 0))
            xo += sz[0] * 2 + 8
        sheet.save(os.path.join(preview_dir, name + ".png"))


# ---------------------------------------------------------------------------


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = os.path.join(here, "..", "..", "assets")
    preview_dir = None
    args = list(argv[1:])
    if "--preview" in args:
        i = args.index("--preview")
        preview_dir = args[i + 1]
        del args[i : i + 2]
    if args:
        out_dir = args[0]
    os.makedirs(out_dir, exist_ok=True)

    face = window_picture().to_image().convert("RGB")
    q = face.quantize(colors=256, method=Image.Quantize.MEDIANCUT,
                      dither=Image.Dither.FLOYDSTEINBERG)
    pal = q.getpalette()[: 3 * 256]
    pal += [0] * (768 - len(pal))
    write_gif(os.path.join(out_dir, "window.gif"),
              [tuple(pal[i : i + 3]) for i in range(0, 768, 3)], np.asarray(q))
    # the LZW coder is ours: read the file back and insist on the same pixels
    back = Image.open(os.path.join(out_dir, "window.gif"))
    assert back.n_frames == 1 and np.array_equal(np.asarray(back), np.asarray(q))

    icons = {s: badge_icon(s).to_image() for s in (16, 24, 32, 48, 64, 128, 256)}
    matte = (200, 206, 214)
    entries = []
    for bpp in (4, 8):
        for s in (16, 32, 48):
            entries.append(palettised_entry(icons[s], bpp, matte, dither=bpp == 8 and s > 16))
    for s in (16, 24, 32, 48):
        entries.append((s, s, 0, 32, dib_bgra(icons[s])))
    # The large sizes as PNG, as Windows reads them since Vista: a 128 px DIB alone is 66 KB of
    # a program that has to stay small.
    for s in (64, 128, 256):
        entries.append((s, s, 0, 32, png_bytes(icons[s])))
    write_ico(os.path.join(out_dir, "app.ico"), entries)

    logo = logo_picture().to_image()
    write_ico(os.path.join(out_dir, "logo.ico"),
              [palettised_entry(logo, 8, (250, 251, 253), dither=True),
               (48, 48, 0, 32, dib_bgra(logo))])

    write_ico(os.path.join(out_dir, "pointer.ico"),
              [palettised_entry(pointer_picture(), 8, (255, 255, 255), dither=False)])

    if preview_dir:
        preview(out_dir, preview_dir)


if __name__ == "__main__":
    main(sys.argv)
