#!/usr/bin/python3
"""Draws every picture of the program.

    /usr/bin/python3 scripts/art/make_art.py [repo root]

Writes
  resources/image/    pictures laid beside the program, loaded by file name
  resources/window/   pictures compiled in (with "@2x" twins and window.qrc)
  resources/icons/    the application icon and its desktop entry
Needs python3-pil, fonts-dejavu-core and fonts-urw-base35.  The output does
not depend on the time or on random state, so a rerun gives the same files.
"""

import math
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from artkit import (BG, CREAM, DUSK, GOLD, GOLD_DARK, GOLD_LIGHT, HILITE, INK,  # noqa: E402
                    NIGHT, SHADE, STEEL, STRIP_BOTTOM, STRIP_TOP, Canvas, mix,
                    rotated_rect, save_gif, save_jpeg, save_png, star_points,
                    with_alpha)

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(__file__), "..", ".."))
IMAGE = os.path.join(ROOT, "resources", "image")
WINDOW = os.path.join(ROOT, "resources", "window")
ICONS = os.path.join(ROOT, "resources", "icons")

# The colour of the boxes that the star and light pictures are shown on;
# the GIFs blend their edges with it (see save_gif).
BOX_INSIDE = STEEL


# ---------------------------------------------------------------------------
# Backgrounds, strips, boxes, bars
# ---------------------------------------------------------------------------

