"""The SQL extensions' speed against the engines' own floor.

PostgreSQL (a server of the benchmark's own, as the tests start one): a table
of BRISALO_BENCH_PG_ROWS entries (10,000,000 unless set) of the test mix,
`count(*) FILTER (WHERE cn_id_valid(id))` against the same scan with
`length(id) = 18`, on one worker and on BRISALO_BENCH_PG_WORKERS (4); the
target is at most twice the floor. Beside it, the same check as a DBA would
write it in PL/pgSQL (over BRISALO_BENCH_PLPGSQL_ROWS, 1,000,000) and its time
per row against ours; cn_id_info and cn_phone_info per row against the floor.
SQLite: the same queries over BRISALO_BENCH_SQLITE_ROWS (1,000,000) rows.

    bench_sql.py postgres <pg_config> <brisalo.so> <extension folder> <source folder>
    bench_sql.py sqlite <libbrisalo_sqlite.so> <source folder>
"""

import os
import signal
import sqlite3
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "sql"))
import sqlcases  # noqa: E402

TARGET = 2.0
MIX = 100_000

PLPGSQL = r"""
CREATE FUNCTION dba_id_valid(id text) RETURNS boolean
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  weights int[] := '{7,9,10,5,8,4,2,1,6,3,7,9,10,5,8,4,2}';
  total int := 0;
  y int; m int; d int;
BEGIN
  IF id !~ '^[0-9]{17}[0-9Xx]$' THEN
    RETURN NULL;
  END IF;
  FOR i IN 1..17 LOOP
    total := total + substr(id, i, 1)::int * weights[i];
  END LOOP;
  IF substr('10X98765432', total % 11 + 1, 1) <> upper(substr(id, 18, 1)) THEN
    RETURN false;
  END IF;
  y := substr(id, 7, 4)::int; m := substr(id, 11, 2)::int; d := substr(id, 13, 2)::int;
  IF y < 1900 OR y > 2100 OR m < 1 OR m > 12 OR d < 1 THEN
    RETURN false;
  END IF;
  RETURN d <= extract(day FROM make_date(y, m, 1) + interval '1 month - 1 day');
END $$;
"""


def rows(name, default):
    return int(os.environ.get(name, default))


def best(run, times=3):
    elapsed = []
    for _ in range(times):
        start = time.perf_counter()
        run()
        elapsed.append(time.perf_counter() - start)
    return min(elapsed)


def best_on_server(db, explain, times=3):
    """The least execution time the server reports, in seconds: no client's start in it."""
    elapsed = []
    for _ in range(times):
        plan = db.psql(explain)[1].decode()
        ms = [line for line in plan.splitlines() if line.startswith("Execution Time:")][0]
        elapsed.append(float(ms.split()[2]) / 1000)
    return min(elapsed)


def verdict(ratio):
    return "met" if ratio <= TARGET else "missed"


