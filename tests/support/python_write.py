#!/usr/bin/python3
"""Changes a film table with python3-dbf, as another program would while the
engine has it open: appends a film with a description and lends the first.

usage: python_write.py TABLE.dbf
"""
import sys

import dbf

table = dbf.Table(sys.argv[1])
table.open(dbf.READ_WRITE)
table.append({"film": "ajouté ailleurs", "descrip": "écrit par un autre programme\r\n",
              "type": "Western", "ranger": "?", "imgson": "DVD Rip", "qualiter": "2"})
for rec in table:
    if not dbf.is_deleted(rec):
        with rec:
            rec["dispo"] = "Marcel"
        break
table.close()
