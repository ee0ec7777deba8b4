#!/usr/bin/env python3
"""Reads a workbook back for the export tests.

Usage: read_xlsx.py FILE [SHEET!CELL ...]
Prints JSON: {"sheets": [{"name", "rows", "columns"}], "cells": {"SHEET!CELL": {"v", "t"}}}
"""
import json
import sys

import openpyxl


def main():
    book = openpyxl.load_workbook(sys.argv[1], read_only=True)
    out = {"sheets": [], "cells": {}}
    for ws in book.worksheets:
        rows = 0
        columns = 0
        for row in ws.iter_rows(values_only=True):
            rows += 1
            columns = max(columns, len(row))
        out["sheets"].append({"name": ws.title, "rows": rows, "columns": columns})
    for ref in sys.argv[2:]:
        sheet, cell = ref.split("!")
        c = book[sheet][cell]
        out["cells"][ref] = {"v": c.value, "t": c.data_type}
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
