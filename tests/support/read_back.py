#!/usr/bin/env python3
"""Reads back what Kadrimo hands to spreadsheets and prints it as JSON.

    read_back.py xlsx <file>   every sheet: title, frozen cell, column widths, and
                               every cell as [value, openpyxl's data type, number format]
    read_back.py html <file>   the rows of the HTML table: every cell as
                               [text, whether it is marked as text]
"""
import json
import sys
from html.parser import HTMLParser


def read_workbook(path):
    import openpyxl
    from openpyxl.utils.escape import unescape

    # openpyxl leaves the "_xHHHH_" escapes of inline strings as they stand;
    # spreadsheets read them as the characters they name, and so does this.
    def value(cell):
        return unescape(cell.value) if isinstance(cell.value, str) else cell.value

    book = openpyxl.load_workbook(path)
    sheets = []
    for sheet in book.worksheets:
        rows = [[[value(cell), cell.data_type, cell.number_format] for cell in row]
                for row in sheet.iter_rows()]
        widths = {key: dim.width for key, dim in sheet.column_dimensions.items()}
        sheets.append({"title": sheet.title, "freeze": sheet.freeze_panes, "widths": widths,
                       "rows": rows})
    return sheets


class TableReader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self.cell = None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag == "td":
            attributes = dict(attrs)
            # Excel's and WPS's marks, and LibreOffice's.
            marked = ("x:str" in attributes
                      and 'mso-number-format:"\\@"' in attributes.get("style", "")
                      and attributes.get("sdnum", "").endswith(";@"))
            self.cell = ["", marked]

    def handle_endtag(self, tag):
        if tag == "td" and self.cell is not None:
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell[0] += data


def read_table(path):
    reader = TableReader()
    with open(path, encoding="utf-8") as html:
        reader.feed(html.read())
    reader.close()
    return reader.rows


if __name__ == "__main__":
    kind, path = sys.argv[1], sys.argv[2]
    result = read_workbook(path) if kind == "xlsx" else read_table(path)
    json.dump(result, sys.stdout, ensure_ascii=False)
