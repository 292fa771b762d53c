#!/usr/bin/python3
"""Builds the demo catalogue: demo/film.dbf, demo/film.dbt and demo/affiches/.

    /usr/bin/python3 scripts/art/make_demo.py [repo root]

Twenty invented films (no real titles, people or posters), with posters
drawn here.  The table is dBASE III with a memo file, Windows-1252 text;
the poster paths are relative ("affiches/<name>.jpg") because the program
runs with the catalogue directory as its working directory.  Rerunning
replaces the files with identical ones (the table's date is fixed).

Needs python3-dbf, python3-pil, fonts-dejavu-core and fonts-urw-base35.
The directories image/ and aide/ of the demo are not kept here: the
launcher copies them from resources/ beside the table.
"""

import math
import os
import random
import sys

import dbf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from artkit import CREAM, GOLD, NIGHT, Canvas, mix, save_jpeg, star_points, with_alpha  # noqa: E402

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(__file__), "..", ".."))
DEMO = os.path.join(ROOT, "demo")
POSTERS = os.path.join(DEMO, "affiches")

STRUCTURE = ("Film C(100); Affiche C(254); Descrip M; Type C(30); Ranger C(50); "
             "ImgSon C(30); Qualiter C(10); Dispo C(100)")
TABLE_DATE = (2025, 1, 6)   # written into the header so that reruns give equal files

NO_DESCRIPTION = "Description non disponible pour le moment !"

