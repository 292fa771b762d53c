#!/usr/bin/python3
"""Reads the running program's accessibility tree through AT-SPI, the way a
screen reader does, and checks that the controls a user reaches carry their
French names. Run by run_atspi.sh inside a D-Bus session under Xvfb."""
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
    app = find_app(sys.argv[1] if len(sys.argv) > 1 else "filmorel")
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
