#!/usr/bin/python3
"""Lays the generated pictures out on one sheet, for a look by eye.

    /usr/bin/python3 scripts/art/contact_sheet.py [out.png] [@2x]

The top of the sheet mimics the main window with the pictures at the places
and stretched sizes the windows use (texts drawn roughly, no real widgets);
below come the buttons, stars and lights enlarged, and the icon.
"""

import os
import sys

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
W = os.path.join(ROOT, "resources", "window")
I = os.path.join(ROOT, "resources", "image")
BOLD = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 10)
REG = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 10)


def load(name, s=1):
    if s == 2:
        base, ext = os.path.splitext(name)
        name = base + "@2x" + ext
    return Image.open(os.path.join(W, name)).convert("RGBA")


def put(sheet, img, x, y, w=None, h=None, s=1):
    if w is not None:
        img = img.resize((w * s, h * s), Image.BICUBIC)
    sheet.alpha_composite(img, (x * s, y * s))


def centred(sheet, img, x, y, w, h, s=1):
    sheet.alpha_composite(img, (x * s + (w * s - img.width) // 2, y * s + (h * s - img.height) // 2))


def label(d, x, y, text, s=1, fill=(255, 255, 255), font=None):
    f = ImageFont.truetype(font.path, font.size * s) if font else ImageFont.truetype(BOLD.path, 10 * s)
    d.text((x * s, y * s), text, font=f, fill=fill)


def main_window(s=1):
    win = Image.new("RGBA", (534 * s, 454 * s), (0, 0, 0, 255))
    put(win, load("fond.png", s), 0, 0, s=1)
    strip, box, bar = load("bandeau.png", s), load("cadre.png", s), load("degrade.png", s)
    d = ImageDraw.Draw(win)
    for y in (16, 296):
        put(win, bar, 8, y, 177, 9, s)
        put(win, bar, 344, y, 177, 9, s)
    put(win, load("logo.png", s), 8, 24, s=s)
    d.rectangle([8 * s, 0, 185 * s - 1, 17 * s - 1], fill=(212, 208, 200))
    d.rectangle([344 * s, 0, 521 * s - 1, 17 * s - 1], fill=(212, 208, 200))
    label(d, 392, 2, "Votre Filmorel", s, (0, 0, 0))
    titles = ["la maison des brumes", "le phare du bout", "quai des lanternes",
              "un été à sainte-brise"]
    d.rectangle([344 * s, 24 * s, 521 * s - 1, 297 * s - 1], fill=(255, 255, 255))
    for i, t in enumerate(titles):
        if i == 1:
            d.rectangle([344 * s, (26 + i * 13) * s, 521 * s - 1, (39 + i * 13) * s], fill=(48, 140, 198))
        label(d, 346, 26 + i * 13, t, s, (255, 255, 255) if i == 1 else (0, 0, 0), REG)
    heads = [(24, "Qualitée globale", 219), (82, "Son / Image", 229), (138, "Disponibilité", 229),
             (194, "Catégorie", 242), (250, "Rangement", 237)]
    for y, t, lx in heads:
        put(win, strip, 192, y, 145, 15, s)
        label(d, lx, y - 1, t, s)
        put(win, box, 192, y + 15, 145, 33, s)
    centred(win, Image.open(os.path.join(I, "etoile3.gif")).convert("RGBA").resize((57 * s, 17 * s)), 240, 47, 57, 17, s)
    label(d, 224, 104, "DVD Rip", s)
    centred(win, Image.open(os.path.join(I, "horange.gif")).convert("RGBA").resize((17 * s, 17 * s)), 208, 160, 17, 17, s)
    label(d, 232, 160, "Mathilde", s)
    label(d, 224, 216, "Policier", s)
    label(d, 256, 272, "b3", s)
    put(win, strip, 8, 313, 329, 15, s)
    label(d, 104, 315, "Recherche d'un ffilm", s)
    put(win, box, 8, 328, 329, 65, s)
    d.rectangle([20 * s, 359 * s, 209 * s, 380 * s], fill=(255, 255, 255), outline=(120, 120, 120))
    label(d, 24, 363, "Titre Film", s, (0, 0, 0), REG)
    centred(win, load("btn_rechercher.png", s), 216, 340, 40, 41, s)
    label(d, 256, 354, "Rechercher", s)
    put(win, strip, 344, 313, 177, 15, s)
    label(d, 357, 315, "Sélection  du type de film", s)
    put(win, box, 344, 328, 177, 65, s)
    d.rectangle([352 * s, 352 * s, 513 * s, 373 * s], fill=(240, 240, 240), outline=(120, 120, 120))
    label(d, 356, 356, "Tout", s, (0, 0, 0), REG)
    for x, icon, text in ((8, "btn_ajouter_divx.png", "Ajouter Divx"), (192, "btn_excel.png", "Générer fichier Excel"),
                          (376, "btn_options.png", "Options")):
        d.rounded_rectangle([x * s, 400 * s, (x + 145) * s, 441 * s], radius=3 * s, fill=(228, 228, 226),
                            outline=(140, 140, 140))
        centred(win, load(icon, s), x + 4, 400, 32, 41, s)
        label(d, x + 40, 414, text, s, (0, 0, 0), REG)
    return win


def add_window_corner(s=1):
    """The quality box of the Add window: radio buttons and star rows on a box."""
    win = Image.new("RGBA", (345 * s, 160 * s), (0, 0, 0, 255))
    put(win, load("fond.png", s).crop((0, 0, 345 * s, 160 * s)), 0, 0)
    d = ImageDraw.Draw(win)
    put(win, load("bandeau.png", s), 8, 1, 329, 15, s)
    label(d, 139, 2, "Qualitée globale", s)
    put(win, load("cadre.png", s), 8, 15, 329, 65, s)
    for (x, y), n in (((48, 24), 1), ((48, 48), 2), ((216, 24), 3), ((216, 48), 4)):
        d.ellipse([x * s, y * s, (x + 13) * s, (y + 13) * s], fill=(255, 255, 255), outline=(60, 60, 60))
        centred(win, load("etoiles%d.png" % n, s), x + 22, y, 57, 17, s)
    put(win, load("bandeau.png", s), 8, 86, 329, 15, s)
    label(d, 160, 87, "Affiche", s)
    put(win, load("cadre.png", s), 8, 100, 329, 55, s)
    centred(win, Image.open(os.path.join(I, "hvert.gif")).convert("RGBA").resize((17 * s, 17 * s)), 16, 112, 17, 17, s)
    label(d, 34, 132, "Affiche non disponible", s, (0, 0, 0), BOLD)
    return win


def enlarged_row(names, zoom, bg, loader):
    imgs = [loader(n) for n in names]
    w = sum(i.width * zoom + 12 for i in imgs) + 12
    h = max(i.height for i in imgs) * zoom + 24
    row = Image.new("RGBA", (w, h), bg)
    x = 12
    for i in imgs:
        row.alpha_composite(i.resize((i.width * zoom, i.height * zoom), Image.NEAREST), (x, 12))
        x += i.width * zoom + 12
    return row


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "/tmp/filmorel-contact.png"
    s = 2 if "@2x" in sys.argv[2:] else 1
    parts = [main_window(s), add_window_corner(s)]
    buttons = sorted(f[:-4] for f in os.listdir(W) if f.startswith("btn_") and "@" not in f)
    parts.append(enlarged_row([b + ".png" for b in buttons], 2, (228, 228, 226, 255), lambda n: load(n, s)))
    parts.append(enlarged_row([b + ".png" for b in buttons], 1, (47, 70, 112, 255), lambda n: load(n, s)))
    gifs = ["etoile.gif", "etoile1.gif", "etoile2.gif", "etoile3.gif", "etoile4.gif", "hvert.gif", "horange.gif"]
    parts.append(enlarged_row(gifs, 4, (98, 124, 168, 255),
                              lambda n: Image.open(os.path.join(I, n)).convert("RGBA")))
    parts.append(enlarged_row(["etoiles.png", "etoiles1.png", "etoiles4.png"], 4, (98, 124, 168, 255),
                              lambda n: load(n)))
    icon_dir = os.path.join(ROOT, "resources", "icons")
    parts.append(enlarged_row(["filmorel.png", "filmorel-48.png"], 1, (200, 200, 200, 255),
                              lambda n: Image.open(os.path.join(icon_dir, n)).convert("RGBA")))
    width = max(p.width for p in parts) + 20
    height = sum(p.height + 10 for p in parts) + 10
    sheet = Image.new("RGBA", (width, height), (90, 90, 90, 255))
    y = 10
    for p in parts:
        sheet.alpha_composite(p, (10, y))
        y += p.height + 10
    sheet.convert("RGB").save(out)
    print(out)


if __name__ == "__main__":
    main()
