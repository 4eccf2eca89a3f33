#!/usr/bin/env python3
# Prints the first worksheet of a workbook as JSON: the used row count and every
# non-empty cell with its type ("n" number, "s" text) and value.
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1], read_only=False)
sheet = book.worksheets[0]
cells = {}
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is not None:
            cells[cell.coordinate] = [cell.data_type, cell.value]
print(json.dumps({"rows": sheet.max_row, "columns": sheet.max_column, "cells": cells}))
