"""The PostgreSQL extension against brisalo, on a server of the test's own:
CREATE EXTENSION as a database owner who is no superuser; every function's
answer over 100,000 mixed entries and 100,000 phone cells equals brisalo's
cells, with a parallel plan (EXPLAIN shows its workers) as without one, with
a UTF-8 and a GBK client; bad input gives NULL or its note, never an error;
a long scan stops at a statement timeout.

    postgres_diff.py <pg_config> <brisalo.so> <extension folder> <brisalo> <source folder> [count]
"""

import csv
import io
import signal
import sys

import pgserver
import sqlcases

VALID = {"true": "t", "false": "f", "N/A": ""}
SERIAL = "SET max_parallel_workers_per_gather = 0;"
PARALLEL = ("SET max_parallel_workers_per_gather = 2; SET parallel_setup_cost = 0;"
            " SET parallel_tuple_cost = 0; SET min_parallel_table_scan_size = 0;"
            " SET parallel_leader_participation = off;")

ID_QUERY = ("SELECT cn_id_valid(x), f.region, f.birth, f.sex, f.id18, f.valid, h.region,"
            " cn_id_upgrade(x), cn_id_mask(x), f.reason IS NULL"
            " FROM ids, LATERAL cn_id_info(x) f, LATERAL cn_id_info(x, true) h ORDER BY i")
PHONE_QUERY = ("SELECT p.number, p.place, p.carrier, p.note FROM phones, LATERAL cn_phone_info(x) p"
               " ORDER BY i")


def copy_out(db, settings, query, database, encoding="UTF8"):
    plan = db.psql(f"{settings} EXPLAIN {query}", database=database)[1].decode()
    _, out, _ = db.psql(f"{settings} COPY ({query}) TO STDOUT WITH (FORMAT csv)",
                        database=database, encoding=encoding)
    codec = "gbk" if encoding == "GBK" else "utf-8"
    return plan, list(csv.reader(io.StringIO(out.decode(codec), newline="")))


def load(db, table, items, database, encoding="UTF8"):
    db.psql(f"CREATE TABLE {table} (i integer PRIMARY KEY, x text)", database=database)
    codec = "gbk" if encoding == "GBK" else "utf-8"
    db.psql(f"COPY {table} FROM STDIN WITH (FORMAT csv)", database=database, encoding=encoding,
            input=sqlcases.numbered_csv(items).encode(codec))
    db.psql(f"ANALYZE {table}", database=database)


def check_ids(entries, plain, history, masked, rows):
    assert len(rows) == len(entries), (len(rows), len(entries))
    faults = 0
    for entry, row, cells, hcells, mcells in zip(entries, rows, plain, history, masked):
        wanted = [VALID[cells[5]], cells[1], cells[3], cells[4], VALID[cells[5]], hcells[1],
                  cells[4], mcells[0]]
        got = [row[0], row[1], row[3], row[4], row[5], row[6], row[7], row[8]]
        reason_none = row[9] == "t"
        if wanted != got or not sqlcases.birth_agrees(row[2], cells) or reason_none != (cells[5] == "true"):
            faults += 1
            if faults <= 10:
                print(f"entry {entry!r}: brisalo {cells} {hcells[1]} {mcells[0]}, postgres {row}",
                      file=sys.stderr)
    assert faults == 0, f"{faults} entries differ"


def check_phones(cells, brisalo_rows, rows):
    assert len(rows) == len(cells)
    faults = 0
    for cell, wanted, row in zip(cells, brisalo_rows, rows):
        if row[1:] != wanted[1:]:
            faults += 1
            if faults <= 10:
                print(f"cell {cell!r}: brisalo {wanted[1:]}, postgres {row}", file=sys.stderr)
    assert faults == 0, f"{faults} cells differ"