# (file name, title, category, source, stars, location, lent to, motif, description lines)
FILMS = [
    ("maison_des_brumes", "la maison des brumes", "Fantastique", "DVD Rip", "4", "a1", "",
     "house", ["Une vieille maison normande disparaît chaque matin dans la brume",
               "et n'en revient jamais tout à fait la même.",
               "Lucie, restauratrice de tableaux, y découvre une pièce",
               "qui n'existait pas la veille."]),
    ("phare_des_vagues", "le phare du bout des vagues", "Dramatique", "DVD Rip", "3", "a2", "Mathilde",
     "lighthouse", ["Le dernier gardien d'un phare breton refuse l'automatisation.",
                    "Un hiver de tempêtes, une lettre jamais envoyée",
                    "et une amitié inattendue avec le technicien venu le remplacer."]),
    ("lanternes_saint_aubrac", "les lanternes de saint-aubrac", "Policier", "DVD Rip / Son Screemer", "3", "a3", "",
     "village", ["Pendant la fête des lanternes, le notaire du village est retrouvé",
                 "au fond du lavoir.",
                 "Le commissaire Vernet, en vacances forcées, mène une enquête",
                 "où chacun a quelque chose à cacher."]),
    ("ete_sainte_brise", "un été à sainte-brise", "Comédie", "DVD Rip", "4", "a4", "",
     "beach", ["Trois cousins que tout oppose héritent ensemble d'un camping",
               "au bord de l'Atlantique.",
               "Ils ont un été pour le remettre sur pied... ou se fâcher pour de bon."]),
    ("cavalier_combe_rousse", "le cavalier de la combe rousse", "Western", "Screemer", "2", "b1", "",
     "desert", ["Un cavalier silencieux arrive dans une ville minière ruinée.",
                "Il cherche l'homme qui a vendu son frère aux chasseurs de primes.",
                "Poussière, canyons rouges et duel au coucher du soleil."]),
    ("poings_de_velours", "les poings de velours", "Action", "DVD Rip", "2", "b2", "Julien",
     "stripes", ["Ancienne championne de boxe devenue chauffeuse de taxi,",
                 "Nadia se retrouve mêlée à un trafic de montres volées.",
                 "Courses-poursuites sur les quais et combat final dans une blanchisserie."]),
    ("derniere_tournee", "la dernière tournée du facteur", "Comédie", "DVD Rip", "3", "b3", "",
     "road", ["Pour sa dernière semaine avant la retraite, Marcel décide de livrer",
              "en main propre toutes les lettres oubliées au fond du centre de tri.",
              "Une tournée de cinq jours à vélo à travers le Jura."]),
    ("moulin_gris", "mystère au moulin gris", "Policier", "Screemer", "1", "?", "",
     "mill", [NO_DESCRIPTION]),
    ("abysses_de_verre", "les abysses de verre", "Science Fiction", "DVD Rip", "4", "b4", "Sophie",
     "planet", ["En 2187, une station sous-marine découvre une cité de verre",
                "intacte à quatre mille mètres de fond.",
                "Ses habitants semblent attendre quelqu'un depuis très longtemps."]),
    ("concert_des_cigales", "le concert des cigales", "Concert", "DVD Rip / Son Screemer", "3", "c1", "",
     "waves", ["Un orchestre de chambre joue en plein air dans une garrigue provençale,",
               "du crépuscule jusqu'à l'aube.",
               "Quatorze pièces, des cigales et un orage pour finir."]),
    ("petit_renard_lune", "petit renard et la lune", "Dessin animé", "DVD Rip", "4", "c2", "",
     "fox", ["Un petit renard veut décrocher la lune pour l'offrir à sa grand-mère.",
             "Il part avec une échelle, un hibou bavard et beaucoup trop de confiance.",
             "Pour les enfants à partir de quatre ans."]),
    ("peuple_roselieres", "le peuple des roselières", "Documentaire", "DVD Rip", "3", "c3", "",
     "reeds", ["Une année dans les marais, au rythme des hérons, des castors",
               "et des passeurs en barque.",
               "Images tournées à l'aube, commentaire tout en douceur."]),
    ("veuve_capitaine_hallec", "la veuve du capitaine hallec", "Dramatique", "DVD Rip", "2", "c4", "",
     "sea", ["Saint-Malo, 1921. Agathe Hallec reprend l'armement de son mari disparu en mer",
             "et affronte les armateurs de la ville, qui ne lui veulent aucun bien."]),
    ("horloge_sept_demons", "l'horloge aux sept démons", "Fantastique", "Screemer", "1", "d1", "Karim",
     "clock", ["Chaque heure que sonne la vieille horloge du musée libère un démon",
               "de la légende locale.",
               "Un gardien de nuit et une étudiante ont jusqu'à l'aube pour l'arrêter."]),
    ("tranchee_aubepines", "la tranchée des aubépines", "Guerre", "DVD Rip", "3", "d2", "",
     "trench", ["Printemps 1916. Dans une tranchée en fleurs, six soldats attendent",
                "un ordre d'attaque qui ne vient pas.",
                "Le récit de trois jours d'attente, de lettres et de silence."]),
    ("cave_madame_orvaux", "la cave de madame orvaux", "Horreur", "Screemer", "2", "?", "",
     "forest", ["Des étudiants louent pour rien la maison de madame Orvaux.",
                "La propriétaire n'a posé qu'une condition : ne jamais descendre à la cave.",
                "À déconseiller aux âmes sensibles."]),
    ("trois_oncles_scooter", "trois oncles et un scooter", "Humour", "DVD Rip", "3", "d3", "Élodie",
     "scooter", ["Trois oncles un peu trop sûrs d'eux doivent ramener leur nièce",
                 "à Marseille pour son mariage.",
                 "Ils n'ont qu'un scooter, deux casques et aucun sens de l'orientation."]),
    ("dernier_bac_orvelle", "le dernier bac pour l'île d'orvelle", "Thrillier", "DVD Rip / Son Screemer", "4", "d4", "",
     "island", ["Le dernier bac de la saison quitte l'île d'Orvelle avec douze passagers.",
                "À l'arrivée, ils ne sont plus que onze.",
                "Huis clos à bord, tempête au large."]),
    ("odyssee_neiges_bleues", "l'odyssée des neiges bleues", "Aventure", "DVD Rip", "4", "e1", "",
     "mountain", ["Une cartographe et son chien de traîneau traversent un glacier inconnu",
                  "à la recherche d'une expédition disparue cinquante ans plus tôt.",
                  "Grands espaces, crevasses et aurores boréales."]),
    ("robots_canal", "les robots du canal saint-éloi", "Science Fiction", "Screemer", "2", "?", "",
     "robots", ["Dans un Paris de demain, des robots éclusiers se mettent en grève.",
                "Un inspecteur des canaux à deux mois de la retraite est chargé",
                "de négocier avec eux. Une fable tendre et drôle."]),
]


# ---------------------------------------------------------------------------
# Posters
# ---------------------------------------------------------------------------

