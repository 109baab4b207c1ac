// A worksheet read in pieces by threads gives what one parse of it gives: the
// same rows, long numbers and message, whatever the pieces' size, and however
// the XML goes against its cutting at row starts.
#include "formats/tables/tableparts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace brisalo::tables {
namespace {

// What a reading gave: each row with its long columns, the count of long
// numbers, and the message that stopped it.
struct Reading {
  std::vector<TableRow> rows;
  std::vector<std::vector<std::size_t>> longColumns;
  std::size_t longNumbers = 0;
  std::string failure;
  bool operator==(const Reading&) const = default;
};

// The bytes of a text, then a failure of the source after `failAt` of them.
class FailingSource : public ByteSource {
 public:
  FailingSource(std::string bytes, std::size_t failAt)
      : bytes_(std::move(bytes)), failAt_(failAt) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    if (at_ >= failAt_) Fail("“s”已损坏，无法读取。");
    const std::size_t n = std::min({size, bytes_.size() - at_, failAt_ - at_, std::size_t{4000}});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t failAt_, at_ = 0;
};

const SharedStrings& Shared() {
  static const SharedStrings shared = [] {
    SharedStrings strings;
    for (const char* text : {"甲", "乙", "a long shared string of some length"}) strings.Add(text);
    return strings;
  }();
  return shared;
}

// A worksheet read, or with `table` that table of an OpenDocument content part.
Reading Read(const std::string& xml, SheetSplit split, std::size_t failAt = std::string::npos,
             std::size_t table = std::string::npos) {
  Reading reading;
  std::unique_ptr<ByteSource> source =
      failAt == std::string::npos ? std::unique_ptr<ByteSource>(std::make_unique<MemorySource>(xml))
                                  : std::make_unique<FailingSource>(xml, failAt);
  try {
    const auto rows =
        table == std::string::npos
            ? XlsxSheetRows(std::move(source), Shared(), "“s”", reading.longNumbers, nullptr, split)
            : OdsSheetRows(std::move(source), table, "“s”", reading.longNumbers, split);
    TableRow row;
    while (rows->Next(row)) {
      reading.rows.push_back(row);
      reading.longColumns.push_back(rows->LongColumns());
    }
  } catch (const TableError& error) {
    reading.failure = error.what();
  }
  return reading;
}

std::string Sheet(const std::string& data, const std::string& root = "worksheet") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + root +
         " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"\n"
         "    xmlns:r=\"r\"><dimension ref=\"A1\"/><sheetData>" +
         data + "</sheetData><rowBreaks count=\"0\"/></" + root + ">";
}

// Rows `from` to `to` of a sheet of every kind of cell, some without numbers
// or out of order, long numbers among them.
std::string ManyRows(std::size_t to, std::size_t from = 1) {
  std::string data;
  for (std::size_t i = from; i <= to; ++i) {
    const std::string r =
        i % 7 == 3 ? "" : " r=\"" + std::to_string(i % 50 == 0 ? 2 : i * 2) + "\"";
    data += "<row" + r + " spans=\"1:4\">";
    data += "<c r=\"A\" t=\"s\"><v>" + std::to_string(i % 3) + "</v></c>";
    data += "<c t=\"inlineStr\"><is><t>第" + std::to_string(i) + "行 &amp; _x0041_</t></is></c>";
    data += i % 5 == 0 ? "<c r=\"E" + std::to_string(i) + "\"><v>4.2011119730216E+17</v></c>"
                       : "<c><v>" + std::to_string(i) + ".5</v></c>";
    data += i % 11 == 0 ? "\n" : "";
    data += "<c t=\"b\"><v>1</v></c></row>";
  }
  return data;
}

