#!/usr/bin/python3
"""Reads the running program's accessibility tree through AT-SPI, the way a
screen reader does, and checks that the controls a user reaches carry their
French names. Run by run_atspi.sh inside a D-Bus session under Xvfb."""
import struct
import sys
import time

import pyatspi

EXPECTED = {
    # role name -> names that must be found among controls of that role
    "list": ["Votre Filmorel"],
    "combo box": ["Sélection  du type de film"],
    "text": ["Recherche d'un ffilm", "Description du film"],
    "push button": ["Ajouter Divx", "Générer fichier Excel", "Options", "Rechercher"],
}
EXPECTED_ADD = {
    "text": ["Titre du film", "Rangement", "Description du film", "Affiche"],
    "combo box": ["Son / image", "Catégorie"],
    "radio button": ["1 étoile", "2 étoiles", "3 étoiles", "4 étoiles"],
    "check box": ["Affiche non disponible", "Pas de rangement", "Pas de description pour l'instant"],
    "push button": ["Ajouter", "Fermer", "Charger affiche"],
}


# What each value of the details pane is, as its description says.
VALUES = {"Titre du film": "Film", "Catégorie": "Type", "Rangement": "Ranger",
          "Son / Image": "ImgSon", "Disponibilité": "Dispo"}


def read_films(path="film.dbf"):
    """The live records of the catalogue, read from the file itself."""
    with open(path, "rb") as f:
        data = f.read()
    count, header, length = struct.unpack("<IHH", data[4:12])
    fields, at, offset = [], 32, 1
    while data[at] != 0x0D:
        name = data[at:at + 11].split(b"\0")[0].decode("ascii")
        width = data[at + 16]
        fields.append((name, offset, width))
        offset += width
        at += 32
    films = []
    for i in range(count):
        record = data[header + i * length:header + (i + 1) * length]
        if record[:1] == b"*":
            continue
        films.append({n.lower(): record[o:o + w].decode("cp1252").rstrip(" ") for n, o, w in fields})
    return films


def described(node, found, depth=0):
    """Every control's name, by its description's role: the loan label's
    description goes on after its role with the loan's sentence."""
    if node is None or depth > 40:
        return
    try:
        if node.description:
            found[node.description.split(". ")[0]] = node.name
    except Exception:
        return
    for child in node:
        described(child, found, depth + 1)


def check_values(main_window):
    """Clicks a lent film in the list, as a user does, and reads the pane's
    values as a screen reader gets them."""
    films = read_films()
    row = next((i for i, f in enumerate(films) if f["dispo"]), 0)
    film = films[row]
    lists = [n for n in iter_nodes(main_window) if safe_role(n) == "list" and n.name == "Votre Filmorel"]
    if not lists:
        return ["fenêtre principale: pas de liste des titres"]
    item = lists[0].getChildAtIndex(row)
    x, y, w, h = item.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, "b1c")
    missing = []
    expectations = {role: film[column.lower()] or ("Dispo." if column == "Dispo" else "")
                    for role, column in VALUES.items()}
    if film["qualiter"] in ("1", "2", "3", "4"):
        stars = int(film["qualiter"])
        expectations["Qualitée globale"] = f"{stars} étoile" + ("s" if stars > 1 else "")
    for role, expected in expectations.items():
        end = time.time() + 5
        found = {}
        while time.time() < end:
            found = {}
            described(main_window, found)
            if found.get(role) == expected:
                break
            time.sleep(0.2)
        if found.get(role) != expected:
            missing.append(f"volet du film: « {role} » lu « {found.get(role)} » au lieu de « {expected} »")
    return missing


def find_app(name, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name:
                return app
        time.sleep(0.3)
    return None


def collect(node, found, depth=0):
    if node is None or depth > 40:
        return
    try:
        role = node.getRoleName()
        name = node.name
    except Exception:
        return
    found.setdefault(role, set()).add(name.strip())
    # A screen reader also names a control by the label that labels it.
    try:
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                for i in range(relation.getNTargets()):
                    found[role].add(relation.getTarget(i).name.strip())
    except Exception:
        pass
    for child in node:
        collect(child, found, depth + 1)


def window(app, title, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        for w in app:
            if w is not None and w.name == title:
                return w
        time.sleep(0.3)
    return None


def check(found, expected, where):
    missing = []
    for role, names in expected.items():
        for n in names:
            if n not in found.get(role, set()):
                missing.append(f"{where}: {role} « {n} »")
    return missing


def main():
    app = find_app(sys.argv[1] if len(sys.argv) > 1 else "Filmorel")
    if app is None:
        print("the program did not appear on the accessibility bus")
        return 1
    missing = []
    main_window = window(app, "Filmorel - Version 1.0")
    if main_window is None:
        print("no main window in the accessibility tree")
        return 1
    found = {}
    collect(main_window, found)
    missing += check(found, EXPECTED, "fenêtre principale")
    missing += check_values(main_window)

    # Open the Add window through its button's accessible action.
    add = [b for b in iter_nodes(main_window) if safe_role(b) == "push button" and b.name == "Ajouter Divx"]
    if add:
        add[0].queryAction().doAction(0)
        add_window = window(app, "Ajout d'un DivX")
        if add_window is None:
            missing.append("la fenêtre « Ajout d'un DivX » ne s'ouvre pas")
        else:
            found = {}
            collect(add_window, found)
            missing += check(found, EXPECTED_ADD, "Ajout d'un DivX")
    for m in missing:
        print("missing:", m)
    if missing and "-v" in sys.argv:
        print(found)
    if not missing:
        print("accessibility names: all good")
    return 1 if missing else 0


def safe_role(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def iter_nodes(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for child in node:
        yield from iter_nodes(child, depth + 1)


if __name__ == "__main__":
    sys.exit(main())
