"""The SQLite extension against brisalo: every function's answer over 100,000
mixed entries and 100,000 phone cells equals brisalo's cells for them, read
through Python's sqlite3 module; a few answers are checked as written.

    sqlite_diff.py <libbrisalo_sqlite.so> <brisalo> <source folder> [count]
"""

import json
import sqlite3
import sys

import sqlcases

VALID = {"true": 1, "false": 0, "N/A": None}


def check_ids(db, brisalo, source, count):
    entries = sqlcases.id_entries(source, count)
    plain = sqlcases.id_cells(brisalo, entries)
    history = sqlcases.id_cells(brisalo, entries, "--history")
    masked = sqlcases.id_cells(brisalo, entries, "--mask")
    db.execute("CREATE TABLE ids (i INTEGER PRIMARY KEY, x TEXT)")
    db.executemany("INSERT INTO ids VALUES (?, ?)", enumerate(entries))
    rows = db.execute(
        "SELECT cn_id_valid(x), cn_id_info(x), cn_id_info(x, 1), cn_id_upgrade(x), cn_id_mask(x),"
        " cn_id_region(x), cn_id_region(x, 1), cn_id_birth(x), cn_id_sex(x),"
        " json_extract(cn_id_info(x), '$.region') FROM ids ORDER BY i").fetchall()
    assert len(rows) == len(entries)
    faults = 0
    for entry, row, cells, hcells, mcells in zip(entries, rows, plain, history, masked):
        assert cells[0] == entry, (entry, cells[0])
        info, hinfo = json.loads(row[1]), json.loads(row[2])
        wanted = (VALID[cells[5]], cells[1], cells[3], cells[4], VALID[cells[5]], hcells[1],
                  cells[4], mcells[0], cells[1], hcells[1], cells[3], cells[1])
        got = (row[0], info["region"], info["sex"], info["id18"], info["valid"], hinfo["region"],
               row[3], row[4], row[5], row[6], row[8], row[9])
        if wanted != got or not sqlcases.birth_agrees(info["birth"], cells) or row[7] != info["birth"]:
            faults += 1
            if faults <= 10:
                print(f"entry {entry!r}: brisalo {cells} {hcells[1]} {mcells[0]}, sqlite {row}",
                      file=sys.stderr)
    assert faults == 0, f"{faults} entries differ"


def check_phones(db, brisalo, count):
    cells = sqlcases.phone_cells(count)
    rows = sqlcases.phone_rows(brisalo, cells)
    db.execute("CREATE TABLE phones (i INTEGER PRIMARY KEY, x TEXT)")
    db.executemany("INSERT INTO phones VALUES (?, ?)", enumerate(cells))
    answers = db.execute(
        "SELECT cn_phone_info(x), cn_phone_place(x), cn_phone_carrier(x), cn_phone_note(x)"
        " FROM phones ORDER BY i").fetchall()
    faults = 0
    for cell, row, answer in zip(cells, rows, answers):
        assert row[0] == cell, (cell, row[0])
        info = json.loads(answer[0])
        if (info["place"], info["carrier"], info["note"]) != tuple(row[1:]) or \
                tuple(answer[1:]) != tuple(row[1:]):
            faults += 1
            if faults <= 10:
                print(f"cell {cell!r}: brisalo {row[1:]}, sqlite {answer}", file=sys.stderr)
    assert faults == 0, f"{faults} cells differ"


def check_spots(db):
    one = lambda sql, *args: db.execute(sql, args).fetchone()[0]
    assert one("SELECT cn_id_valid('11010519491231002X')") == 1
    assert one("SELECT cn_id_valid('11010519491231002x')") == 1
    assert one("SELECT cn_id_valid('110105194912310021')") == 0
    assert one("SELECT cn_id_valid('not a number')") is None
    assert one("SELECT cn_id_valid(NULL)") is None
    assert one("SELECT cn_id_info(NULL)") is None
    assert one("SELECT cn_id_upgrade('110105491231002')") == "11010519491231002x"
    assert one("SELECT cn_id_mask('11010519491231002X')") == "110105********002X"
    assert one("SELECT cn_id_region('11010519491231002X')") == "北京市市辖区朝阳区"
    assert one("SELECT cn_id_birth('11010519491231002X')") == "1949-12-31"
    assert one("SELECT date(cn_id_birth('11010519491231002X'), '+1 day')") == "1950-01-01"
    assert one("SELECT cn_id_birth('110105190002290018')") is None
    assert one("SELECT json_extract(cn_id_info('110105194912310021'), '$.valid')") == 0
    assert "x" in one("SELECT json_extract(cn_id_info('110105194912310021'), '$.reason')")
    assert one("SELECT json_extract(cn_id_info('11010519491231002X'), '$.reason')") is None
    assert one("SELECT cn_id_valid(110105194912310021)") == 0
    assert one("SELECT cn_phone_number('+86 138-1234-5678')") == "13812345678"
    assert one("SELECT json_valid(cn_phone_info(?))", "\"\\\x01") == 1
    # Bad input gives its cells, never an error: bytes that are no UTF-8, a huge text.
    assert one("SELECT json_extract(cn_id_info(x'fffe31'), '$.region')") == "N/A"
    assert one("SELECT json_valid(cn_phone_info(x'fffe31'))") == 1
    assert one("SELECT cn_id_valid(zeroblob(1000000) || 'x')") is None
    # Deterministic: allowed in an index on an expression; innocuous: in a
    # view of an untrusted schema.
    db.execute("CREATE TABLE t (x TEXT)")
    db.execute("CREATE INDEX t_valid ON t (cn_id_valid(x))")
    db.execute("PRAGMA trusted_schema = OFF")
    db.execute("CREATE VIEW v AS SELECT cn_id_info(x) AS info, cn_phone_info(x) AS phone FROM t")
    db.execute("INSERT INTO t VALUES ('11010519491231002X')")
    assert db.execute("SELECT count(*) FROM v").fetchone()[0] == 1


def main():
    module, brisalo, source = sys.argv[1:4]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 100_000
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(module)
    db.enable_load_extension(False)
    check_spots(db)
    check_ids(db, brisalo, source, count)
    check_phones(db, brisalo, count)
    print("sqlite: answers equal brisalo's cells")


main()