TEST(SheetSplit, ReadsWhatOneParseReads) {
  const std::string many = ManyRows(400);
  std::string formulas;
  for (int i = 0; i < 300; ++i) formulas += "<row><c t=\"str\"><f>A1</f><v>s</v></c></row>";
  const std::vector<std::string> sheets = {
      Sheet(many),
      Sheet(""),
      "<worksheet/>",
      "",
      // A prefix on every element, as some generators write them.
      "<x:worksheet xmlns:x=\"m\"><x:sheetData><x:row r=\"3\"><x:c><x:v>1</x:v></x:c></x:row>"
      "<x:row><x:c t=\"inlineStr\"><x:is><x:t>二</x:t></x:is></x:c></x:row></x:sheetData></"
      "x:worksheet>",
      // A row start where no row starts: in a comment, a CDATA section, a processing
      // instruction, a row inside a row and a cell.
      Sheet(ManyRows(30) + "<!-- <row r=\"9\"> -->" + ManyRows(60, 31) +
            "<row><c t=\"str\"><v><![CDATA[<row r=\"1\">]]></v></c></row><?pi <row ?>" +
            "<row><c r=\"B1\"><row r=\"7\"></row><v>1</v></c></row>" + ManyRows(400, 61)),
      // A value's element around the first row, ended by a cell's before it.
      Sheet("<v><c><v>1</v></c>" + formulas + many + "</v>"),
      // The sheet data closed and opened again, and rows outside it.
      Sheet(ManyRows(50) + "</sheetData><sheetData>" + ManyRows(90, 51) +
            "</sheetData><row r=\"900\"><c><v>9</v></c></row><sheetData>" + ManyRows(400, 91)),
      // Faults midway, each after many rows: the rows before them and the message
      // (with its line) as one parse gives them.
      Sheet(many + "<row><c><v>1</c></row>" + many),
      Sheet(many + "<row><c t=\"s\"><v>7</v></c></row>" + many),
      Sheet(many + "<row><c r=\"XFE1\"><v>1</v></c></row>" + many),
      Sheet(ManyRows(200) + "\r<row>\r\n<c><v>1</v></c></row>\r</worksheet>"),
      Sheet(many) + "<junk/>",
      Sheet(many).substr(0, 30000),
      "<!DOCTYPE worksheet [<!ENTITY a \"<row>\">]>" + Sheet(many),
      // A row as the root.
      "<row><c><v>1</v></c></row>",
      // A row that lasts longer than many pieces.
      Sheet(ManyRows(40) + "<row><c t=\"inlineStr\"><is><t>" + std::string(50000, 'x') +
            "</t></is></c></row>" + ManyRows(400, 41)),
  };
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const Reading one = Read(sheets[i], {});
    for (const std::size_t piece : {1, 7, 100, 2000, 256 << 10})
      for (const unsigned workers : {1u, 3u})
        EXPECT_EQ(Read(sheets[i], {workers, piece}), one)
            << "sheet " << i << ", pieces of " << piece << ", " << workers << " workers, "
            << one.rows.size() << " rows, " << one.failure;
  }
}

// A source that fails midway: the rows of the pieces read before, then its message.
TEST(SheetSplit, StopsWhereTheSourceFailsAsOneParseDoes) {
  const std::string sheet = Sheet(ManyRows(3000));
  ASSERT_GT(sheet.size(), 300'000u);
  for (const std::size_t failAt : {std::size_t{0}, std::size_t{70'000}, std::size_t{200'000},
                                   sheet.size() - 10, sheet.size()}) {
    const Reading one = Read(sheet, {}, failAt);
    EXPECT_EQ(one.failure, "“s”已损坏，无法读取。");
    for (const std::size_t piece : {100, 5000, 256 << 10})
      EXPECT_EQ(Read(sheet, {2, piece}, failAt), one)
          << "failing at " << failAt << ", pieces of " << piece << ", " << one.rows.size();
  }
}

std::string Content(const std::string& tables) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<office:document-content "
         "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"\n"
         "    xmlns:table=\"t\" xmlns:text=\"x\"><office:automatic-styles/><office:body>"
         "<office:spreadsheet>" +
         tables + "</office:spreadsheet></office:body></office:document-content>";
}

std::string Table(const std::string& rows, const std::string& name = "A") {
  return "<table:table table:name=\"" + name + "\"><table:table-column/>" + rows + "</table:table>";
}

// Rows `from` to `to` of a table of every kind of cell: repeated rows and
// cells, empty runs, covered cells, paragraphs, spaces, notes and long numbers.
std::string OdsRows(std::size_t to, std::size_t from = 1) {
  std::string rows;
  for (std::size_t i = from; i <= to; ++i) {
    rows += i % 13 == 0 ? "<table:table-row table:number-rows-repeated=\"" +
                              std::to_string(i % 4 + 1) + "\">"
                        : "<table:table-row>";
    rows += "<table:table-cell office:value-type=\"string\"><text:p>第" + std::to_string(i) +
            "行 &amp;<text:s text:c=\"2\"/>x</text:p><text:p>二</text:p></table:table-cell>";
    rows += i % 7 == 0 ? "<table:table-cell table:number-columns-repeated=\"3\"/>"
                       : "<table:covered-table-cell/>";
    rows += i % 5 == 0 ? "<table:table-cell office:value-type=\"float\" "
                         "office:value=\"420111197302160000\"/>"
                       : "<table:table-cell office:value-type=\"float\" office:value=\"" +
                             std::to_string(i) + ".5\" table:number-columns-repeated=\"2\"/>";
    rows += i % 11 == 0 ? "\n" : "";
    rows +=
        "<table:table-cell><office:annotation><text:p>注</text:p></office:annotation>"
        "<text:p>y</text:p></table:table-cell></table:table-row>";
    if (i % 17 == 0)
      rows += "<table:table-row table:number-rows-repeated=\"" + std::to_string(i % 3 + 1) +
              "\"><table:table-cell/></table:table-row>";
  }
  return rows;
}