def check_spots(db, database):
    one = lambda sql: db.psql(f"SELECT {sql}", database=database)[1].decode().strip()
    assert one("cn_id_valid('11010519491231002X')") == "t"
    assert one("cn_id_valid('110105194912310021')") == "f"
    assert one("cn_id_valid('no number') IS NULL") == "t"
    assert one("cn_id_valid(NULL) IS NULL") == "t"
    assert one("cn_id_valid(repeat('1', 1000000)) IS NULL") == "t"
    assert one("(cn_id_info('11010519491231002X')).birth + 1") == "1950-01-01"
    assert one("(cn_id_info('110105190002290018')).birth IS NULL") == "t"
    assert one("(cn_id_info('11010519491231002X')).region") == "北京市市辖区朝阳区"
    assert one("cn_id_upgrade('110105491231002')") == "11010519491231002x"
    assert one("cn_id_mask('11010519491231002X')") == "110105********002X"
    assert one("(cn_phone_info('+86 138-1234-5678')).number") == "13812345678"
    assert one("cn_phone_info('') IS NOT NULL") == "t"
    volatility = one("string_agg(DISTINCT provolatile::text || proparallel::text || proisstrict::text, ',')"
                     " FROM pg_proc WHERE proname LIKE 'cn\\_%'")
    assert volatility == "istrue", volatility


def check_cancel(db, database):
    code, _, error = db.psql("SET statement_timeout = '300ms';"
                             " SELECT count(*) FILTER (WHERE cn_id_valid(x))"
                             " FROM ids, generate_series(1, 100000) g", database=database,
                             check=False)
    assert code != 0 and b"statement timeout" in error, error


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))
    pg_config, module, extension_dir, brisalo, source = sys.argv[1:6]
    count = int(sys.argv[6]) if len(sys.argv) > 6 else 100_000
    entries = sqlcases.id_entries(source, count)
    plain = sqlcases.id_cells(brisalo, entries)
    history = sqlcases.id_cells(brisalo, entries, "--history")
    masked = sqlcases.id_cells(brisalo, entries, "--mask")
    phones = sqlcases.phone_cells(count)
    phone_rows = sqlcases.phone_rows(brisalo, phones)
    with pgserver.server(pg_config, module, extension_dir) as db:
        # A database owner who is no superuser installs the extension.
        db.psql("CREATE ROLE keeper LOGIN")
        db.psql("CREATE DATABASE lists OWNER keeper ENCODING 'UTF8'")
        db.psql("CREATE EXTENSION brisalo", database="lists", user="keeper")
        check_spots(db, "lists")
        load(db, "ids", entries, "lists")
        load(db, "phones", phones, "lists")
        for settings, workers in ((SERIAL, False), (PARALLEL, True)):
            plan, rows = copy_out(db, settings, ID_QUERY, "lists")
            assert ("Workers Planned" in plan) == workers, plan
            check_ids(entries, plain, history, masked, rows)
            plan, rows = copy_out(db, settings, PHONE_QUERY, "lists")
            assert ("Workers Planned" in plan) == workers, plan
            check_phones(phones, phone_rows, rows)
        # A GBK client over the UTF-8 database: the entries GBK can hold, in and out.
        gbk = [k for k, entry in enumerate(entries) if _fits_gbk(entry)]
        load(db, "gbk_ids", [entries[k] for k in gbk], "lists", encoding="GBK")
        _, rows = copy_out(db, PARALLEL, ID_QUERY.replace("FROM ids", "FROM gbk_ids"), "lists",
                           encoding="GBK")
        check_ids([entries[k] for k in gbk], [plain[k] for k in gbk], [history[k] for k in gbk],
                  [masked[k] for k in gbk], rows)
        check_cancel(db, "lists")
        # A database of another encoding: PostgreSQL converts to and from UTF-8 on the way.
        db.psql("CREATE DATABASE gb ENCODING 'EUC_CN' TEMPLATE template0 LOCALE 'C'")
        db.psql("CREATE EXTENSION brisalo", database="gb")
        got = db.psql("SELECT (cn_id_info('１１０１０５１９４９１２３１００２X')).region,"
                      " (cn_id_info('11010519491231002X')).region, cn_id_mask('身份证号码是这个'),"
                      " (cn_phone_info('０１０６５５２９９８８')).number,"
                      # 硚 is no character of EUC_CN.
                      " (cn_id_info('420104194912310021')).region", database="gb",
                      encoding="UTF8")[1]
        assert got.decode().strip() == \
            "北京市市辖区朝阳区|北京市市辖区朝阳区|********|01065529988|湖北省武汉市?口区", got.decode()
    print("postgres: answers equal brisalo's cells")


def _fits_gbk(text):
    try:
        text.encode("gbk")
        return True
    except UnicodeEncodeError:
        return False


main()