PALETTES = {
    "Fantastique": [(30, 20, 60), (110, 70, 150), (220, 200, 255)],
    "Dramatique": [(20, 30, 50), (80, 110, 150), (240, 220, 190)],
    "Policier": [(14, 14, 22), (60, 70, 90), (240, 190, 80)],
    "Comédie": [(250, 200, 80), (240, 120, 60), (40, 60, 120)],
    "Western": [(120, 50, 20), (230, 140, 60), (255, 230, 170)],
    "Action": [(20, 20, 30), (200, 40, 40), (250, 220, 80)],
    "Science Fiction": [(5, 10, 30), (30, 120, 160), (150, 240, 255)],
    "Concert": [(30, 10, 40), (200, 60, 120), (255, 220, 120)],
    "Dessin animé": [(40, 60, 130), (250, 160, 60), (255, 250, 220)],
    "Documentaire": [(40, 70, 50), (140, 170, 100), (240, 235, 200)],
    "Horreur": [(5, 5, 5), (60, 10, 10), (220, 220, 200)],
    "Guerre": [(50, 50, 35), (130, 120, 80), (230, 220, 180)],
    "Humour": [(60, 180, 200), (250, 220, 60), (30, 40, 80)],
    "Thrillier": [(10, 20, 30), (40, 80, 100), (230, 60, 50)],
    "Aventure": [(20, 50, 100), (120, 180, 230), (250, 250, 255)],
}


def sky(c, top, bottom, horizon=1.0):
    c.rect(0, 0, c.w, c.h, c.vgradient([(0, top), (horizon, bottom), (1, bottom)]))


def hills(c, rnd, base_y, amp, colour, n=7):
    pts = [(0, c.h)]
    for i in range(n + 1):
        x = c.w * i / n
        pts.append((x, base_y - amp * (0.5 + 0.5 * math.sin(i * 1.7 + rnd.random() * 2))))
    pts.append((c.w, c.h))
    c.polygon(pts, colour)


def stars_field(c, rnd, n, colour, y_max=None):
    for _ in range(n):
        x, y = rnd.uniform(0, c.w), rnd.uniform(0, y_max or c.h)
        c.circle(x, y, rnd.uniform(0.3, 1.1), with_alpha(colour, rnd.randint(120, 255)))


