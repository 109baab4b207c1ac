"""The inputs of the SQL differential tests and brisalo's cells for them.

Entries and phone cells are made afresh at each run from a fixed seed: valid
numbers of regions in the 2005 table, 15-digit ones, codes only the region
history knows, residence permits, foreigners' cards, and damaged forms of
each. brisalo is run over the same list, and its cells are what the SQL
functions must give.
"""

import csv
import io
import random
import subprocess

WEIGHTS = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2]
CHECKS = "10X98765432"


def check_char(digits17):
    return CHECKS[sum(int(d) * w for d, w in zip(digits17, WEIGHTS)) % 11]


def _codes(source):
    with open(f"{source}/data/regiontable.txt", encoding="gbk") as table:
        in2005 = [line[:6] for line in table if line[:6].isdigit()]
    with open(f"{source}/data/cn-region-history.csv", encoding="utf-8") as table:
        rows = list(csv.reader(table))[1:]
    known = set(in2005)
    history = sorted({row[0] for row in rows if row[0].isdigit() and row[0] not in known})
    with open(f"{source}/data/cn-country-names.csv", encoding="utf-8") as table:
        countries = [row[0] for row in list(csv.reader(table))[1:]]
    return in2005, history, countries


def _date(rng):
    year = rng.randint(1900, 2024)
    month = rng.randint(1, 12)
    day = rng.randint(1, 28)
    return f"{year:04d}{month:02d}{day:02d}"


def _bad_date(rng):
    return rng.choice(["19991301", "20000000", "19990132", "19990431", "19990230",
                       "19990229", "19000229", "21000229", "18991231", "21010101",
                       "20000229", "19960229"])


def _damaged(rng, number):
    how = rng.randrange(9)
    at = rng.randrange(len(number))
    if how == 0:
        return number[:at] + rng.choice("ABxO.-") + number[at + 1:]
    if how == 1:
        return number[:at] + number[at + 1:]
    if how == 2:
        return number + str(rng.randrange(10))
    if how == 3:
        return " " + number if rng.randrange(2) else number + " "
    if how == 4:  # full-width digits
        return "".join(chr(ord(c) + 0xFEE0) if c.isdigit() and rng.randrange(3) == 0 else c
                       for c in number)
    if how == 5:
        return number[:at] + rng.choice(["身", "号", "证", "😀", "é"]) + number[at + 1:]
    if how == 6:
        return number.lower()
    if how == 7:
        return number[:17] + rng.choice("0123456789X")
    return rng.choice(["", "N/A", "身份证号码", "0", "x" * 18, "1" * 15, "9" * 18])


def id_entries(source, count, seed=39):
    rng = random.Random(seed)
    in2005, history, countries = _codes(source)
    entries = []
    while len(entries) < count:
        kind = rng.randrange(10)
        if kind <= 2:
            code = rng.choice(in2005)
        elif kind == 3:
            code = rng.choice(history)
        elif kind == 4:
            code = rng.choice(["810000", "820000", "830000"])
        elif kind == 5:
            code = "9" + rng.choice(["11", "31", "44", "53", "65"]) + rng.choice(countries)
        else:
            code = rng.choice(in2005)
        date = _bad_date(rng) if rng.randrange(8) == 0 else _date(rng)
        body = code + date + f"{rng.randrange(1000):03d}"
        if kind == 6:  # 15 digits
            number = code + date[2:] + f"{rng.randrange(1000):03d}"
        else:
            check = check_char(body) if rng.randrange(6) else rng.choice("0123456789X")
            number = body + check
            if check == "X" and rng.randrange(3) == 0:
                number = body + "x"
        if rng.randrange(5) == 0:
            number = _damaged(rng, number)
        entries.append(number)
    return entries


def phone_cells(count, seed=36):
    rng = random.Random(seed)
    areas = ["010", "021", "022", "023", "020", "0755", "0571", "0311", "0898", "0991",
             "0431", "0851", "0378", "0999", "0123"]
    cells = []
    while len(cells) < count:
        kind = rng.randrange(12)
        if kind <= 4:
            number = "1" + rng.choice("3456789") + "".join(rng.choice("0123456789")
                                                           for _ in range(9))
        elif kind <= 7:
            number = rng.choice(areas) + "".join(rng.choice("0123456789")
                                                 for _ in range(rng.choice([7, 8])))
        elif kind == 8:
            number = rng.choice(["95588", "10086", "110", "12", "400-800-1234", "+1 212 555 0100",
                                 "", "abc", "电话", "13812345678；13912345678", "00000000000",
                                 "010-65529988 转 123", "13812345678/13912345678",
                                 "0755-8888 8888 ext. 12", "（021）5255 4179",
                                 "1" * 20, "+86", "0086"])
        else:
            number = "".join(rng.choice("0123456789") for _ in range(rng.randint(3, 13)))
        form = rng.randrange(8)
        if form == 1 and number.startswith("1"):
            number = rng.choice(["+86 ", "+86", "0086", "86", "+86-"]) + number
        elif form == 2 and number.startswith("0"):
            number = rng.choice(["+86 ", "0086 "]) + number[1:]
        elif form == 3 and len(number) > 7:
            number = number[:3] + rng.choice(["-", " ", ".", "－", "　"]) + number[3:]
        elif form == 4 and len(number) > 4:
            number = "(" + number[:3] + ")" + number[3:]
        elif form == 5:
            number = "".join(chr(ord(c) + 0xFEE0) if c.isdigit() else c for c in number)
        cells.append(number)
    return cells


def _run(brisalo, command, items, options):
    text = "".join(item + "\n" for item in items)
    done = subprocess.run([brisalo, command, "--no-header", *options], input=text.encode(),
                          stdout=subprocess.PIPE, check=True)
    rows = list(csv.reader(io.StringIO(done.stdout.decode("utf-8"), newline="")))
    assert len(rows) == len(items) + 1, (command, options, len(rows), len(items))
    return rows[1:]


def id_cells(brisalo, entries, *options):
    """brisalo id's rows for the entries as a table's cells (a database's values
    are a column's): entry, region, birth date, sex, 18-character number, validity."""
    table = io.StringIO()
    csv.writer(table, lineterminator="\n").writerows(enumerate(entries))
    done = subprocess.run([brisalo, "id", "--no-header", "--column", "2", *options],
                          input=table.getvalue().encode(), stdout=subprocess.PIPE, check=True)
    rows = list(csv.reader(io.StringIO(done.stdout.decode("utf-8"), newline="")))
    assert len(rows) == len(entries) + 1, (options, len(rows), len(entries))
    return [row[1:] for row in rows[1:]]


def phone_rows(brisalo, cells):
    """brisalo phone's rows: cell, place, carrier, note."""
    return _run(brisalo, "phone", cells, [])


def birth_agrees(birth, cells):
    """A birth date ("YYYY-MM-DD", or empty or None for none) is brisalo's cell,
    or none where the cell is no date of the calendar."""
    cell, validity = cells[2], cells[5]
    if birth:
        return birth == f"{cell[:4]}-{cell[4:6]}-{cell[6:]}"
    return validity != "true" or cell[4:] == "0229"


def numbered_csv(items):
    """Rows of a number and the item, every text quoted (COPY reads an unquoted empty field as NULL)."""
    text = io.StringIO()
    csv.writer(text, lineterminator="\n", quoting=csv.QUOTE_NONNUMERIC).writerows(enumerate(items))
    return text.getvalue()
