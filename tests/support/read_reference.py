#!/usr/bin/env python3
"""Reads workbooks as the reference readers do, cells written under the table
reader's rules, for the corpus test to compare with.

    read_reference.py <out> <workbook>...

.xlsx/.xlsm through openpyxl (cached values), .xls through xlrd. Writes, for
each workbook, "FILE\\t<name>", then "ERROR\\t<why>" when the reference cannot
read it, else per sheet "SHEET\\t<name>" and "ROW\\t<cell>\\t..." (trailing
empty cells and rows left out; backslash, tab, CR and LF escaped as \\\\, \\t,
\\r, \\n).
"""
import datetime
import decimal
import os
import resource
import signal
import sys
import warnings


def number_text(value):
    if isinstance(value, bool):
        return "TRUE" if value else "FALSE"
    if isinstance(value, int):
        return str(value)
    if value != value or value in (float("inf"), float("-inf")):
        return {"nan": "NaN", "inf": "Infinity", "-inf": "-Infinity"}[repr(value)]
    if value == 0:
        return "0"
    if value == int(value) and abs(value) < 1e15:
        return str(int(value))
    # The shortest digits that read back equal, in fixed notation.
    text = format(decimal.Decimal(repr(value)), "f")
    return text


def time_text(seconds, elapsed=False):
    seconds = int(round(seconds))
    if not elapsed:
        seconds %= 86400
    return "%02d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


def datetime_text(value):
    if value.hour == value.minute == value.second == 0 and value.microsecond == 0:
        return "%04d-%02d-%02d" % (value.year, value.month, value.day)
    rounded = value + datetime.timedelta(microseconds=500000)
    rounded = rounded.replace(microsecond=0) if value.microsecond >= 500000 else value.replace(
        microsecond=0)
    return rounded.strftime("%Y-%m-%d %H:%M:%S")


def cell_text(value):
    if value is None:
        return ""
    if isinstance(value, (bool, int, float)):
        return number_text(value)
    if isinstance(value, datetime.datetime):
        return datetime_text(value)
    if isinstance(value, datetime.date):
        return "%04d-%02d-%02d" % (value.year, value.month, value.day)
    if isinstance(value, datetime.time):
        return time_text(value.hour * 3600 + value.minute * 60 + value.second +
                         value.microsecond / 1e6)
    if isinstance(value, datetime.timedelta):
        return time_text(value.total_seconds(), elapsed=True)  # openpyxl's [h]:mm:ss
    return str(value)


def trimmed(rows):
    rows = [list(row) for row in rows]
    for row in rows:
        while row and row[-1] == "":
            row.pop()
    while rows and not rows[-1]:
        rows.pop()
    return rows


def read_xlsx(path):
    import openpyxl

    book = openpyxl.load_workbook(path, data_only=True, read_only=False)
    sheets = []
    for sheet in book.worksheets:
        rows = []
        if sheet.max_row and sheet.max_column:
            for row in sheet.iter_rows(min_row=1, min_col=1, values_only=True):
                rows.append([cell_text(value) for value in row])
        sheets.append((sheet.title, trimmed(rows)))
    return sheets


def read_xls(path):
    import xlrd

    book = xlrd.open_workbook(path, on_demand=False)
    sheets = []
    for sheet in book.sheets():
        rows = []
        for r in range(sheet.nrows):
            row = []
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    row.append("")
                elif cell.ctype == xlrd.XL_CELL_TEXT:
                    row.append(cell.value)
                elif cell.ctype == xlrd.XL_CELL_NUMBER:
                    row.append(number_text(cell.value))
                elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    row.append("TRUE" if cell.value else "FALSE")
                elif cell.ctype == xlrd.XL_CELL_ERROR:
                    row.append(xlrd.error_text_from_code.get(cell.value, "#N/A"))
                elif cell.ctype == xlrd.XL_CELL_DATE:
                    y, m, d, hh, mm, ss = xlrd.xldate_as_tuple(cell.value, book.datemode)
                    if (y, m, d) == (0, 0, 0):
                        row.append("%02d:%02d:%02d" % (hh, mm, ss))
                    elif (hh, mm, ss) == (0, 0, 0):
                        row.append("%04d-%02d-%02d" % (y, m, d))
                    else:
                        row.append("%04d-%02d-%02d %02d:%02d:%02d" % (y, m, d, hh, mm, ss))
                else:
                    row.append(str(cell.value))
            rows.append(row)
        sheets.append((sheet.name, trimmed(rows)))
    return sheets


def escaped(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r")
            .replace("\n", "\\n"))


def read_one(path, out):
    out.write("FILE\t%s\n" % os.path.basename(path))
    extension = os.path.splitext(path)[1].lower()
    try:
        sheets = read_xls(path) if extension == ".xls" else read_xlsx(path)
    except Exception as error:  # the reference cannot read it: nothing to compare
        out.write("ERROR\t%s\n" % escaped(type(error).__name__ + ": " + str(error)))
        return
    for name, rows in sheets:
        out.write("SHEET\t%s\n" % escaped(name))
        for row in rows:
            out.write("ROW\t%s\n" % "\t".join(escaped(cell) for cell in row))


def main():
    import openpyxl  # noqa: F401 (loaded once, before the children fork)
    import xlrd  # noqa: F401

    warnings.simplefilter("ignore")
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        for path in sys.argv[2:]:
            out.flush()
            # Each workbook in a child of bounded memory and time: some of the
            # damaged ones make a reference reader take without end.
            read, write = os.pipe()
            child = os.fork()
            if child == 0:
                os.close(read)
                resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
                signal.alarm(120)
                sys.stdout = sys.stderr = open(os.devnull, "w")
                with os.fdopen(write, "w", encoding="utf-8") as pipe:
                    try:
                        read_one(path, pipe)
                    except BaseException as error:
                        pipe.write("ERROR\t%s\n" % type(error).__name__)
                os._exit(0)
            os.close(write)
            with os.fdopen(read, encoding="utf-8") as pipe:
                text = pipe.read()
            _, status = os.waitpid(child, 0)
            if not text.startswith("FILE"):
                text = "FILE\t%s\n" % os.path.basename(path)
            if status != 0 and "\nERROR" not in text:
                text = "FILE\t%s\nERROR\tthe reference reader ended (status %d)\n" % (
                    os.path.basename(path), status)
            out.write(text)


if __name__ == "__main__":
    main()