def fond(scale):
    """Window background: the house blue, lit faintly from the top-left corner.

    Every window draws it from its top-left corner without stretching, so
    the light must look right in a 240x144 corner as well as in 542x454.
    """
    W, H = 560, 460
    S = scale
    img = Image.new("RGB", (W * S, H * S), BG)
    px = img.load()
    # projector beam: a soft cone from the top-left corner, slightly lighter
    beam_dir = math.radians(28)
    for yy in range(H * S):
        y = (yy + 0.5) / S
        for xx in range(W * S):
            x = (xx + 0.5) / S
            d = math.hypot(x + 40, y + 30)
            ang = math.atan2(y + 30, x + 40)
            cone = math.exp(-((ang - beam_dir) / 0.22) ** 2)
            fade = math.exp(-d / 520.0)
            glow = 9.0 * cone * fade
            # a gentle darkening towards the bottom and the right edge
            shade = -5.0 * (y / H) ** 2 - 3.0 * (x / W) ** 2 + 3.0
            # fine woven grain, regular so that it compresses well
            grain = 1.0 if ((xx // S) + 2 * (yy // S)) % 5 == 0 else 0.0
            grain -= 1.0 if (yy // S) % 2 else 0.0
            v = glow + shade + grain
            px[xx, yy] = (round(BG[0] + v * 0.75), round(BG[1] + v * 0.9), round(BG[2] + v * 1.1))
    return img


def bandeau(scale):
    """Header strip: a raised bar, sized to be stretched sideways (15 px high)."""
    W, H = 160, 15
    c = Canvas(W, H, scale)
    c.rect(0, 0, W, H, NIGHT, radius=2)
    c.rect(1, 1, W - 1, H - 1, c.vgradient([(0, HILITE), (0.12, HILITE), (0.14, STRIP_TOP),
                                            (0.55, mix(STRIP_TOP, STRIP_BOTTOM, 0.45)),
                                            (0.58, mix(STRIP_TOP, STRIP_BOTTOM, 0.62)),
                                            (0.86, STRIP_BOTTOM), (0.88, SHADE), (1, SHADE)],
                                           1, H - 1), radius=1.5)
    # a fine brass line under the top edge, the cinema-curtain touch
    c.rect(3, 2, W - 3, 2.6, with_alpha(GOLD_LIGHT, 110))
    return c.result()


def cadre(scale):
    """Panel box: a sunken well, lighter than the background.

    Its inside (STEEL) is mid-tone on purpose: the windows put white bold
    labels on some boxes and black labels on others.
    """
    W, H = 160, 48
    c = Canvas(W, H, scale)
    c.rect(0, 0, W, H, HILITE, radius=3)                    # outer light rim
    c.rect(0, 0, W - 1, H - 1, mix(NIGHT, SHADE, 0.3), radius=3)  # dark top-left rim
    c.rect(1, 1, W - 1, H - 1, c.vgradient([(0, mix(STEEL, SHADE, 0.55)), (1, mix(STEEL, HILITE, 0.45))]),
           radius=2.5)
    c.rect(2, 2.5, W - 2, H - 2, c.vgradient([(0, mix(STEEL, HILITE, 0.12)), (0.5, STEEL),
                                              (1, mix(STEEL, SHADE, 0.18))], 2, H - 2), radius=2)
    return c.result()


def degrade(scale):
    """Thin bar, black to white to black across its width."""
    W, H = 177, 9
    c = Canvas(W, H, scale)
    stops = []
    for i in range(21):
        t = i / 20
        v = math.sin(math.pi * t) ** 1.6
        stops.append((t, (round(255 * v),) * 3))
    c.rect(0, 0, W, H, c.hgradient(stops))
    # rounded like a rod: lighter above the middle, darker at the edges
    c.rect(0, 0, W, H, c.vgradient([(0, (0, 0, 0, 120)), (0.2, (0, 0, 0, 20)), (0.35, (255, 255, 255, 40)),
                                     (0.5, (0, 0, 0, 0)), (0.85, (0, 0, 0, 60)), (1, (0, 0, 0, 140))]))
    return c.result()


# ---------------------------------------------------------------------------
# Logo (the default poster)
# ---------------------------------------------------------------------------

def draw_reel(c, cx, cy, r, body=GOLD, dark=GOLD_DARK, light=GOLD_LIGHT, hole=None):
    """A film reel seen from the front: brass disc, five windows and a hub."""
    if hole is None:
        hole = DUSK
    c.circle(cx + r * 0.04, cy + r * 0.06, r, with_alpha(NIGHT, 140))            # drop shadow
    c.circle(cx, cy, r, dark)
    c.circle(cx, cy, r * 0.95, c.rgradient(cx - r * 0.35, cy - r * 0.4, r * 1.7,
                                           [(0, light), (0.45, body), (1, dark)]))
    c.ring(cx, cy, r * 0.86, r * 0.82, with_alpha(dark, 160))
    for i in range(5):
        a = math.radians(-90 + i * 72)
        hx, hy = cx + math.cos(a) * r * 0.5, cy + math.sin(a) * r * 0.5
        c.circle(hx, hy, r * 0.25, dark)
        c.circle(hx, hy, r * 0.225, hole)
    c.circle(cx, cy, r * 0.16, dark)
    c.circle(cx, cy, r * 0.13, c.rgradient(cx - r * 0.05, cy - r * 0.05, r * 0.2,
                                           [(0, light), (1, body)]))
    c.circle(cx, cy, r * 0.05, dark)


def draw_clapper(c, x, y, w, h):
    """Clapperboard: a slate with its striped hinged bar lifted a little."""
    bar = h * 0.26
    # slate
    c.rect(x, y + bar, x + w, y + h, NIGHT, radius=2)
    c.rect(x + 1.2, y + bar + 1.2, x + w - 1.2, y + h - 1.2, (38, 42, 52), radius=1.5)
    for i, yy in enumerate((0.45, 0.66, 0.86)):
        c.rect(x + 5, y + h * yy, x + w - 5, y + h * yy + 0.9, with_alpha(CREAM, 150))
    c.rect(x + w * 0.5, y + h * 0.45, x + w * 0.5 + 0.9, y + h * 0.86, with_alpha(CREAM, 150))
    # fixed striped band at the top of the slate
    _stripes(c, x, y + bar - bar * 0.1, w, bar * 0.8, 0)
    # hinged bar, lifted at its right end
    _stripes(c, x - 1, y - bar * 0.15, w + 2, bar * 0.8, -9)


def _stripes(c, x, y, w, h, deg):
    cx, cy = x + w / 2, y + h / 2
    c.polygon(rotated_rect(cx, cy, w, h, deg), NIGHT)
    c.polygon(rotated_rect(cx, cy, w - 1.6, h - 1.6, deg), CREAM)
    n = 6
    a = math.radians(deg)
    ca, sa = math.cos(a), math.sin(a)
    for i in range(n):
        # slanted dark stripes along the bar
        u0 = -w / 2 + (i + 0.15) * w / n
        pts = []
        for du, dv in ((0, -h / 2 + 0.8), (w / n * 0.5, -h / 2 + 0.8),
                       (w / n * 0.5 - h * 0.6, h / 2 - 0.8), (-h * 0.6, h / 2 - 0.8)):
            uu = max(-w / 2 + 0.8, min(w / 2 - 0.8, u0 + du))
            pts.append((cx + uu * ca - dv * sa, cy + uu * sa + dv * ca))
        c.polygon(pts, (36, 40, 50))


def draw_filmstrip_edge(c, x, y0, y1, w):
    """Vertical strip of film with its sprocket holes."""
    c.rect(x, y0, x + w, y1, (14, 18, 28))
    step = 12.0
    yy = y0 + 4
    while yy + 6 < y1:
        c.rect(x + w * 0.28, yy, x + w * 0.72, yy + 6, with_alpha(CREAM, 210), radius=1.2)
        yy += step


def logo(scale):
    W, H = 177, 273
    c = Canvas(W, H, scale)
    c.rect(0, 0, W, H, c.vgradient([(0, (14, 22, 42)), (0.45, BG), (1, (16, 25, 46))]))
    # beam of the projector, from the top, fanning out
    c.polygon([(78, -4), (99, -4), (W + 30, H * 0.72), (-30, H * 0.72)],
              c.vgradient([(0, (255, 240, 200, 60)), (0.7, (255, 240, 200, 0))], 0, H * 0.72))
    draw_filmstrip_edge(c, 0, 0, H, 14)
    draw_filmstrip_edge(c, W - 14, 0, H, 14)
    c.rect(14, 0, 15, H, with_alpha(GOLD_DARK, 200))
    c.rect(W - 15, 0, W - 14, H, with_alpha(GOLD_DARK, 200))

    draw_reel(c, 88.5, 82, 48)
    draw_clapper(c, 52, 118, 74, 46)

    # word mark
    c.text((88.5, 196), "Filmorel", "mark", 31, GOLD, shadow=(1.2, with_alpha(NIGHT, 220)))
    c.rect(34, 214, 143, 215, with_alpha(GOLD, 180))
    c.text((88.5, 226), "MA VIDÉOTHÈQUE", "sans-bold", 8.2, CREAM, spacing=1.3)
    for i in range(4):
        c.star(61 + i * 18, 250, 6, GOLD, outline=GOLD_DARK, outline_width=0.6)
    return c.result()


# ---------------------------------------------------------------------------
# Stars and loan lights
# ---------------------------------------------------------------------------

STAR_X = [7.5, 21.5, 35.5, 49.5]


def stars(scale, lit, style="rating"):
    """A row of four stars, 57x17, the first `lit` of them lit."""
    c = Canvas(57, 17, scale)
    for i, x in enumerate(STAR_X):
        if style == "idle":
            fill = c.vgradient([(0, (255, 255, 255)), (1, (190, 204, 228))], 1, 16)
            c.star(x, 9.1, 7.1, fill, outline=(54, 70, 102), outline_width=0.8)
        elif i < lit:
            fill = c.vgradient([(0, GOLD_LIGHT), (0.55, GOLD), (1, (222, 140, 24))], 1.5, 16)
            c.star(x, 9.1, 7.1, fill, outline=(96, 58, 8), outline_width=0.8)
        else:
            c.star(x, 9.1, 7.1, (46, 64, 102), outline=(150, 172, 210), outline_width=0.7)
    return c.result()


def light(scale, colour, dark, glow):
    """A round signal light, 17x17: green for a film at home, orange for lent."""
    c = Canvas(17, 17, scale)
    c.circle(8.5, 8.5, 7.9, NIGHT)
    c.circle(8.5, 8.5, 7.0, c.rgradient(7.2, 6.6, 8.4, [(0, glow), (0.35, colour), (1, dark)]))
    c.ellipse(4.6, 2.9, 11.4, 7.4, c.vgradient([(0, (255, 255, 255, 200)), (1, (255, 255, 255, 0))], 2.9, 7.6))
    return c.result()


GREEN = ((64, 200, 84), (16, 96, 36), (200, 255, 190))
ORANGE = ((252, 150, 32), (170, 70, 0), (255, 230, 160))


# ---------------------------------------------------------------------------
# Button pictures, 32x32
# ---------------------------------------------------------------------------

def badge_plus(c, cx, cy, r):
    c.circle(cx, cy, r, INK)
    c.circle(cx, cy, r - 1.1, c.rgradient(cx - r * 0.3, cy - r * 0.4, r * 1.6,
                                          [(0, (150, 235, 140)), (0.5, (60, 180, 70)), (1, (24, 110, 40))]))
    t = r * 0.26
    c.rect(cx - r * 0.58, cy - t, cx + r * 0.58, cy + t, (255, 255, 255))
    c.rect(cx - t, cy - r * 0.58, cx + t, cy + r * 0.58, (255, 255, 255))


def btn_ajouter_divx(c):
    # a disc, with a green plus
    cx, cy, r = 14.5, 14.5, 12.5
    c.circle(cx, cy, r, INK)
    c.circle(cx, cy, r - 1, c.rgradient(cx - 5, cy - 6, 22, [(0, (250, 252, 255)), (0.45, (186, 200, 224)),
                                                                   (0.7, (214, 196, 232)), (1, (150, 170, 205))]))
    c.arc(cx, cy, 8.5, 200, 250, 1.6, with_alpha((255, 255, 255), 220))
    c.arc(cx, cy, 8.5, 20, 70, 1.4, with_alpha((120, 140, 200), 160))
    c.circle(cx, cy, 4.4, (132, 150, 184))
    c.circle(cx, cy, 3.6, (222, 230, 244))
    c.circle(cx, cy, 1.9, INK)
    badge_plus(c, 24, 24, 7.2)


def btn_excel(c):
    # a spreadsheet sheet with an arrow leaving it
    c.polygon([(4, 2), (19, 2), (25, 8), (25, 30), (4, 30)], INK)
    c.polygon([(5, 3), (18.5, 3), (24, 8.5), (24, 29), (5, 29)], (252, 252, 248))
    c.polygon([(18.5, 3), (18.5, 8.5), (24, 8.5)], (200, 206, 214))
    c.rect(7, 10, 22, 13, (46, 150, 80))
    for y in (13, 16.5, 20, 23.5, 27):
        c.rect(7, y, 22, y + 0.7, (140, 160, 150))
    for x in (7, 12, 17, 21.3):
        c.rect(x, 10, x + 0.7, 27.7, (140, 160, 150))
    # arrow
    c.polygon([(16, 18), (24, 18), (24, 14), (31, 21), (24, 28), (24, 24), (16, 24)], INK)
    c.polygon([(17.2, 19.2), (25.2, 19.2), (25.2, 16.9), (29.4, 21), (25.2, 25.1), (25.2, 22.8), (17.2, 22.8)],
              c.vgradient([(0, (120, 190, 255)), (1, (30, 100, 200))], 15, 27))


def btn_options(c):
    # a gear
    cx, cy = 16, 16
    teeth = 8
    pts = []
    for i in range(teeth * 4):
        a = math.radians(i * 360 / (teeth * 4) - 90 + 360 / (teeth * 8))
        rr = 14 if (i % 4) in (0, 1) else 10.6
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    c.polygon(pts, INK)
    inner = [(cx + (x - cx) * 0.89, cy + (y - cy) * 0.89) for x, y in pts]
    c.polygon(inner, c.rgradient(cx - 5, cy - 6, 20, [(0, (226, 234, 246)), (0.5, (150, 168, 196)),
                                                         (1, (88, 108, 144))]))
    c.circle(cx, cy, 5.6, INK)
    c.circle(cx, cy, 4.6, BG)
    c.circle(cx, cy, 4.6, c.rgradient(cx + 1, cy + 1.5, 5, [(0, (88, 116, 164)), (1, (34, 50, 84))]))


def btn_rechercher(c):
    # a magnifying glass
    c.line([(20, 20), (28.5, 28.5)], 6.2, INK)
    c.line([(20.5, 20.5), (28, 28)], 4, c.vgradient([(0, (150, 96, 40)), (1, (92, 54, 20))], 20, 29))
    c.circle(13, 13, 11, INK)
    c.circle(13, 13, 10, c.rgradient(9, 8, 16, [(0, GOLD_LIGHT), (0.6, GOLD), (1, GOLD_DARK)]))
    c.circle(13, 13, 7.6, INK)
    c.circle(13, 13, 7.0, c.rgradient(10.5, 10, 10, [(0, (235, 248, 255)), (1, (130, 180, 230))]))
    c.arc(13, 13, 4.8, 190, 260, 1.5, with_alpha((255, 255, 255), 230))


def btn_ajouter(c):
    # a clapperboard with a green plus
    draw_clapper(c, 2.5, 6, 23, 19)
    badge_plus(c, 24, 24, 7.2)


def btn_fermer(c):
    # an open door and an arrow going out
    c.rect(4, 2, 20, 30, INK)
    c.rect(5, 3, 19, 29, (236, 230, 214))
    c.polygon([(5, 3), (14, 6), (14, 31.5), (5, 29)], INK)
    c.polygon([(6, 4.3), (13, 6.7), (13, 30), (6, 27.8)],
              c.vgradient([(0, (120, 150, 205)), (1, (52, 78, 128))], 4, 30))
    c.circle(11.5, 18, 0.9, GOLD)
    c.polygon([(16, 14), (23, 14), (23, 9.5), (30.5, 17), (23, 24.5), (23, 20), (16, 20)], INK)
    c.polygon([(17.2, 15.2), (24.2, 15.2), (24.2, 12.4), (28.8, 17), (24.2, 21.6), (24.2, 18.8), (17.2, 18.8)],
              c.vgradient([(0, (255, 196, 90)), (1, (220, 110, 20))], 12, 22))


def btn_affiche(c):
    # a framed picture: hills under a sun
    c.rect(2, 5, 30, 27, INK, radius=1.5)
    c.rect(3, 6, 29, 26, c.vgradient([(0, GOLD_LIGHT), (1, GOLD_DARK)], 6, 26), radius=1)
    c.rect(5, 8, 27, 24, INK)
    c.rect(5.8, 8.8, 26.2, 23.2, c.vgradient([(0, (110, 160, 230)), (1, (200, 225, 250))], 8.8, 23.2))
    c.circle(21, 13, 2.6, (255, 214, 80))
    c.polygon([(5.8, 23.2), (5.8, 18), (11, 13), (17, 19.5), (20, 17), (26.2, 22), (26.2, 23.2)],
              (52, 128, 70))
    c.polygon([(5.8, 23.2), (13, 19), (19, 23.2)], (34, 96, 52))


def btn_modifier(c):
    # a sheet and a pencil writing on it
    c.rect(4, 3, 22, 29, INK, radius=1)
    c.rect(5, 4, 21, 28, (252, 252, 248))
    for y in (8, 11.5, 15, 18.5):
        c.rect(7.5, y, 18.5, y + 0.9, (150, 164, 190))
    ang = -45
    c.polygon(rotated_rect(21.5, 18.5, 21, 6.6, ang), INK)
    c.polygon(rotated_rect(22.2, 17.8, 12.5, 5, ang), c.vgradient([(0, (255, 220, 90)), (1, (220, 150, 20))], 10, 25))
    c.polygon(rotated_rect(28.3, 11.7, 3.4, 5, ang), (236, 128, 136))
    c.polygon(rotated_rect(26.5, 13.5, 1.2, 5, ang), (180, 186, 196))
    # sharpened tip
    c.polygon([(11.9, 23.8), (14.8, 26.8), (10.2, 28.4)], (236, 206, 160))
    c.polygon([(10.9, 26.3), (12.1, 27.5), (10.2, 28.4)], INK)


def btn_annuler(c):
    # a curved arrow turning back
    c.arc(17, 17.5, 9.5, 200, 90, 6.2, INK)
    c.arc(17, 17.5, 9.5, 200, 90, 4.0, (232, 128, 30))
    c.polygon([(1.5, 13.5), (13.5, 7.5), (12.5, 20)], INK)
    c.polygon([(3.6, 13.6), (12.3, 9.4), (11.6, 18.2)], (232, 128, 30))
    c.arc(17, 17.5, 10, 210, 300, 1.1, with_alpha((255, 230, 180), 220))


def btn_ok(c):
    # a green tick
    pts = [(3, 17), (8, 12), (13, 17), (25, 4), (30, 9), (13, 27)]
    c.polygon(pts, INK)
    inner = [(5, 17), (8, 14.2), (13, 19.2), (25, 6.2), (27.8, 9), (13, 24.8)]
    c.polygon(inner, c.vgradient([(0, (150, 235, 120)), (1, (30, 140, 50))], 5, 25))


def btn_abandon(c):
    # a red disc with a white cross
    c.circle(16, 16, 14, INK)
    c.circle(16, 16, 13, c.rgradient(12, 10, 20, [(0, (255, 150, 140)), (0.5, (220, 50, 50)), (1, (140, 16, 20))]))
    c.line([(10.5, 10.5), (21.5, 21.5)], 3.6, (255, 255, 255))
    c.line([(21.5, 10.5), (10.5, 21.5)], 3.6, (255, 255, 255))


def btn_aide(c):
    # a blue disc with a question mark
    c.circle(16, 16, 14, INK)
    c.circle(16, 16, 13, c.rgradient(12, 10, 20, [(0, (170, 206, 255)), (0.5, (60, 110, 200)), (1, (24, 50, 110))]))
    c.text((16, 16.8), "?", "sans-bold", 20, (255, 255, 255))


BUTTONS = {
    "btn_ajouter_divx": btn_ajouter_divx,
    "btn_excel": btn_excel,
    "btn_options": btn_options,
    "btn_rechercher": btn_rechercher,
    "btn_ajouter": btn_ajouter,
    "btn_fermer": btn_fermer,
    "btn_affiche": btn_affiche,
    "btn_modifier": btn_modifier,
    "btn_annuler": btn_annuler,
    "btn_ok": btn_ok,
    "btn_abandon": btn_abandon,
    "btn_aide": btn_aide,
}


def button(scale, draw):
    c = Canvas(32, 32, scale)
    draw(c)
    return c.result()


# ---------------------------------------------------------------------------
# Application icon (SVG and PNG from the same figure)
# ---------------------------------------------------------------------------

def icon_figure():
    """The icon as a list of simple shapes on a 256 grid.

    Only shapes that both the SVG writer and the PNG painter understand:
    rounded rectangles, circles and polygons, filled with a colour or a
    vertical gradient.
    """
    f = []
    f.append(("rect", (8, 8, 248, 248, 44), ("vgrad", [(0, (62, 92, 146)), (1, (22, 34, 62))])))
    f.append(("rect", (14, 14, 242, 242, 39), ("vgrad", [(0, (54, 80, 128)), (1, BG)])))
    # film strip crossing the lower right, behind the reel, cut by the tile
    f.append(("clip", (14, 14, 242, 242, 39), None))
    strip = rotated_rect(150, 178, 260, 62, -24)
    f.append(("poly", strip, ("solid", (14, 18, 28))))
    for i in range(-5, 6):
        for side in (-1, 1):
            cx = 150 + i * 24 * math.cos(math.radians(-24)) - side * 22 * math.sin(math.radians(-24))
            cy = 178 + i * 24 * math.sin(math.radians(-24)) + side * 22 * math.cos(math.radians(-24))
            f.append(("poly", rotated_rect(cx, cy, 11, 9, -24), ("solid", CREAM)))
    # frames of the strip: pale panes
    for i in (-3, -1, 1, 3):
        cx = 150 + i * 24 * math.cos(math.radians(-24))
        cy = 178 + i * 24 * math.sin(math.radians(-24))
        f.append(("poly", rotated_rect(cx, cy, 40, 28, -24), ("vgrad", [(0, (130, 170, 230)), (1, (60, 96, 160))])))
    f.append(("unclip", None, None))
    # reel
    cx, cy, r = 100, 104, 76
    f.append(("circle", (cx + 4, cy + 6, r), ("solid", (10, 16, 30, 120))))
    f.append(("circle", (cx, cy, r), ("solid", GOLD_DARK)))
    f.append(("circle", (cx, cy, r - 5), ("vgrad", [(0, GOLD_LIGHT), (0.5, GOLD), (1, (200, 130, 28))])))
    for i in range(5):
        a = math.radians(-90 + i * 72)
        hx, hy = cx + math.cos(a) * r * 0.52, cy + math.sin(a) * r * 0.52
        f.append(("circle", (hx, hy, r * 0.245), ("solid", GOLD_DARK)))
        f.append(("circle", (hx, hy, r * 0.215), ("solid", DUSK)))
    f.append(("circle", (cx, cy, r * 0.15), ("solid", GOLD_DARK)))
    f.append(("circle", (cx, cy, r * 0.11), ("solid", GOLD_LIGHT)))
    # a star, the rating
    f.append(("poly", star_points(204, 60, 34), ("solid", (110, 66, 8))))
    f.append(("poly", star_points(204, 61, 29), ("vgrad", [(0, GOLD_LIGHT), (1, GOLD)])))
    return f


def _hex(c):
    return "#%02x%02x%02x" % c[:3]


def icon_svg(figure):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
           '  <title>Filmorel</title>']
    defs = []
    body = []
    for n, (kind, geo, fill) in enumerate(figure):
        if kind == "clip":
            x0, y0, x1, y1, r = geo
            defs.append('    <clipPath id="tile"><rect x="%g" y="%g" width="%g" height="%g" rx="%g"/></clipPath>'
                        % (x0, y0, x1 - x0, y1 - y0, r))
            body.append('  <g clip-path="url(#tile)">')
            continue
        if kind == "unclip":
            body.append("  </g>")
            continue
        if fill[0] == "vgrad":
            gid = "g%d" % n
            if kind == "rect":
                y0, y1 = geo[1], geo[3]
            elif kind == "circle":
                y0, y1 = geo[1] - geo[2], geo[1] + geo[2]
            else:
                y0, y1 = min(p[1] for p in geo), max(p[1] for p in geo)
            stops = "".join('<stop offset="%g" stop-color="%s"/>' % (t, _hex(col)) for t, col in fill[1])
            defs.append('    <linearGradient id="%s" gradientUnits="userSpaceOnUse" x1="0" y1="%.2f" x2="0" y2="%.2f">%s</linearGradient>'
                        % (gid, y0, y1, stops))
            paint = 'fill="url(#%s)"' % gid
        else:
            col = fill[1]
            paint = 'fill="%s"' % _hex(col)
            if len(col) == 4:
                paint += ' fill-opacity="%.3f"' % (col[3] / 255)
        if kind == "rect":
            x0, y0, x1, y1, r = geo
            body.append('  <rect x="%g" y="%g" width="%g" height="%g" rx="%g" %s/>' % (x0, y0, x1 - x0, y1 - y0, r, paint))
        elif kind == "circle":
            body.append('  <circle cx="%.2f" cy="%.2f" r="%.2f" %s/>' % (geo[0], geo[1], geo[2], paint))
        else:
            body.append('  <polygon points="%s" %s/>' % (" ".join("%.2f,%.2f" % p for p in geo), paint))
    out.append("  <defs>")
    out += defs
    out.append("  </defs>")
    out += body
    out.append("</svg>")
    return "\n".join(out) + "\n"


def icon_png(figure, size):
    s = size / 256.0
    c = Canvas(256, 256, 1)
    # draw on a canvas whose logical unit is one icon unit, then reduce
    for kind, geo, fill in figure:
        if kind == "clip":
            c.set_clip_rect(*geo[:4], radius=geo[4])
            continue
        if kind == "unclip":
            c.clip = None
            continue
        if fill[0] == "vgrad":
            if kind == "rect":
                y0, y1 = geo[1], geo[3]
            elif kind == "circle":
                y0, y1 = geo[1] - geo[2], geo[1] + geo[2]
            else:
                y0, y1 = min(p[1] for p in geo), max(p[1] for p in geo)
            paint = c.vgradient(fill[1], y0, y1)
        else:
            paint = fill[1]
        if kind == "rect":
            c.rect(geo[0], geo[1], geo[2], geo[3], paint, radius=geo[4])
        elif kind == "circle":
            c.circle(geo[0], geo[1], geo[2], paint)
        else:
            c.polygon(geo, paint)
    return c.img.resize((round(256 * s), round(256 * s)), Image.LANCZOS)


DESKTOP = """[Desktop Entry]
Type=Application
Name=Filmorel
GenericName=Catalogue de films
Comment=Gérer le catalogue de votre collection de films DivX
Exec=filmorel-launcher
Icon=filmorel
Terminal=false
Categories=AudioVideo;Video;Database;
Keywords=film;films;DivX;catalogue;vidéothèque;prêt;
"""


# ---------------------------------------------------------------------------

def window_pictures():
    """name -> function(scale) for every picture compiled into the program."""
    pics = {
        "fond": fond,
        "bandeau": bandeau,
        "cadre": cadre,
        "degrade": degrade,
        "logo": logo,
        "etoiles": lambda s: stars(s, 4, "idle"),
    }
    for n in range(1, 5):
        pics["etoiles%d" % n] = (lambda n: lambda s: stars(s, n))(n)
    for name, draw in BUTTONS.items():
        pics[name] = (lambda d: lambda s: button(s, d))(draw)
    return pics


def write_qrc(names):
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/window">']
    for n in sorted(names):
        lines.append("    <file>%s</file>" % n)
    lines += ["</qresource>", "</RCC>"]
    with open(os.path.join(WINDOW, "window.qrc"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    only = set(sys.argv[2:])
    files = []
    for name, draw in window_pictures().items():
        if only and name not in only:
            continue
        for scale, suffix in ((1, ""), (2, "@2x")):
            fn = "%s%s.png" % (name, suffix)
            img = draw(scale)
            if img.mode == "RGBA" and img.getextrema()[3][0] == 255:
                img = img.convert("RGB")   # opaque pictures need no alpha
            save_png(img, os.path.join(WINDOW, fn))
            files.append(fn)
    if not only:
        write_qrc(files)

    if not only or "image" in only:
        save_jpeg(logo(1), os.path.join(IMAGE, "logo.jpg"), quality=92)
        save_gif(stars(1, 0), os.path.join(IMAGE, "etoile.gif"), BOX_INSIDE)
        for n in range(1, 5):
            save_gif(stars(1, n), os.path.join(IMAGE, "etoile%d.gif" % n), BOX_INSIDE)
        save_gif(light(1, *GREEN), os.path.join(IMAGE, "hvert.gif"), BOX_INSIDE)
        save_gif(light(1, *ORANGE), os.path.join(IMAGE, "horange.gif"), BOX_INSIDE)

    if not only or "icons" in only:
        fig = icon_figure()
        os.makedirs(ICONS, exist_ok=True)
        with open(os.path.join(ICONS, "filmorel.svg"), "w", encoding="utf-8") as f:
            f.write(icon_svg(fig))
        save_png(icon_png(fig, 256), os.path.join(ICONS, "filmorel.png"))
        save_png(icon_png(fig, 48), os.path.join(ICONS, "filmorel-48.png"))
        with open(os.path.join(ICONS, "filmorel.desktop"), "w", encoding="utf-8") as f:
            f.write(DESKTOP)


if __name__ == "__main__":
    main()
