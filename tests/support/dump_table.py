#!/usr/bin/python3
"""Prints, as JSON, the live films of a dBASE table as an independent tool
reads them: a list of [Film, Affiche, Descrip, Type, Ranger, ImgSon,
Qualiter, Dispo] in table order. A value the tool does not show is null.

usage: dump_table.py dbfread|dbf|dbview|pgdbf TABLE.dbf
"""
import json
import os
import subprocess
import sys

COLUMNS = ["Film", "Affiche", "Descrip", "Type", "Ranger", "ImgSon", "Qualiter", "Dispo"]


def pick(row):
    lower = {k.lower(): v for k, v in row.items()}
    out = []
    for c in COLUMNS:
        v = lower.get(c.lower())
        out.append("" if v is None and c.lower() in lower else v)
    return out


def with_dbfread(path):
    import dbfread
    # A table without a language driver (as LibreOffice writes it) is read
    # as Windows-1252, as the program reads it; dbfread would take ASCII.
    table = dbfread.DBF(path, char_decode_errors="strict", encoding=encoding_of(path))
    # dbfread reads a dBASE IV memo's length as if it left out the block
    # header, so it returns up to eight bytes past the text: drop them.
    strip = lambda v: v.rstrip("\0") if isinstance(v, str) else v
    return [pick({k: strip(v) for k, v in r.items()}) for r in table]


def with_dbf(path):
    import dbf
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    rows = []
    for rec in table:
        if dbf.is_deleted(rec):
            continue
        # python3-dbf hands character columns back with their padding.
        pad = lambda name, v: v.rstrip(" ") if isinstance(v, str) and name != "descrip" else v
        rows.append(pick({name: pad(name, rec[name]) for name in table.field_names}))
    table.close()
    return rows


def encoding_of(path):
    with open(path, "rb") as fh:
        driver = fh.read(32)[29]
    return {0x01: "cp437", 0x02: "cp850"}.get(driver, "cp1252")


def with_dbview(path):
    # Shows the character columns (trimmed at both ends), not the memo text.
    folder, name = os.path.split(os.path.abspath(path))
    with open(path, "rb") as fh:
        head = fh.read()
    names = []
    at = 32
    while head[at] != 0x0D:
        names.append(head[at:at + 11].split(b"\0")[0].decode())
        at += 32
    out = subprocess.run(["dbview", "-b", "-t", "-d", "\x1f", name], cwd=folder,
                         capture_output=True, check=True).stdout
    rows = []
    for line in out.decode(encoding_of(path)).split("\n"):
        if not line:
            continue
        cells = line.split("\x1f")
        row = dict(zip(names, cells))
        row = {k: v for k, v in row.items() if k.lower() != "descrip"}
        rows.append(pick(row))
    return rows


def unescape(cell):
    out, i = [], 0
    while i < len(cell):
        if cell[i] == "\\" and i + 1 < len(cell):
            out.append({"n": "\n", "r": "\r", "t": "\t", "\\": "\\"}.get(cell[i + 1], cell[i + 1]))
            i += 2
        else:
            out.append(cell[i])
            i += 1
    return "".join(out)


def with_pgdbf(path):
    memo = os.path.splitext(path)[0] + ".dbt"
    args = ["pgdbf", "-s", encoding_of(path)]
    if os.path.exists(memo):
        args += ["-m", memo]
    out = subprocess.run(args + [path], capture_output=True, check=True).stdout.decode("utf-8")
    lines = out.split("\n")
    create = next(l for l in lines if l.startswith("CREATE TABLE"))
    names = [part.strip().split(" ")[0] for part in create[create.index("(") + 1:create.rindex(")")].split(",")]
    start = next(i for i, l in enumerate(lines) if l.startswith("\\COPY")) + 1
    rows = []
    for line in lines[start:]:
        if line == "\\.":
            break
        rows.append(pick(dict(zip(names, [unescape(c) for c in line.split("\t")]))))
    return rows


readers = {"dbfread": with_dbfread, "dbf": with_dbf, "dbview": with_dbview, "pgdbf": with_pgdbf}
print(json.dumps(readers[sys.argv[1]](sys.argv[2]), ensure_ascii=False))