def motif(c, kind, pal, rnd):
    dark, mid, light = pal
    W, H = c.w, c.h
    if kind == "house":
        sky(c, dark, mid, 0.8)
        c.circle(130, 60, 22, with_alpha(light, 200))
        hills(c, rnd, 190, 20, mix(dark, mid, 0.3))
        c.rect(60, 140, 118, 190, NIGHT)
        c.polygon([(52, 142), (89, 108), (126, 142)], NIGHT)
        for x in (70, 98):
            c.rect(x, 152, x + 10, 164, with_alpha(GOLD, 230))
        for i in range(6):
            y = 150 + i * 14
            c.rect(-10, y, W + 10, y + 9, with_alpha(light, 40 + i * 12))
    elif kind == "lighthouse":
        sky(c, dark, mid, 0.75)
        stars_field(c, rnd, 40, light, 120)
        c.polygon([(92, 92), (W + 40, 40), (W + 40, 130)], with_alpha(light, 70))
        c.polygon([(92, 92), (-40, 30), (-40, 120)], with_alpha(light, 45))
        c.polygon([(80, 190), (86, 96), (98, 96), (104, 190)], CREAM)
        for y in (120, 150, 175):
            c.polygon([(84 - (y - 96) * 0.06, y), (100 + (y - 96) * 0.06, y),
                       (100 + (y + 9 - 96) * 0.06, y + 9), (84 - (y + 9 - 96) * 0.06, y + 9)], (190, 40, 40))
        c.rect(84, 84, 100, 96, NIGHT)
        c.circle(92, 90, 4.5, GOLD)
        c.rect(0, 188, W, H, c.vgradient([(0, mid), (1, dark)], 188, H))
        c.polygon([(50, 196), (134, 196), (120, 188), (64, 188)], NIGHT)
    elif kind == "village":
        sky(c, dark, mid, 1.0)
        for _ in range(14):
            x, y = rnd.uniform(10, W - 10), rnd.uniform(40, 150)
            c.circle(x, y, 7, with_alpha(GOLD, 60))
            c.ellipse(x - 4, y - 5, x + 4, y + 5, with_alpha((255, 200, 90), 230))
        roofs = [(0, 200), (30, 175), (60, 195), (88, 160), (118, 190), (150, 170), (W, 195)]
        c.polygon([(0, H)] + roofs + [(W, H)], NIGHT)
        c.rect(84, 130, 92, 165, NIGHT)
        c.polygon([(80, 132), (88, 105), (96, 132)], NIGHT)
    elif kind == "beach":
        sky(c, (120, 200, 240), (250, 230, 180), 0.6)
        c.circle(130, 90, 26, (255, 210, 90))
        c.rect(0, 150, W, 190, c.vgradient([(0, (40, 140, 190)), (1, (30, 100, 160))], 150, 190))
        c.rect(0, 190, W, H, (240, 210, 150))
        for i, col in enumerate([(230, 70, 60), (250, 250, 250), (40, 100, 200)]):
            x = 40 + i * 40
            c.polygon([(x, 205), (x + 14, 180), (x + 28, 205)], col)
            c.rect(x + 13, 180, x + 15, 225, NIGHT)
    elif kind == "desert":
        sky(c, (250, 190, 100), (240, 110, 50), 0.7)
        c.circle(88, 150, 36, (255, 230, 150))
        c.polygon([(0, 180), (20, 120), (50, 120), (60, 180)], dark)
        c.polygon([(120, 180), (135, 110), (165, 110), (177, 180)], dark)
        c.rect(0, 178, W, H, mix(dark, mid, 0.4))
        # a saguaro and a hat left on the ground
        for x0, x1, y0, y1 in ((80, 96, 120, 214), (60, 70, 150, 176), (58, 80, 170, 178),
                               (106, 116, 138, 166), (94, 118, 160, 168)):
            c.rect(x0, y0, x1, y1, NIGHT, radius=4)
        c.ellipse(122, 206, 156, 214, NIGHT)
        c.rect(130, 196, 148, 210, NIGHT, radius=3)
    elif kind == "stripes":
        c.rect(0, 0, W, H, dark)
        for i in range(-4, 10):
            x = i * 28
            c.polygon([(x, H), (x + 14, H), (x + 14 + 140, 0), (x + 140, 0)], with_alpha(mid, 200 if i % 2 else 120))
        c.circle(88, 130, 40, with_alpha(light, 230))
        c.circle(88, 130, 30, dark)
        c.text((88, 132), "K.O.", "condensed-bold", 24, light)
    elif kind == "road":
        sky(c, (150, 210, 240), (240, 240, 220), 0.55)
        hills(c, rnd, 150, 30, (120, 170, 90))
        hills(c, rnd, 175, 20, (80, 140, 70))
        c.polygon([(80, 140), (96, 140), (150, H), (30, H)], (90, 90, 95))
        c.polygon([(87, 150), (89, 150), (93, H), (83, H)], (250, 240, 200))
        c.ring(70, 215, 14, 11, NIGHT)
        c.ring(110, 215, 14, 11, NIGHT)
        c.line([(70, 215), (88, 192), (110, 215)], 2.5, (200, 40, 40))
        c.line([(88, 192), (100, 192)], 2.5, (200, 40, 40))
        c.rect(60, 196, 80, 206, (240, 200, 60))
    elif kind == "mill":
        sky(c, (40, 45, 60), (120, 120, 130), 0.8)
        c.rect(0, 190, W, H, (40, 45, 40))
        c.polygon([(70, 190), (76, 120), (100, 120), (106, 190)], (90, 90, 100))
        c.polygon([(72, 122), (88, 102), (104, 122)], (60, 60, 70))
        for k in range(4):
            a = math.radians(25 + k * 90)
            pts = [(88, 112)]
            for r, da in ((60, -0.09), (60, 0.09)):
                pts.append((88 + r * math.cos(a + da), 112 + r * math.sin(a + da)))
            c.polygon(pts, (200, 200, 200))
        c.circle(88, 112, 4, NIGHT)
        c.text((88, 160), "?", "mark", 38, with_alpha(GOLD, 200))
    elif kind == "planet":
        c.rect(0, 0, W, H, dark)
        stars_field(c, rnd, 90, light)
        c.circle(120, 90, 46, c.rgradient(105, 75, 60, [(0, light), (0.6, mid), (1, dark)]))
        c.ellipse(50, 80, 190, 100, with_alpha(light, 80))
        c.rect(0, 200, W, H, c.vgradient([(0, with_alpha(mid, 0)), (1, mid)], 200, H))
        for x in (40, 70, 100, 130):
            c.polygon([(x, 250), (x + 8, 200), (x + 16, 250)], with_alpha(light, 150))
    elif kind == "waves":
        c.rect(0, 0, W, H, dark)
        for i in range(9):
            c.ring(88, 150, 12 + i * 11, 9 + i * 11, with_alpha(mid if i % 2 else light, 220 - i * 18))
        c.circle(88, 150, 8, light)
    elif kind == "fox":
        sky(c, dark, (70, 90, 170), 1.0)
        stars_field(c, rnd, 40, light, 150)
        c.circle(120, 70, 28, (255, 245, 200))
        hills(c, rnd, 200, 14, (40, 110, 80))
        # fox sitting, facing the moon
        c.ellipse(56, 168, 96, 214, (240, 130, 40))
        c.polygon([(62, 178), (70, 140), (96, 150), (92, 180)], (240, 130, 40))
        c.polygon([(70, 140), (72, 122), (82, 140)], (240, 130, 40))
        c.polygon([(84, 144), (90, 126), (96, 148)], (240, 130, 40))
        c.polygon([(90, 152), (110, 150), (94, 162)], (240, 130, 40))
        c.ellipse(70, 178, 86, 206, (255, 245, 230))
        c.polygon([(56, 200), (28, 196), (20, 184), (40, 190), (60, 188)], (240, 130, 40))
        c.circle(22, 186, 4, (255, 245, 230))
        c.circle(92, 146, 1.4, NIGHT)
    elif kind == "reeds":
        sky(c, (240, 200, 140), (200, 220, 210), 0.6)
        c.circle(60, 80, 20, (255, 240, 200))
        c.rect(0, 190, W, H, (90, 130, 140))
        for i in range(40):
            x = rnd.uniform(0, W)
            top = rnd.uniform(120, 180)
            c.line([(x, 200), (x + rnd.uniform(-4, 4), top)], 1.4, (60, 80, 40))
            c.ellipse(x - 1.8, top - 6, x + 1.8, top + 2, (110, 80, 40))
        # heron
        c.line([(120, 200), (122, 160)], 1.4, NIGHT)
        c.ellipse(112, 140, 138, 162, (200, 200, 205))
        c.line([(132, 146), (138, 126), (146, 124)], 2.5, (200, 200, 205))
        c.polygon([(146, 122), (158, 126), (146, 127)], (230, 170, 60))
    elif kind == "sea":
        sky(c, (60, 70, 90), (170, 170, 170), 0.7)
        c.rect(0, 170, W, H, c.vgradient([(0, (50, 70, 90)), (1, (20, 30, 40))], 170, H))
        for i in range(8):
            y = 180 + i * 11
            c.line([(0, y), (40, y - 4), (90, y), (140, y - 4), (W, y)], 1.2, with_alpha(light, 90))
        c.polygon([(60, 168), (120, 168), (112, 178), (68, 178)], NIGHT)
        c.polygon([(88, 166), (88, 100), (122, 160)], (230, 220, 200))
        c.polygon([(86, 166), (86, 110), (60, 160)], (210, 200, 180))
        for x, y in ((40, 70), (58, 60), (130, 84)):
            c.line([(x - 7, y - 3), (x, y), (x + 7, y - 3)], 1.3, NIGHT, round_caps=False)
    elif kind == "clock":
        c.rect(0, 0, W, H, dark)
        c.circle(88, 120, 62, GOLD)
        c.circle(88, 120, 56, (30, 20, 40))
        for i in range(12):
            a = math.radians(i * 30)
            c.circle(88 + 48 * math.sin(a), 120 - 48 * math.cos(a), 2.5, light)
        c.line([(88, 120), (88, 82)], 3, light)
        c.line([(88, 120), (112, 132)], 3, light)
        for i in range(7):
            a = math.radians(-90 + i * 360 / 7)
            x, y = 88 + 78 * math.cos(a), 120 + 78 * math.sin(a)
            c.polygon([(x - 5, y + 4), (x - 3, y - 6), (x, y), (x + 3, y - 6), (x + 5, y + 4)], (200, 40, 60))
    elif kind == "trench":
        sky(c, (200, 200, 180), (150, 150, 130), 0.6)
        c.rect(0, 170, W, H, (70, 60, 40))
        c.polygon([(0, 170), (W, 160), (W, 182), (0, 186)], (110, 90, 60))
        for x in range(6, W, 14):
            c.rect(x, 150, x + 3, 176, (60, 50, 35))
        c.line([(0, 156), (W, 150)], 1, (40, 40, 40))
        c.line([(0, 162), (W, 156)], 1, (40, 40, 40))
        for _ in range(16):
            x, y = rnd.uniform(5, W - 5), rnd.uniform(190, 260)
            for k in range(5):
                a = math.radians(k * 72)
                c.circle(x + 3 * math.cos(a), y + 3 * math.sin(a), 2.4, (250, 240, 245))
            c.circle(x, y, 1.5, (240, 200, 60))
    elif kind == "forest":
        c.rect(0, 0, W, H, c.vgradient([(0, (30, 10, 10)), (1, (0, 0, 0))]))
        c.circle(88, 70, 30, with_alpha((220, 220, 200), 210))
        for i in range(11):
            x = -8 + i * 19 + rnd.uniform(-4, 4)
            h = rnd.uniform(120, 190)
            c.polygon([(x, H), (x + 10, H - h), (x + 20, H)], (10, 8, 8))
        c.rect(72, 200, 104, 240, (15, 10, 10))
        c.rect(82, 214, 94, 240, with_alpha((200, 30, 30), 220))
    elif kind == "scooter":
        sky(c, (120, 210, 230), (250, 240, 180), 0.7)
        c.circle(40, 60, 24, (255, 220, 80))
        c.rect(0, 200, W, H, (110, 110, 120))
        c.ellipse(40, 160, 140, 200, (230, 60, 60))
        c.circle(52, 205, 14, NIGHT)
        c.circle(128, 205, 14, NIGHT)
        c.circle(52, 205, 6, (200, 200, 200))
        c.circle(128, 205, 6, (200, 200, 200))
        c.line([(124, 170), (132, 136)], 3, NIGHT)
        for i, x in enumerate((64, 86, 108)):
            c.circle(x, 138, 10, [(240, 200, 60), (60, 130, 220), (90, 190, 90)][i])
            c.rect(x - 9, 148, x + 9, 172, [(240, 120, 60), (250, 250, 250), (60, 80, 160)][i])
    elif kind == "island":
        sky(c, (20, 30, 45), (70, 90, 110), 0.65)
        c.polygon([(0, 40), (W, 70), (W, 80), (0, 56)], with_alpha((200, 220, 255), 50))
        c.polygon([(100, 150), (130, 110), (170, 150)], (20, 25, 30))
        c.rect(0, 150, W, H, c.vgradient([(0, (30, 50, 60)), (1, (5, 10, 15))], 150, H))
        c.polygon([(30, 190), (120, 190), (108, 204), (42, 204)], (210, 210, 200))
        c.rect(60, 176, 92, 190, (210, 210, 200))
        for x in range(64, 90, 6):
            c.rect(x, 180, x + 3, 184, with_alpha(GOLD, 240))
        c.line([(0, 212), (W, 208)], 1.3, with_alpha(light, 160))
    elif kind == "mountain":
        sky(c, (30, 60, 120), (170, 210, 240), 0.7)
        c.polygon([(0, 90), (W, 70), (W, 84), (0, 100)], with_alpha((120, 255, 180), 70))
        c.polygon([(-20, 210), (60, 100), (140, 210)], (220, 230, 245))
        c.polygon([(60, 210), (130, 80), (200, 210)], (245, 250, 255))
        c.polygon([(130, 80), (118, 104), (128, 100), (136, 110), (142, 100)], (180, 200, 230))
        c.rect(0, 200, W, H, (235, 242, 252))
        for i in range(5):
            c.circle(40 + i * 6, 230 - i * 3, 1.6, NIGHT)
    elif kind == "robots":
        sky(c, (40, 60, 90), (120, 160, 180), 0.7)
        c.rect(0, 190, W, H, (40, 80, 100))
        c.rect(0, 150, 30, 190, (70, 70, 80))
        c.rect(W - 30, 150, W, 190, (70, 70, 80))
        for i, x in enumerate((48, 98)):
            col = [(200, 200, 210), (230, 180, 80)][i]
            c.rect(x, 150, x + 30, 185, col, radius=4)
            c.rect(x + 5, 128, x + 25, 148, col, radius=3)
            c.circle(x + 11, 137, 2.5, (60, 200, 255))
            c.circle(x + 19, 137, 2.5, (60, 200, 255))
            c.line([(x + 15, 128), (x + 15, 118)], 1.5, col)
            c.circle(x + 15, 117, 2.5, (240, 60, 60))
        c.rect(84, 100, 120, 118, CREAM)
        c.text((102, 109), "GRÈVE", "condensed-bold", 8, (200, 40, 40))
    else:
        raise ValueError(kind)


