#!/usr/bin/python3
"""Runs the built brisalo of two trees over the same inputs and compares what
they write, byte for byte: standard output, standard error, the exit status
and every file written by -o (a workbook part by part, its creation time
aside). A developer runs it by hand on a change meant to keep the output:

    compare_outputs.py OLD_BRISALO NEW_BRISALO [--work DIR] [--quick]

The inputs are made once in DIR (kept for the next call): 10,000,000-line
lists of identity-card and phone numbers, a 2,000,000-row UTF-8 CSV with
quoted cells, line breaks in cells and non-ASCII cells, small lists in every
encoding the program reads, and tables in every format, over both jobs and
every output format. --quick makes the large inputs a tenth as long.
Exit status 0 when every case agrees.
"""
import argparse
import hashlib
import json
import os
import random
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))

CHECK = "10X98765432"
WEIGHTS = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2]
CODES = ["110105", "310101", "440305", "510107", "654324", "130203", "990101", "820000"]
# Every county of the built-in region table as well, so that many place names are met.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "regiontable.txt"),
          "rb") as table:
    CODES += [line[:6].decode() for line in table.read().split(b"\n")
              if len(line) > 6 and line[:6].isdigit()]
PHONES = ["138", "139", "150", "186", "177", "199", "010", "0755", "021", "170"]
PLACES = ["北京", "上海市浦东", "广州", "成都", "Zürich", "naïve", "日本語", "x"]


def id_number(rng):
    kind = rng.randrange(100)
    code = rng.choice(CODES)
    body = code + "%04d%02d%02d%03d" % (1930 + rng.randrange(80), 1 + rng.randrange(12),
                                        1 + rng.randrange(28), rng.randrange(1000))
    if kind < 55:
        return body + CHECK[sum(int(c) * w for c, w in zip(body, WEIGHTS)) % 11]
    if kind < 65:
        return body + str(rng.randrange(10))
    if kind < 85:
        return body[:6] + body[8:]
    return rng.choice(["", "1101051949123100", "11010519491231002x", " 11010519491231002X ",
                       "'110105194912310021", "ａ10105194912310021", "abc"])


def phone_number(rng):
    prefix = rng.choice(PHONES)
    number = prefix + "%08d" % rng.randrange(10**8)
    kind = rng.randrange(20)
    if kind == 0:
        return "+86 " + number
    if kind == 1:
        return number[:3] + "-" + number[3:7] + "-" + number[7:]
    if kind == 2:
        return "（" + number[:4] + "）" + number[4:]
    if kind == 3:
        return number[:5]
    return number


def write_lines(path, lines, maker, seed, end="\n"):
    rng = random.Random(seed)
    with open(path, "w", encoding="utf-8", newline="") as out:
        piece = []
        for i in range(lines):
            piece.append(maker(rng))
            if len(piece) == 100000:
                out.write(end.join(piece) + end)
                piece = []
        if piece:
            out.write(end.join(piece) + end)


def csv_cell(text):
    if any(c in text for c in ',"\r\n'):
        return '"' + text.replace('"', '""') + '"'
    return text


def write_csv(path, rows, seed):
    """Five columns, the numbers in the second: a name, the number, a place
    (non-ASCII), a note with quotes and line breaks now and then, an amount."""
    rng = random.Random(seed)
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write("姓名,身份证号码,地址,备注,电话\r\n")
        piece = []
        for i in range(rows):
            note = rng.choice(["", "ok", 'say "hi"', "two\nlines", "a,b", "é", "末行\r\n续"])
            row = ["name%d" % i, id_number(rng), rng.choice(PLACES), note, phone_number(rng)]
            piece.append(",".join(csv_cell(c) for c in row))
            if len(piece) == 100000:
                out.write("\r\n".join(piece) + "\r\n")
                piece = []
        if piece:
            out.write("\r\n".join(piece) + "\r\n")


