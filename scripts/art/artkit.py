"""Small drawing kit shared by the picture generators.

Everything is drawn supersampled (SS times the final size) and reduced at
the end, so edges are smooth without any hand-made anti-aliasing.  The
coordinates given to a Canvas are in final logical pixels; the `scale`
argument (1 or 2) produces the "@2x" twin from the same drawing code.
"""

import math
import os

from PIL import Image, ImageChops, ImageDraw, ImageFont

SS = 6  # supersampling factor

# The house palette: a dark-blue cinema room with brass and cream accents.
BG = (47, 70, 112)            # window background, must stay the average tone
NIGHT = (20, 30, 54)          # outlines, deep shadows
DUSK = (30, 45, 78)
STEEL = (98, 124, 168)        # inside of the boxes: carries black and white text
STRIP_TOP = (104, 134, 186)
STRIP_BOTTOM = (62, 90, 140)
HILITE = (178, 200, 238)
SHADE = (38, 56, 92)
GOLD = (242, 188, 62)
GOLD_LIGHT = (255, 232, 150)
GOLD_DARK = (150, 98, 18)
CREAM = (246, 239, 222)
INK = (28, 36, 52)            # outlines of the button pictures

FONT_DIRS = [
    "/usr/share/fonts/opentype/urw-base35",
    "/usr/share/fonts/truetype/dejavu",
]
FONTS = {
    # the word mark: a Palatino-like bold, DejaVu Serif as a stand-in
    "mark": ["P052-Bold.otf", "DejaVuSerif-Bold.ttf"],
    "serif": ["P052-Roman.otf", "DejaVuSerif.ttf"],
    "serif-italic": ["P052-Italic.otf", "DejaVuSerif-Italic.ttf"],
    "sans-bold": ["DejaVuSans-Bold.ttf"],
    "sans": ["DejaVuSans.ttf"],
    "condensed-bold": ["DejaVuSansCondensed-Bold.ttf", "DejaVuSans-Bold.ttf"],
}


def font_path(role):
    for name in FONTS[role]:
        for d in FONT_DIRS:
            p = os.path.join(d, name)
            if os.path.exists(p):
                return p
    raise SystemExit("font for '%s' not found: install fonts-urw-base35 and "
                     "fonts-dejavu-core" % role)


def mix(a, b, t):
    """Linear blend of two colours (t=0 gives a)."""
    if len(a) != len(b):
        a, b = with_alpha(a) if len(a) == 3 else a, with_alpha(b) if len(b) == 3 else b
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(len(a)))


def with_alpha(c, a=255):
    return (c[0], c[1], c[2], a)


def star_points(cx, cy, R, r=None, rot=-90.0):
    """Five-pointed star, first point up."""
    if r is None:
        r = R * 0.45
    pts = []
    for i in range(10):
        ang = math.radians(rot + i * 36)
        rad = R if i % 2 == 0 else r
        pts.append((cx + rad * math.cos(ang), cy + rad * math.sin(ang)))
    return pts


def rotated_rect(cx, cy, w, h, deg):
    a = math.radians(deg)
    ca, sa = math.cos(a), math.sin(a)
    pts = []
    for dx, dy in ((-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)):
        pts.append((cx + dx * ca - dy * sa, cy + dx * sa + dy * ca))
    return pts


