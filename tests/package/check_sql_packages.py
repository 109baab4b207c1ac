"""The SQL extensions as their packages hold them, unpacked under a folder:
PostgreSQL's extension created by a database owner who is no superuser on a
server of the check's own, and SQLite's module loaded by its name as `.load`
gives it; one query each.

    check_sql_packages.py <pg_config> <unpacked postgresql-15-brisalo> <unpacked libsqlite3-mod-brisalo>
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sql"))
import pgserver  # noqa: E402

pg_config, pg_root, sqlite_root = sys.argv[1:4]


def pg_path(what):
    return pg_root + subprocess.run([pg_config, f"--{what}"], stdout=subprocess.PIPE, text=True,
                                    check=True).stdout.strip()


with pgserver.server(pg_config, os.path.join(pg_path("pkglibdir"), "brisalo.so"),
                     os.path.join(pg_path("sharedir"), "extension")) as db:
    db.psql("CREATE ROLE keeper LOGIN")
    db.psql("CREATE DATABASE lists OWNER keeper")
    db.psql("CREATE EXTENSION brisalo", database="lists", user="keeper")
    got = db.psql("SELECT cn_id_valid('11010519491231002X'), (cn_id_info('11010519491231002X')).region",
                  database="lists", user="keeper")[1].decode().strip()
    assert got == "t|北京市市辖区朝阳区", got

# `.load libbrisalo_sqlite` in Debian's sqlite3 shell: the name, ".so" added,
# found by the dynamic loader in the library folder (here the unpacked one).
folders = [os.path.join(sqlite_root, "usr/lib", name)
           for name in os.listdir(os.path.join(sqlite_root, "usr/lib"))]
got = subprocess.run(["sqlite3", ":memory:", ".load libbrisalo_sqlite",
                      "SELECT cn_id_valid('11010519491231002X'), cn_id_region('11010519491231002X')"],
                     env=dict(os.environ, LD_LIBRARY_PATH=":".join(folders)), stdout=subprocess.PIPE,
                     stdin=subprocess.DEVNULL, text=True, check=True).stdout.strip()
assert got == "1|北京市市辖区朝阳区", got
print("sql packages ok")