def postgres(pg_config, module, extension_dir, source):
    import pgserver

    count = rows("BRISALO_BENCH_PG_ROWS", 10_000_000)
    plcount = min(count, rows("BRISALO_BENCH_PLPGSQL_ROWS", 1_000_000))
    workers = rows("BRISALO_BENCH_PG_WORKERS", 4)
    entries = sqlcases.id_entries(source, MIX)
    phones = sqlcases.phone_cells(MIX)
    settings = ["shared_buffers=2GB", f"max_parallel_workers={workers}",
                f"max_worker_processes={workers + 2}"]
    with pgserver.server(pg_config, module, extension_dir, settings) as db:
        db.psql("CREATE EXTENSION brisalo")
        db.psql(PLPGSQL)
        for table, items in (("id_mix", entries), ("phone_mix", phones)):
            db.psql(f"CREATE TABLE {table} (i integer, x text)")
            db.psql(f"COPY {table} FROM STDIN WITH (FORMAT csv)", input=sqlcases.numbered_csv(items).encode())
        start = time.perf_counter()
        for table, mix, size in (("ids", "id_mix", count), ("phones", "phone_mix", count),
                                 ("plids", "id_mix", plcount)):
            db.psql(f"CREATE TABLE {table} AS SELECT x AS id FROM {mix},"
                    f" generate_series(1, {(size + MIX - 1) // MIX}) LIMIT {size}")
            db.psql(f"VACUUM (ANALYZE) {table}")
            db.psql(f"SELECT count(*) FROM {table}")  # into the buffers
        print(f"PostgreSQL {db.psql('SHOW server_version')[1].decode().strip()}: "
              f"{count:,} rows made in {time.perf_counter() - start:.1f} s")

        def timed(query, parallel):
            setting = (f"SET max_parallel_workers_per_gather = {workers};"
                       " SET parallel_setup_cost = 0; SET parallel_tuple_cost = 0;"
                       if parallel else "SET max_parallel_workers_per_gather = 0;")
            return best_on_server(db, f"{setting} EXPLAIN (ANALYZE, TIMING OFF) {query}")

        for parallel in (False, True):
            label = f"{workers} workers" if parallel else "one worker"
            floor = timed("SELECT count(*) FILTER (WHERE length(id) = 18) FROM ids", parallel)
            valid = timed("SELECT count(*) FILTER (WHERE cn_id_valid(id)) FROM ids", parallel)
            info = timed("SELECT count(*) FILTER (WHERE (cn_id_info(id)).valid) FROM ids",
                         parallel)
            phone = timed("SELECT count(*) FILTER (WHERE (cn_phone_info(id)).note = '')"
                          " FROM phones", parallel)
            plfloor = timed("SELECT count(*) FILTER (WHERE cn_id_valid(id)) FROM plids", parallel)
            pl = timed("SELECT count(*) FILTER (WHERE dba_id_valid(id)) FROM plids", parallel)
            ns = lambda seconds, n=count: seconds / n * 1e9
            print(f"{label}: length() floor {floor:.2f} s ({ns(floor):.0f} ns/row); "
                  f"cn_id_valid {valid:.2f} s ({ns(valid):.0f} ns/row), {valid / floor:.2f}x the"
                  f" floor, target <= {TARGET:.0f}x: {verdict(valid / floor)}")
            print(f"{label}: cn_id_info {ns(info):.0f} ns/row ({info / floor:.2f}x the floor);"
                  f" cn_phone_info {ns(phone):.0f} ns/row ({phone / floor:.2f}x the floor)")
            print(f"{label}: the check in PL/pgSQL over {plcount:,} rows {ns(pl, plcount):.0f}"
                  f" ns/row, {pl / plfloor:.1f}x cn_id_valid's time")


def sqlite(module, source):
    count = rows("BRISALO_BENCH_SQLITE_ROWS", 1_000_000)
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(module)
    entries = sqlcases.id_entries(source, MIX)
    phones = sqlcases.phone_cells(MIX)
    db.execute("CREATE TABLE ids (id TEXT)")
    db.execute("CREATE TABLE phones (id TEXT)")
    db.executemany("INSERT INTO ids VALUES (?)", ((entries[k % MIX],) for k in range(count)))
    db.executemany("INSERT INTO phones VALUES (?)", ((phones[k % MIX],) for k in range(count)))
    one = lambda query: best(lambda: db.execute(query).fetchone())
    floor = one("SELECT count(*) FILTER (WHERE length(id) = 18) FROM ids")
    valid = one("SELECT count(*) FILTER (WHERE cn_id_valid(id)) FROM ids")
    info = one("SELECT count(*) FILTER (WHERE json_extract(cn_id_info(id), '$.valid')) FROM ids")
    phone = one("SELECT count(*) FILTER (WHERE cn_phone_note(id) = '') FROM phones")
    ns = lambda seconds: seconds / count * 1e9
    print(f"SQLite {sqlite3.sqlite_version}, {count:,} rows: length() floor {ns(floor):.0f} ns/row;"
          f" cn_id_valid {ns(valid):.0f} ns/row, {valid / floor:.2f}x the floor, target <= "
          f"{TARGET:.0f}x: {verdict(valid / floor)}")
    print(f"SQLite: cn_id_info with json_extract {ns(info):.0f} ns/row ({info / floor:.2f}x the"
          f" floor); cn_phone_note {ns(phone):.0f} ns/row ({phone / floor:.2f}x the floor)")


signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))
if sys.argv[1] == "postgres":
    postgres(*sys.argv[2:6])
else:
    sqlite(*sys.argv[2:4])