def wrap(c, text, role, size, width):
    words, lines, cur = text.split(), [], ""
    for w in words:
        t = (cur + " " + w).strip()
        if c.text_width(t, role, size) <= width or not cur:
            cur = t
        else:
            lines.append(cur)
            cur = w
    lines.append(cur)
    return lines


def poster(title, category, kind, seed):
    rnd = random.Random(seed)
    c = Canvas(177, 273, 1)
    pal = PALETTES[category]
    motif(c, kind, pal, rnd)
    # title band at the top, like a poster's headline
    shown = title[:1].upper() + title[1:]
    size = 17
    lines = wrap(c, shown, "mark", size, 160)
    while len(lines) > 3:
        size -= 1.5
        lines = wrap(c, shown, "mark", size, 160)
    band = 15 + len(lines) * size * 1.15
    c.rect(0, 0, 177, band, c.vgradient([(0, (0, 0, 0, 200)), (1, (0, 0, 0, 140))], 0, band))
    c.rect(0, band, 177, band + 1, with_alpha(GOLD, 200))
    for i, line in enumerate(lines):
        c.text((88.5, 8 + size * 0.6 + i * size * 1.15), line, "mark", size, CREAM,
               shadow=(1, with_alpha(NIGHT, 200)))
    # foot: category and a made-up studio line
    c.rect(0, 250, 177, 273, with_alpha(NIGHT, 200))
    c.text((88.5, 258), category.upper(), "sans-bold", 7, with_alpha(GOLD, 240), spacing=1.2)
    c.text((88.5, 267), "une production Filmorel démo", "serif-italic", 6.5, with_alpha(CREAM, 200))
    return c.result()


