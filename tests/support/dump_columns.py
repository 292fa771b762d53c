#!/usr/bin/python3
"""Prints, as JSON, the live records of any dBASE table as an independent
tool reads them: a list of {column: value}, names in lower case, a date as
YYYY-MM-DD, a column the tool finds empty as null.

usage: dump_columns.py dbfread|dbf TABLE.dbf
"""
import datetime
import json
import sys


def value(v):
    if isinstance(v, datetime.date):
        return v.isoformat()
    if isinstance(v, str):
        v = v.rstrip(" ")
        return v if v else None
    return v


def with_dbfread(path):
    import dbfread
    table = dbfread.DBF(path, encoding="cp1252", char_decode_errors="strict")
    return [{k.lower(): value(v) for k, v in r.items()} for r in table]


def with_dbf(path):
    import dbf
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    rows = [{n.lower(): value(r[n]) for n in table.field_names} for r in table if not dbf.is_deleted(r)]
    table.close()
    return rows


if __name__ == "__main__":
    tool, path = sys.argv[1], sys.argv[2]
    rows = {"dbfread": with_dbfread, "dbf": with_dbf}[tool](path)
    json.dump(rows, sys.stdout, ensure_ascii=False, sort_keys=True)