class Canvas:
    """An RGBA picture drawn in logical pixels, supersampled."""

    def __init__(self, w, h, scale=1, bg=(0, 0, 0, 0)):
        self.w, self.h, self.scale = w, h, scale
        self.k = scale * SS
        self.size = (round(w * self.k), round(h * self.k))
        if len(bg) == 3:
            bg = with_alpha(bg)
        self.img = Image.new("RGBA", self.size, bg)
        self.clip = None  # an "L" mask that limits every later shape

    # -- coordinates ---------------------------------------------------
    def P(self, v):
        return v * self.k

    def pts(self, points):
        return [(x * self.k, y * self.k) for x, y in points]

    def box(self, x0, y0, x1, y1):
        return [x0 * self.k, y0 * self.k, x1 * self.k - 1, y1 * self.k - 1]

    # -- masks -----------------------------------------------------------
    def mask(self):
        m = Image.new("L", self.size, 0)
        return m, ImageDraw.Draw(m)

    def paint(self, mask, fill):
        """Lay `fill` (a colour, or an RGBA picture of canvas size) through mask."""
        if self.clip is not None:
            mask = ImageChops.multiply(mask, self.clip)
        if isinstance(fill, Image.Image):
            layer = fill.copy()
            a = ImageChops.multiply(layer.getchannel("A"), mask)
        else:
            if len(fill) == 3:
                fill = with_alpha(fill)
            layer = Image.new("RGBA", self.size, fill)
            a = mask if fill[3] == 255 else mask.point(lambda v: v * fill[3] // 255)
        layer.putalpha(a)
        self.img = Image.alpha_composite(self.img, layer)

    # -- gradients (pictures of canvas size) -----------------------------
    def vgradient(self, stops, y0=0, y1=None):
        """Vertical gradient; stops are (t, colour) with t in 0..1 over y0..y1."""
        if y1 is None:
            y1 = self.h
        H = self.size[1]
        col = Image.new("RGBA", (1, H))
        px = []
        for yy in range(H):
            t = (yy / self.k - y0) / max(1e-6, (y1 - y0))
            px.append(with_alpha(_stop_colour(stops, t)) if len(stops[0][1]) == 3
                      else _stop_colour(stops, t))
        col.putdata(px)
        return col.resize(self.size, Image.NEAREST)

    def hgradient(self, stops, x0=0, x1=None):
        if x1 is None:
            x1 = self.w
        W = self.size[0]
        row = Image.new("RGBA", (W, 1))
        px = []
        for xx in range(W):
            t = (xx / self.k - x0) / max(1e-6, (x1 - x0))
            c = _stop_colour(stops, t)
            px.append(with_alpha(c) if len(c) == 3 else c)
        row.putdata(px)
        return row.resize(self.size, Image.NEAREST)

    def rgradient(self, cx, cy, radius, stops):
        """Radial gradient around (cx, cy); t=1 at `radius`, last colour beyond."""
        # PIL's radial gradient is 256 wide with 255 at distance 128; place it
        # scaled so that distance `radius` reads 255, then colour it by table.
        side = max(2, round(2 * radius * self.k))
        disc = Image.radial_gradient("L").resize((side, side), Image.BILINEAR)
        dist = Image.new("L", self.size, 255)
        dist.paste(disc, (round(cx * self.k - side / 2), round(cy * self.k - side / 2)))
        table = [with_alpha(c) if len(c) == 3 else c
                 for c in (_stop_colour(stops, v / 255) for v in range(256))]
        bands = [dist.point([table[v][i] for v in range(256)]) for i in range(4)]
        return Image.merge("RGBA", bands)

    # -- shapes ----------------------------------------------------------
    def set_clip_rect(self, x0, y0, x1, y1, radius=0):
        m, d = self.mask()
        d.rounded_rectangle(self.box(x0, y0, x1, y1), radius=radius * self.k, fill=255)
        self.clip = m

    def ellipse(self, x0, y0, x1, y1, fill):
        m, d = self.mask()
        d.ellipse(self.box(x0, y0, x1, y1), fill=255)
        self.paint(m, fill)

    def circle(self, cx, cy, r, fill):
        self.ellipse(cx - r, cy - r, cx + r, cy + r, fill)

    def ring(self, cx, cy, r_out, r_in, fill):
        m, d = self.mask()
        d.ellipse(self.box(cx - r_out, cy - r_out, cx + r_out, cy + r_out), fill=255)
        d.ellipse(self.box(cx - r_in, cy - r_in, cx + r_in, cy + r_in), fill=0)
        self.paint(m, fill)

    def rect(self, x0, y0, x1, y1, fill, radius=0):
        m, d = self.mask()
        if radius > 0:
            d.rounded_rectangle(self.box(x0, y0, x1, y1), radius=radius * self.k, fill=255)
        else:
            d.rectangle(self.box(x0, y0, x1, y1), fill=255)
        self.paint(m, fill)

    def frame(self, x0, y0, x1, y1, width, fill, radius=0):
        """Outline of a (rounded) rectangle, `width` logical pixels inward."""
        m, d = self.mask()
        r = radius * self.k
        d.rounded_rectangle(self.box(x0, y0, x1, y1), radius=r, fill=255)
        w = width
        d.rounded_rectangle(self.box(x0 + w, y0 + w, x1 - w, y1 - w),
                            radius=max(0, r - w * self.k), fill=0)
        self.paint(m, fill)

    def polygon(self, points, fill):
        m, d = self.mask()
        d.polygon(self.pts(points), fill=255)
        self.paint(m, fill)

    def line(self, points, width, fill, round_caps=True):
        m, d = self.mask()
        p = self.pts(points)
        wd = max(1, round(width * self.k))
        d.line(p, fill=255, width=wd, joint="curve")
        if round_caps:
            for x, y in (p[0], p[-1]):
                d.ellipse([x - wd / 2, y - wd / 2, x + wd / 2, y + wd / 2], fill=255)
        self.paint(m, fill)

    def arc(self, cx, cy, r, start, end, width, fill):
        m, d = self.mask()
        d.arc(self.box(cx - r, cy - r, cx + r, cy + r), start, end, fill=255,
              width=max(1, round(width * self.k)))
        self.paint(m, fill)

    def star(self, cx, cy, R, fill, outline=None, outline_width=0.9, r=None):
        if outline is not None:
            # the outline is a slightly larger star beneath the body
            ow = outline_width
            self.polygon(star_points(cx, cy, R + ow * 1.2, None if r is None else r + ow * 0.6), outline)
            self.polygon(star_points(cx, cy, R - ow * 0.2, r), fill)
        else:
            self.polygon(star_points(cx, cy, R, r), fill)

    def text(self, xy, s, role, size, fill, anchor="mm", spacing=0.0, shadow=None):
        """Text in logical pixels; anchor as in PIL ('mm' centres)."""
        f = ImageFont.truetype(font_path(role), round(size * self.k))
        if shadow is not None:
            off, col = shadow
            self._text((xy[0] + off, xy[1] + off), s, f, col, anchor, spacing)
        self._text(xy, s, f, fill, anchor, spacing)

    def _text(self, xy, s, f, fill, anchor, spacing):
        m, d = self.mask()
        if spacing:
            # letter-spaced: lay the glyphs one by one around the anchor
            widths = [d.textlength(ch, font=f) for ch in s]
            total = sum(widths) + spacing * self.k * (len(s) - 1)
            x = xy[0] * self.k - total / 2
            for ch, wch in zip(s, widths):
                d.text((x, xy[1] * self.k), ch, font=f, fill=255, anchor="l" + anchor[1])
                x += wch + spacing * self.k
        else:
            d.text((xy[0] * self.k, xy[1] * self.k), s, font=f, fill=255, anchor=anchor)
        self.paint(m, fill)

    def text_width(self, s, role, size):
        f = ImageFont.truetype(font_path(role), round(size * self.k))
        return ImageDraw.Draw(Image.new("L", (1, 1))).textlength(s, font=f) / self.k

    def layer(self, other, x=0, y=0):
        """Lay another canvas (same scale) at logical position x, y."""
        self.img.alpha_composite(other.img, (round(x * self.k), round(y * self.k)))

    # -- output ------------------------------------------------------------
    def result(self):
        """The picture at its final size (logical size times scale)."""
        return self.img.resize((self.w * self.scale, self.h * self.scale), Image.LANCZOS)


def _stop_colour(stops, t):
    t = min(1.0, max(0.0, t))
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            u = 0.0 if t1 == t0 else (t - t0) / (t1 - t0)
            return mix(c0, c1, u)
    return stops[-1][1]


# -- saving ------------------------------------------------------------------

def save_png(img, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.save(path, "PNG", optimize=True)


def save_jpeg(img, path, quality=90):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.convert("RGB").save(path, "JPEG", quality=quality, optimize=True,
                            subsampling=0 if quality >= 90 else 2)


def save_gif(img, path, matte):
    """GIF with one transparent colour.

    GIF knows only on/off transparency, so the half-covered edge pixels are
    blended here with `matte`, the colour of the box the picture sits on.
    """
    os.makedirs(os.path.dirname(path), exist_ok=True)
    rgba = img.convert("RGBA")
    flat = Image.new("RGBA", rgba.size, with_alpha(matte))
    flat.alpha_composite(rgba)
    pal = flat.convert("RGB").quantize(colors=255, method=Image.MEDIANCUT, dither=Image.NONE)
    palette = pal.getpalette()[:255 * 3]
    palette += [0] * (255 * 3 - len(palette))
    palette += list(matte)
    pal.putpalette(palette)
    alpha = rgba.getchannel("A")
    px = pal.load()
    ap = alpha.load()
    for y in range(rgba.size[1]):
        for x in range(rgba.size[0]):
            if ap[x, y] < 96:
                px[x, y] = 255
    pal.info.pop("transparency", None)
    pal.save(path, "GIF", transparency=255, optimize=False)
