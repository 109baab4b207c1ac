#!/usr/bin/env python3
"""Makes the tables the table reader is checked against, with the libraries
spreadsheets' users have where one writes the format, else by hand with zipfile.

    make_tables.py xlsx <contents.json> <out>     openpyxl: {"sheets": [{"title", "rows"}]},
                                                  cells null, numbers, booleans, strings or
                                                  {"value", "format"}: a number in a number
                                                  format; a sheet's "state" (hidden, veryHidden)
                                                  and "merge" (ranges), the book's "active"
                                                  sheet, "date1904": dates from 1904
    make_tables.py xls <contents.json> <out>      the same through xlwt
    make_tables.py rawxlsx <contents.json> <out>  {"sheets": [{"name", "xml"}], "shared": [si...]}:
                                                  the parts' XML as given; "styles": the
                                                  styles part's, "date1904", "no_shared": no
                                                  shared strings part
    make_tables.py rawods <contents.json> <out>   {"tables": xml}: the tables of content.xml;
                                                  "manifest": the manifest's entries, if any;
                                                  "styles": its automatic styles; "active":
                                                  the ActiveTable of settings.xml
    make_tables.py zip <contents.json> <out>      {name: text}: a zip of these entries
    make_tables.py bomb <mode> <out>              a workbook whose sheet inflates a thousand
                                                  times over: "header" says so, "inflate" hides
                                                  it behind a small declared size; "encrypted"
                                                  marks the sheet's entry as encrypted;
                                                  "zip64" says so in zip64 fields
    make_tables.py zip64 <mode> <out>             a small workbook whose every entry keeps its
                                                  sizes in the zip64 field: "sizes", or "place"
                                                  with the local header's place there too
    make_tables.py many <what> <out>              "sheets": 65,536 sheets, the first with a
                                                  row, "moresheets" one more;
                                                  "strings": 5,000,000 empty shared strings
                                                  and "depth": 300,000 elements one inside the
                                                  other in a sheet
"""
import json
import struct
import sys
import zipfile
import zlib

SHEET_NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def write_openpyxl(contents, out):
    import openpyxl

    book = openpyxl.Workbook()
    book.remove(book.active)
    if contents.get("date1904"):
        book.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
    for sheet_contents in contents["sheets"]:
        sheet = book.create_sheet(sheet_contents["title"])
        for r, row in enumerate(sheet_contents["rows"], start=1):
            for c, value in enumerate(row, start=1):
                if isinstance(value, dict):
                    cell = sheet.cell(row=r, column=c, value=value["value"])
                    cell.number_format = value["format"]
                elif value is not None:
                    sheet.cell(row=r, column=c, value=value)
        for cells in sheet_contents.get("merge", []):
            sheet.merge_cells(cells)
        if "state" in sheet_contents:
            sheet.sheet_state = sheet_contents["state"]
    if "active" in contents:
        book.active = contents["active"]
    book.save(out)


def write_xlwt(contents, out):
    import xlwt

    book = xlwt.Workbook(encoding="utf-8")
    book.dates_1904 = bool(contents.get("date1904"))
    for sheet_contents in contents["sheets"]:
        sheet = book.add_sheet(sheet_contents["title"])
        for r, row in enumerate(sheet_contents["rows"]):
            for c, value in enumerate(row):
                if isinstance(value, dict):
                    style = xlwt.XFStyle()
                    style.num_format_str = value["format"]
                    sheet.write(r, c, value["value"], style)
                elif value is not None:
                    sheet.write(r, c, value)
        state = sheet_contents.get("state")
        sheet.visibility = {"hidden": 1, "veryHidden": 2}.get(state, 0)
    if "active" in contents:
        book.active_sheet = contents["active"]
        book.get_sheet(contents["active"]).set_selected(True)
    book.save(out)


