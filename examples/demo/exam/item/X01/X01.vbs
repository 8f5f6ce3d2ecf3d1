#!/usr/bin/python3
# The judge of the Excel item X01: cell B6 must sum the sales in B2:B5 and
# cell B7 average them. The client puts the candidate's workbook beside this
# script as tmp.xlsx and reads the marks back from a.txt (name=value lines
# ended by "#"), one mark a cell.
#
# A cell is right when it holds a formula of the function over B2:B5 and,
# where the office program stored the value it computed, that value is the
# sum or the average of the sales as the workbook holds them.
import os
import re

import openpyxl

here = os.path.dirname(os.path.abspath(__file__))


def write(text):
    with open(os.path.join(here, "a.txt"), "w", newline="") as f:
        f.write(text)


def marked(formulas, values, cell, function, expected):
    formula = re.sub(r"\s", "", str(formulas[cell].value or "")).upper()
    if formula != "=" + function + "(B2:B5)":
        return False
    value = values[cell].value
    return value is None or (isinstance(value, (int, float)) and abs(value - expected) < 1e-9)


def main():
    answer = os.path.join(here, "tmp.xlsx")
    try:
        formulas = openpyxl.load_workbook(answer).worksheets[0]
        values = openpyxl.load_workbook(answer, data_only=True).worksheets[0]
    except Exception:
        write("FileOpen Error\r\n")
        return
    sales = [values["B%d" % row].value for row in range(2, 6)]
    sales = [v for v in sales if isinstance(v, (int, float))]
    total = sum(sales)
    average = total / len(sales) if sales else 0
    b6 = marked(formulas, values, "B6", "SUM", total)
    b7 = marked(formulas, values, "B7", "AVERAGE", average)
    write("b6=%s\r\nb7=%s\r\n#\r\n" % (b6, b7))


main()