def make_small(work, dry_run=False):
    """Small lists and tables of every kind the program reads; with dry_run,
    only their paths (made by an earlier run)."""
    import make_tables

    rng = random.Random(7)
    ids = [id_number(rng) for _ in range(300)] + ["11010519491231002X", "110105491231002"]
    phones = [phone_number(rng) for _ in range(300)] + ["13812345678", "01062345678"]
    files = {}
    for job, numbers in (("id", ids), ("phone", phones)):
        text = "\n".join(numbers) + "\n"
        for name, data in (
            ("utf8.txt", text.encode("utf-8")),
            ("bom.txt", b"\xef\xbb\xbf" + text.replace("\n", "\r\n").encode("utf-8")),
            ("gbk.txt", text.encode("gbk", "replace")),
            ("utf16.txt", b"\xff\xfe" + text.encode("utf-16-le")),
            ("noend.txt", text.rstrip("\n").encode("utf-8")),
            ("one-nonascii.txt", (text[:len(text) // 2] + "号码\n" + text[len(text) // 2:])
             .encode("utf-8")),
        ):
            path = os.path.join(work, job + "-" + name)
            if not dry_run:
                with open(path, "wb") as out:
                    out.write(data)
            files[job + "-" + name] = path
        rows = [["序号", "姓名", "身份证号码" if job == "id" else "电话", "备注"]]
        rows += [[i + 1, "人%d" % i, n, rng.choice(["", "a\nb", 'q"q', "é"])]
                 for i, n in enumerate(numbers)]
        contents = {"sheets": [{"title": "说明", "rows": [["表头说明"]]},
                               {"title": "名单", "rows": rows}], "active": 1}
        for kind in ("xlsx", "xls"):
            path = os.path.join(work, job + "-table." + kind)
            if dry_run:
                pass
            elif kind == "xlsx":
                make_tables.write_openpyxl(contents, path)
            else:
                make_tables.write_xlwt(contents, path)
            files[job + "-table." + kind] = path
        cells = "".join(
            "<table:table-row>%s</table:table-row>" % "".join(
                "<table:table-cell office:value-type=\"string\"><text:p>%s</text:p>"
                "</table:table-cell>" % str(c).replace("&", "&amp;").replace("<", "&lt;")
                for c in row) for row in rows)
        path = os.path.join(work, job + "-table.ods")
        if not dry_run:
            make_tables.write_raw_ods({"tables": '<table:table table:name="名单">%s</table:table>'
                                       % cells}, path)
        files[job + "-table.ods"] = path
        path = os.path.join(work, job + "-table.tsv")
        if not dry_run:
            with open(path, "w", encoding="utf-8", newline="") as out:
                for row in rows:
                    out.write("\t".join(str(c).replace("\n", " ") for c in row) + "\n")
        files[job + "-table.tsv"] = path
    return files


def make_inputs(work, quick):
    os.makedirs(work, exist_ok=True)
    scale = 10 if quick else 1
    stamp = os.path.join(work, "made-2-%d" % scale)
    big = {"id-10M.txt": os.path.join(work, "id-10M-2-%d.txt" % scale),
           "phone-10M.txt": os.path.join(work, "phone-10M-%d.txt" % scale),
           "2M.csv": os.path.join(work, "2M-2-%d.csv" % scale)}
    if not os.path.exists(stamp):
        print("making the inputs in", work, flush=True)
        write_lines(big["id-10M.txt"], 10_000_000 // scale, id_number, 1, "\r\n")
        write_lines(big["phone-10M.txt"], 10_000_000 // scale, phone_number, 2)
        write_csv(big["2M.csv"], 2_000_000 // scale, 3)
        open(stamp, "w").close()
    # The small inputs are made once too, so that runs side by side share them.
    small_stamp = os.path.join(work, "made-small-2")
    small = make_small(work, dry_run=os.path.exists(small_stamp))
    open(small_stamp, "w").close()
    big.update(small)
    return big


def cases(files):
    """(name, job, arguments, input file for standard input or None, output extension or None)."""
    out = []
    for job in ("id", "phone"):
        plain = files[job + "-10M.txt"]
        out.append((job + " 10M file->file", job, [plain], None, ".csv"))
        out.append((job + " 10M stdin->stdout", job, [], plain, None))
        out.append((job + " 2M csv file->file", job, [files["2M.csv"]], None, ".csv"))
        out.append((job + " 2M csv stdin->stdout", job, ["--header"], files["2M.csv"], None))
        for fmt in ("tsv", "ndjson"):
            out.append((job + " 2M csv " + fmt, job, [files["2M.csv"], "--format", fmt], None,
                        None))
        out.append((job + " 2M csv gbk", job, [files["2M.csv"], "--encoding", "gbk"], None,
                    None))
        out.append((job + " 2M csv column 5", job, [files["2M.csv"], "--column", "5"], None,
                    None))
        for name in ("utf8.txt", "bom.txt", "gbk.txt", "utf16.txt", "noend.txt",
                     "one-nonascii.txt", "table.xlsx", "table.xls", "table.ods", "table.tsv"):
            path = files[job + "-" + name]
            out.append((job + " " + name, job, [path], None, None))
            for fmt in ("tsv", "ndjson"):
                out.append((job + " " + name + " " + fmt, job, [path, "--format", fmt], None,
                            None))
            out.append((job + " " + name + " gbk", job, [path, "--encoding", "gbk"], None, None))
            out.append((job + " " + name + " -o xlsx", job, [path], None, ".xlsx"))
            out.append((job + " " + name + " --no-header", job, [path, "--no-header"], None,
                        None))
        out.append((job + " table.xlsx --sheet 1", job, [files[job + "-table.xlsx"], "--sheet",
                                                          "1"], None, None))
        out.append((job + " utf8.txt stdin", job, [], files[job + "-utf8.txt"], None))
        out.append((job + " gbk.txt stdin", job, [], files[job + "-gbk.txt"], None))
        out.append((job + " 2M csv -o xlsx", job, [files["2M.csv"]], None, ".xlsx"))
    for extra in (["--mask"], ["--history"], ["--invalid"], ["--mask", "--history", "--invalid"]):
        out.append(("id 10M " + " ".join(extra), "id", [files["id-10M.txt"]] + extra, None,
                    ".csv"))
        out.append(("id table.xlsx " + " ".join(extra), "id", [files["id-table.xlsx"]] + extra,
                    None, None))
    return out


def digest_output(path):
    """A digest of a file written by -o; a workbook's parts but its creation time."""
    if not os.path.exists(path):
        return "missing"
    digest = hashlib.sha256()
    if path.endswith(".xlsx"):
        with zipfile.ZipFile(path) as book:
            for name in sorted(book.namelist()):
                if name == "docProps/core.xml":
                    continue
                digest.update(name.encode() + b"\0" + book.read(name) + b"\0")
    else:
        with open(path, "rb") as data:
            for block in iter(lambda: data.read(1 << 20), b""):
                digest.update(block)
    os.remove(path)
    return digest.hexdigest()


def run(program, job, args, stdin, ext, work):
    out_path = None
    argv = [program, job] + args
    if ext:
        out_path = os.path.join(work, "out" + ext)
        argv += ["-o", out_path]
    with open(stdin or os.devnull, "rb") as source:
        done = subprocess.run(argv, stdin=source, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=dict(os.environ, LC_ALL="C.UTF-8"))
    stdout = hashlib.sha256(done.stdout).hexdigest()
    return {"status": done.returncode, "stdout": stdout, "stderr": done.stderr.decode("utf-8",
                                                                                      "replace"),
            "file": digest_output(out_path) if out_path else None}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "brisalo-compare"))
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--only", default="", help="run the cases whose name holds this text")
    options = parser.parse_args()
    files = make_inputs(options.work, options.quick)
    # Outputs go to a folder of this run's own, so that runs side by side do not meet.
    outputs = tempfile.mkdtemp(prefix="brisalo-compare-out-")
    differ = 0
    for name, job, args, stdin, ext in cases(files):
        if options.only not in name:
            continue
        old = run(options.old, job, args, stdin, ext, outputs)
        new = run(options.new, job, args, stdin, ext, outputs)
        same = old == new
        differ += not same
        print("%-4s %s%s" % ("same" if same else "DIFF", name,
                             "" if same else "\n     old %s\n     new %s" % (json.dumps(old),
                                                                          json.dumps(new))),
              flush=True)
    os.rmdir(outputs)
    print("%d case(s) differ" % differ)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