def xlsx_parts(sheets, shared, styles=None, date1904=False, no_shared=False):
    parts = {
        "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types '
        'xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
        "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships '
        'xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="' + REL_NS + '/officeDocument" Target="xl/workbook.xml"/>'
        "</Relationships>",
    }
    entries = "".join(
        '<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (sheet["name"], i + 1, i + 1)
        for i, sheet in enumerate(sheets))
    parts["xl/workbook.xml"] = ('<?xml version="1.0" encoding="UTF-8"?><workbook %s xmlns:r="%s">'
                                '%s<sheets>%s</sheets></workbook>'
                                % (SHEET_NS, REL_NS, '<workbookPr date1904="1"/>' if date1904 else "",
                                   entries))
    # Parts named otherwise than the usual sheetN, in reverse, so only the
    # relationships find them.
    rels = "".join(
        '<Relationship Id="rId%d" Type="%s/worksheet" Target="worksheets/part%d.xml"/>'
        % (i + 1, REL_NS, len(sheets) - i) for i in range(len(sheets)))
    if not no_shared:
        rels += '<Relationship Id="rId99" Type="%s/sharedStrings" Target="strings.xml"/>' % REL_NS
    if styles is not None:
        rels += '<Relationship Id="rId98" Type="%s/styles" Target="looks.xml"/>' % REL_NS
        parts["xl/looks.xml"] = "<styleSheet %s>%s</styleSheet>" % (SHEET_NS, styles)
    parts["xl/_rels/workbook.xml.rels"] = (
        '<?xml version="1.0" encoding="UTF-8"?><Relationships '
        'xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s</Relationships>'
        % rels)
    for i, sheet in enumerate(sheets):
        xml = sheet["xml"]
        if not xml.startswith("<?xml") and not xml.startswith("<!DOCTYPE"):
            xml = "<worksheet %s><sheetData>%s</sheetData></worksheet>" % (SHEET_NS, xml)
        parts["xl/worksheets/part%d.xml" % (len(sheets) - i)] = xml
    if not no_shared:
        parts["xl/strings.xml"] = "<sst %s>%s</sst>" % (SHEET_NS, "".join(shared))
    return parts


def write_zip(parts, out, mimetype=None):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as book:
        if mimetype is not None:
            book.writestr(zipfile.ZipInfo("mimetype"), mimetype, zipfile.ZIP_STORED)
        for name, text in parts.items():
            book.writestr(name, text.encode("utf-8") if isinstance(text, str) else text)


def write_raw_xlsx(contents, out):
    write_zip(xlsx_parts(contents["sheets"], contents.get("shared", []), contents.get("styles"),
                         contents.get("date1904", False), contents.get("no_shared", False)), out)


def write_raw_ods(contents, out):
    content = (
        '<?xml version="1.0" encoding="UTF-8"?><office:document-content '
        'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
        'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
        'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
        'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" office:version="1.2">'
        "<office:automatic-styles>%s</office:automatic-styles>"
        "<office:body><office:spreadsheet>%s</office:spreadsheet></office:body>"
        "</office:document-content>" % (contents.get("styles", ""), contents["tables"]))
    parts = {"content.xml": content}
    if "active" in contents:
        parts["settings.xml"] = (
            '<?xml version="1.0" encoding="UTF-8"?><office:document-settings '
            'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0"><office:settings>'
            '<config:config-item-set config:name="ooo:view-settings">'
            '<config:config-item-map-indexed config:name="Views"><config:config-item-map-entry>'
            '<config:config-item config:name="ViewId" config:type="string">view1</config:config-item>'
            '<config:config-item config:name="ActiveTable" config:type="string">%s'
            "</config:config-item></config:config-item-map-entry>"
            "</config:config-item-map-indexed></config:config-item-set>"
            "</office:settings></office:document-settings>" % contents["active"])
    if "manifest" in contents:
        parts["META-INF/manifest.xml"] = (
            '<?xml version="1.0" encoding="UTF-8"?><manifest:manifest '
            'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">%s'
            "</manifest:manifest>" % contents["manifest"])
    write_zip(parts, out, "application/vnd.oasis.opendocument.spreadsheet")


def patch_entry(out, name, flag=0, size=None):
    """Sets bits of the general-purpose flag and the declared size of an entry,
    in its local and its central header."""
    data = bytearray(open(out, "rb").read())
    encoded = name.encode()
    for signature, flag_at, size_at, name_at in ((b"PK\x03\x04", 6, 22, 30),
                                                 (b"PK\x01\x02", 8, 24, 46)):
        at = data.find(signature)
        while at >= 0:
            if data[at + name_at:at + name_at + len(encoded)] == encoded:
                old = struct.unpack_from("<H", data, at + flag_at)[0]
                struct.pack_into("<H", data, at + flag_at, old | flag)
                if size is not None:
                    struct.pack_into("<I", data, at + size_at, size)
            at = data.find(signature, at + 4)
    open(out, "wb").write(data)