# ---------------------------------------------------------------------------
# Table
# ---------------------------------------------------------------------------

def write_table():
    path = os.path.join(DEMO, "film.dbf")
    for old in (path, os.path.join(DEMO, "film.dbt")):
        if os.path.exists(old):
            os.remove(old)
    table = dbf.Table(path, STRUCTURE, dbf_type="db3", codepage="cp1252")
    table.open(dbf.READ_WRITE)
    for name, title, category, source, stars, location, lent, _kind, lines in FILMS:
        table.append({
            "film": title,
            "affiche": "affiches/%s.jpg" % name,
            # the memo keeps Windows line ends, as typed in a Windows memo
            "descrip": "\r\n".join(lines),
            "type": category,
            "ranger": location,
            "imgson": source,
            "qualiter": stars,
            "dispo": lent,
        })
    table.close()
    # a fixed "last update" date, so that reruns write identical bytes
    with open(path, "r+b") as f:
        f.seek(1)
        f.write(bytes((TABLE_DATE[0] - 1900, TABLE_DATE[1], TABLE_DATE[2])))


def check():
    titles = [f[1] for f in FILMS]
    assert len(set(titles)) == len(titles), "titles must be unique"
    places = [f[5] for f in FILMS if f[5] != "?"]
    assert len(set(places)) == len(places), "storage locations must be unique"
    for f in FILMS:
        assert f[1] == f[1].lower(), f[1]
        assert f[3] in ("DVD Rip", "Screemer", "DVD Rip / Son Screemer"), f[3]
        assert f[4] in "1234" and len(f[4]) == 1
        assert f[2] in PALETTES, f[2]
        "\r\n".join(f[8]).encode("cp1252")


def main():
    check()
    os.makedirs(POSTERS, exist_ok=True)
    for name, title, category, _s, _q, _r, _d, kind, _l in FILMS:
        save_jpeg(poster(title, category, kind, name), os.path.join(POSTERS, name + ".jpg"), quality=88)
    write_table()
    print("%d films written to %s" % (len(FILMS), DEMO))


if __name__ == "__main__":
    main()