// A table read in pieces gives what one parse gives, its message and line
// too, whatever goes against the cutting at row starts; the tables before and
// after it are stepped over as before.
TEST(SheetSplit, ReadsAnOpenDocumentTableAsOneParseDoes) {
  const std::string many = OdsRows(300);
  const std::string empty = "<table:table-row table:number-rows-repeated=\"";
  const std::vector<std::pair<std::string, std::size_t>> parts = {
      {Content(Table(many)), 0},
      {Content(Table("")), 0},
      {Content(Table(OdsRows(40)) + Table(many, "B") + Table(OdsRows(40), "C")), 1},
      {Content(Table(many) + "<junk>"), 0},
      // A row start where no row of the table starts: in a comment, CDATA, a
      // nested table and a row inside a cell; header rows and groups of rows.
      {Content(Table(OdsRows(30) + "<!-- <table:table-row> -->" + OdsRows(60, 31) +
                     "<table:table-row><table:table-cell><text:p><![CDATA[<table:table-row>]]>"
                     "</text:p><table:table><table:table-row><table:table-cell><text:p>in</"
                     "text:p></table:table-cell></table:table-row></table:table></"
                     "table:table-cell></table:table-row>" +
                     OdsRows(120, 61) + "<table:table-header-rows>" + OdsRows(150, 121) +
                     "</table:table-header-rows><table:table-row-group>" + OdsRows(300, 151) +
                     "</table:table-row-group>")),
       0},
      // Rows inside a note of the table, and a paragraph outside a cell, whose
      // text the rows after them do not keep.
      {Content(Table(many + "<office:annotation>" + many + "</office:annotation>" + many)), 0},
      {Content(Table(many + "<table:table-row><text:p/></table:table-row>" + many)), 0},
      // Faults midway: a broken tag, a row too wide, too many repeated cells.
      {Content(Table(many + "<table:table-row><table:table-cell></table:table-row>" + many)), 0},
      {Content(Table(many +
                     "<table:table-row><table:table-cell table:number-columns-repeated=\"20000\">"
                     "<text:p>w</text:p></table:table-cell></table:table-row>" +
                     many)),
       0},
      {Content(Table(many + empty +
                     "3\"><table:table-cell table:number-columns-repeated=\"9000\">"
                     "<text:p>r</text:p></table:table-cell></table:table-row>" +
                     many + empty +
                     "3000\"><table:table-cell table:number-columns-repeated=\"9000\">"
                     "<text:p>r</text:p></table:table-cell></table:table-row>" +
                     many)),
       0},
      // The row limit reached midway, by empty rows and by repeats.
      {Content(Table(many + empty + "1048000\"/>" + many + many)), 0},
      {Content(Table(many + empty +
                     "1048000\"><table:table-cell><text:p>z</text:p>"
                     "</table:table-cell></table:table-row>" +
                     many)),
       0},
      // Trailing empty rows, a table not closed, line ends of every kind.
      {Content(Table(many + empty + "1048000\"/>")), 0},
      {Content(Table(many)).substr(0, 30000) + "\r\n", 0},
      {Content(Table(OdsRows(200) + "\r<table:table-row>\r\n<table:table-cell></table:table-row>")),
       0},
  };
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto& [xml, table] = parts[i];
    const Reading one = Read(xml, {}, std::string::npos, table);
    for (const std::size_t piece : {1, 100, 3000, 256 << 10})
      for (const unsigned workers : {1u, 3u})
        EXPECT_EQ(Read(xml, {workers, piece}, std::string::npos, table), one)
            << "part " << i << ", pieces of " << piece << ", " << workers << " workers, "
            << one.rows.size() << " rows, " << one.failure;
  }
  const std::string content = Content(Table(OdsRows(2000)));
  ASSERT_GT(content.size(), 300'000u);
  for (const std::size_t failAt : {std::size_t{70'000}, content.size() - 10}) {
    const Reading one = Read(content, {}, failAt, 0);
    EXPECT_EQ(one.failure, "“s”已损坏，无法读取。");
    EXPECT_EQ(Read(content, {2, 5000}, failAt, 0), one) << failAt;
  }
}

}  // namespace
}  // namespace brisalo::tables