def write_zip64(parts, out, place):
    """Every entry's sizes (and with `place` its local header's place) only in
    zip64 extra fields, ended by the zip64 end records, as unzip accepts it."""
    data, central = bytearray(), bytearray()
    for name, text in parts.items():
        raw = text.encode("utf-8")
        packer = zlib.compressobj(9, zlib.DEFLATED, -15)
        packed = packer.compress(raw) + packer.flush()
        encoded, at, crc = name.encode(), len(data), zlib.crc32(raw)
        extra = struct.pack("<HHQQ", 1, 16, len(raw), len(packed))
        data += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 8, 0, 0, crc, 0xFFFFFFFF,
                            0xFFFFFFFF, len(encoded), len(extra)) + encoded + extra + packed
        fields = [len(raw), len(packed)] + ([at] if place else [])
        extra = struct.pack("<HH%dQ" % len(fields), 1, 8 * len(fields), *fields)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 8, 0, 0, crc,
                               0xFFFFFFFF, 0xFFFFFFFF, len(encoded), len(extra), 0, 0, 0, 0,
                               0xFFFFFFFF if place else at) + encoded + extra
    start, count = len(data), len(parts)
    data += central
    end64 = len(data)
    data += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, len(central),
                        start)
    data += struct.pack("<IIQI", 0x07064B50, 0, end64, 1)
    data += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    open(out, "wb").write(data)


def write_many(what, out):
    if what in ("sheets", "moresheets"):
        count = 65536 + (what == "moresheets")
        parts = xlsx_parts([{"name": "S%d" % i, "xml": ""} for i in range(count)], [])
        for i in range(1, count):  # sheets without parts: as chart sheets, no rows
            del parts["xl/worksheets/part%d.xml" % i]
        parts["xl/worksheets/part%d.xml" % count] = (
            '<worksheet %s><sheetData><row><c t="inlineStr"><is><t>a</t></is></c></row>'
            "</sheetData></worksheet>" % SHEET_NS)
    elif what == "strings":
        parts = xlsx_parts([{"name": "S", "xml": '<row><c t="s"><v>0</v></c></row>'}],
                           ["<si/>"] * 5000000)
    elif what == "damaged":
        # 300,000 rows whose 200,000th breaks the sheet's XML.
        rows = ['<row r="1"><c t="inlineStr"><is><t>身份证号码</t></is></c></row>']
        rows += ['<row r="%d"><c t="inlineStr"><is><t>%s</t></is></c></row>'
                 % (r, "11010519491231002X" if r != 200000 else "broken</is>")
                 for r in range(2, 300001)]
        parts = xlsx_parts([{"name": "S", "xml": "".join(rows)}], [])
    else:
        parts = xlsx_parts([{"name": "S", "xml": "<a>" * 300000 + "</a>" * 300000}], [])
    write_zip(parts, out)


def write_bomb(mode, out):
    # Spaces between the rows inflate a thousand times and more.
    xml = ('<worksheet %s><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>x</t></is></c>'
           "</row>%s</sheetData></worksheet>" % (SHEET_NS, " " * (16 << 20)))
    if mode == "zip64":
        write_zip64(xlsx_parts([{"name": "S", "xml": xml}], []), out, False)
        return
    write_zip(xlsx_parts([{"name": "S", "xml": xml}], []), out)
    if mode == "inflate":
        patch_entry(out, "xl/worksheets/part1.xml", size=1000)
    elif mode == "encrypted":
        patch_entry(out, "xl/worksheets/part1.xml", flag=1)


if __name__ == "__main__":
    kind = sys.argv[1]
    if kind == "bomb":
        write_bomb(sys.argv[2], sys.argv[3])
    elif kind == "zip64":
        sheet = '<row><c t="inlineStr"><is><t>11010519491231002X</t></is></c><c><v>7</v></c></row>'
        write_zip64(xlsx_parts([{"name": "S", "xml": sheet}], []), sys.argv[3],
                    sys.argv[2] == "place")
    elif kind == "many":
        write_many(sys.argv[2], sys.argv[3])
    else:
        contents = json.load(open(sys.argv[2], encoding="utf-8"))
        {"xlsx": write_openpyxl, "xls": write_xlwt, "rawxlsx": write_raw_xlsx,
         "rawods": write_raw_ods, "zip": write_zip}[kind](contents, sys.argv[3])
