#!/usr/bin/python3
"""Writes the question workbook of the demo's Excel item X01: four months
of sales in B2:B5 under a heading row, and the labels of the two cells the
candidate fills in, B6 (the total) and B7 (the average).

    make_workbook.py OUTPUT.xlsx

The same bytes come out of every run (fixed document dates and archive
times), so a rebuild changes neither the pack nor what the tests compare.
"""
import datetime
import io
import sys
import zipfile

import openpyxl

FIXED = datetime.datetime(2026, 1, 1)
SALES = [("1月", 1200), ("2月", 1350), ("3月", 1510), ("4月", 980)]


def workbook_bytes():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "売上"
    ws.append(["月", "売上"])
    for month, amount in SALES:
        ws.append([month, amount])
    ws["A6"] = "合計"
    ws["A7"] = "平均"
    ws.column_dimensions["A"].width = 10
    ws.column_dimensions["B"].width = 14
    wb.properties.creator = "tessera demo"
    wb.properties.created = FIXED
    wb.properties.modified = FIXED
    out = io.BytesIO()
    wb.save(out)
    return out.getvalue()


def with_fixed_times(data):
    """The archive again, each part dated FIXED instead of now."""
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(data)) as src, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            fixed = zipfile.ZipInfo(info.filename, FIXED.timetuple()[:6])
            fixed.compress_type = zipfile.ZIP_DEFLATED
            dst.writestr(fixed, src.read(info))
    return out.getvalue()


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_workbook.py OUTPUT.xlsx")
    with open(sys.argv[1], "wb") as f:
        f.write(with_fixed_times(workbook_bytes()))


if __name__ == "__main__":
    main()
