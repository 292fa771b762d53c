#!/usr/bin/python3
"""Prints, as JSON, the entries of a loan book (pret.dbf) as an independent
tool reads them: a list of [FILM, NOM, PRETE, RENDU, PRETE_VU, RENDU_VU],
dates as ISO text or null, and, first, the column types the tool saw.

usage: dump_book.py dbfread|dbf pret.dbf
"""
import json
import sys


def iso(value):
    return value.isoformat() if value else None


def with_dbfread(path):
    import dbfread
    table = dbfread.DBF(path, char_decode_errors="strict", encoding="cp1252")
    types = {f.name: f.type for f in table.fields}
    rows = [[r["FILM"], r["NOM"], iso(r["PRETE"]), iso(r["RENDU"]), r["PRETE_VU"], r["RENDU_VU"]] for r in table]
    return types, rows


def with_dbf(path):
    import dbf
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    types = {name.upper(): chr(table.field_info(name)[0]) for name in table.field_names}
    rows = []
    for rec in table:
        if dbf.is_deleted(rec):
            continue
        text = lambda v: v.rstrip(" ")
        rows.append([text(rec.film), text(rec.nom), iso(rec.prete), iso(rec.rendu), text(rec.prete_vu),
                     text(rec.rendu_vu)])
    codepage = table.codepage.name
    table.close()
    types["codepage"] = codepage
    return types, rows


types, rows = {"dbfread": with_dbfread, "dbf": with_dbf}[sys.argv[1]](sys.argv[2])
json.dump({"types": types, "rows": rows}, sys.stdout, ensure_ascii=False)
