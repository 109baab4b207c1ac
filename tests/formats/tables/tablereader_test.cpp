#include "formats/tables/tablereader.h"

#include "formats/tables/tableparts.h"
#include "formats/workbook.h"
#include "platform/files.h"
#include "text/codepage.h"
#include "text/textform.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace brisalo {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<TableRow>;

// Test texts are UTF-8 in the source, as the reader gives its cells.
TableRow Row(std::initializer_list<const char*> cells) {
  return TableRow(cells.begin(), cells.end());
}

Rows ReadRows(TableReader& reader) {
  Rows rows;
  TableRow row;
  while (reader.NextRow(row)) rows.push_back(row);
  return rows;
}

// A folder of this run's fixtures, made by the libraries spreadsheets' users have.
class Fixtures {
 public:
  Fixtures() {
    std::string name = (fs::temp_directory_path() / "brisalo-tables-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("no temporary folder");
    folder_ = name;
  }
  ~Fixtures() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path Write(const std::string& name, const std::string& bytes) const {
    const fs::path file = folder_ / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  // make_tables.py <kind> <contents> <file>: the contents are JSON, or the mode
  // of a bomb, a zip64 workbook or a workbook of many parts.
  fs::path Make(const std::string& kind, const std::string& contents,
                const std::string& name) const {
    const fs::path file = folder_ / name;
    std::string argument = contents;
    if (kind != "bomb" && kind != "zip64" && kind != "many")
      argument = Write(name + ".json", contents).string();
    const std::string command = std::string("'") + BRISALO_PYTHON + "' '" + BRISALO_MAKE_TABLES +
                                "' " + kind + " '" + argument + "' '" + file.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return file;
  }

 private:
  fs::path folder_;
};

const Fixtures& Files() {
  static const Fixtures fixtures;
  return fixtures;
}

// ---- Delimited text ----

TEST(CsvReader, ReadsRecordsAsRfc4180) {
  struct Case {
    const char* text;
    Rows rows;
  } const cases[] = {
      {"a,b\r\n1,2\r\n", {Row({"a", "b"}), Row({"1", "2"})}},
      {"\"a,b\",\"c\"\"d\"\n", {Row({"a,b", "c\"d"})}},
      {"\"x\r\ny\",z\n", {Row({"x\r\ny", "z"})}},
      {"a,,b,,\n", {Row({"a", "", "b"})}},  // inner empty cells stay, trailing ones go
      {"a\n\nb", {Row({"a"}), Row({}), Row({"b"})}},
      {"a\rb\r", {Row({"a"}), Row({"b"})}},
      {"12\"3,4\n", {Row({"12\"3", "4"})}},  // a quote inside a cell is text
      {"\"ab\"c,d\n", {Row({"abc", "d"})}},
      {"姓名\t身份证号\n张三\t110105194912310021\n",
       {Row({"姓名", "身份证号"}), Row({"张三", "110105194912310021"})}},
      {"a;b\n1;2\n", {Row({"a", "b"}), Row({"1", "2"})}},
      // Commas inside quoted cells do not make the separator.
      {"\"x,y\"\tb\n\"p,q\"\tc\n", {Row({"x,y", "b"}), Row({"p,q", "c"})}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto reader = TableReader::FromText(Utf8ToCodePage(c.text));
    EXPECT_EQ(ReadRows(*reader), c.rows);
    EXPECT_EQ(reader->Remark(), "");
    EXPECT_EQ(reader->SheetNames(), std::vector<std::string>{""});
  }
  EXPECT_EQ(ReadRows(*TableReader::FromText("a;b,c", ',')), Rows{Row({"a;b", "c"})});
}

TEST(CsvReader, FindsTheEncodingAsTheTextImportDoes) {
  const std::string gbk = Utf8ToCodePage("张三,北京\n");
  const std::string utf8 = "\xE5\xBC\xA0\xE4\xB8\x89,\xE5\x8C\x97\xE4\xBA\xAC\n";
  const std::string le("\xFF\xFE\x20\x5F\x09\x4E,\0\x17\x53\xAC\x4E\n\0", 14);
  const std::string be("\xFE\xFF\x5F\x20\x4E\x09\0,\x53\x17\x4E\xAC\0\n", 14);
  for (const std::string& bytes : {gbk, utf8, "\xEF\xBB\xBF" + utf8, le, be}) {
    const Rows expected{Row({"张三", "北京"})};
    std::vector<std::unique_ptr<TableReader>> readers;
    readers.push_back(TableReader::FromText(bytes));
    readers.push_back(TableReader::Open(Files().Write("form.csv", bytes)));
    for (const auto& reader : readers) {
      EXPECT_EQ(ReadRows(*reader), expected);
      reader->SelectSheet(0);  // from the start again
      EXPECT_EQ(ReadRows(*reader), expected);
    }
  }
}

// A large file is judged UTF-8 in parts read at once: a character across the
// cut between two parts, and the faults on either side of it, judged as whole.
TEST(CsvReader, JudgesALargeFileUtf8InPartsAsAWhole) {
  const std::size_t half = std::size_t{8} << 20;  // two parts' least size
  std::string bytes(2 * half + 2, 'a');
  const std::size_t cut = bytes.size() / 2;
  const auto judge = [&](std::size_t at, std::string_view put) {
    std::string text = bytes;
    text.replace(at, put.size(), put);
    return DelimitedFileIsUtf8(Files().Write("large.csv", text));
  };
  for (std::size_t at = cut - 3; at <= cut; ++at) EXPECT_TRUE(judge(at, "\xF0\x9F\x98\x80")) << at;
  EXPECT_TRUE(judge(cut - 1, "\xE4\xB8\xAD"));
  EXPECT_FALSE(judge(cut - 1,
                     "\xE4"
                     "a"));                       // a sequence cut short at the first part's end
  EXPECT_FALSE(judge(cut, "\x80\x80\x80\x80"));   // four continuations where the second starts
  EXPECT_FALSE(judge(bytes.size() - 1, "\xE4"));  // the last part ends inside one
  EXPECT_FALSE(judge(3, "\xFF"));
}

// A file is read in pieces, never whole: a cell across two pieces, and a
// first non-ASCII character far past the first piece, read as in memory.
TEST(CsvReader, ReadsAFileInPiecesAsItReadsTheTextInMemory) {
  std::string ascii;
  while (ascii.size() < (3u << 20)) ascii += "110105194912310021,\"a\r\nb\",x\r\n";
  for (const std::string& tail : {std::string("\xE5\x8C\x97,1\r\n"), Utf8ToCodePage("北,1\r\n")}) {
    const std::string bytes = ascii + tail;
    const auto fromFile = TableReader::Open(Files().Write("pieces.csv", bytes));
    const Rows rows = ReadRows(*fromFile);
    EXPECT_EQ(rows, ReadRows(*TableReader::FromText(bytes)));
    EXPECT_EQ(rows.back(), Row({"北", "1"}));
    EXPECT_EQ(rows.front(), Row({"110105194912310021", "a\r\nb", "x"}));
  }
}

// A long text is read ahead of its rows: the rows are the same taken on a
// thread other than the one that opened it, read again from the start part
// way, or left unread with the reader closed.
TEST(CsvReader, ReadsALongTextAheadAsItReadsItInMemory) {
  std::string bytes;
  for (std::size_t i = 0; bytes.size() < (5u << 20); ++i)
    bytes += "\xE5\x8C\x97" + std::to_string(i) + ",\"a\nb\",x\r\n";
  const Rows expected = ReadRows(*TableReader::FromText(bytes));
  const auto file = Files().Write("ahead.csv", bytes);
  auto reader = TableReader::Open(file);
  Rows rows;
  std::thread([&] { rows = ReadRows(*reader); }).join();
  EXPECT_EQ(rows, expected);
  reader = TableReader::Open(file);
  TableRow row;
  for (int i = 0; i < 70'000; ++i) ASSERT_TRUE(reader->NextRow(row));
  reader->SelectSheet(0);
  EXPECT_EQ(ReadRows(*reader), expected);
  reader = TableReader::Open(file);
  ASSERT_TRUE(reader->NextRow(row));
  reader.reset();  // its reading ahead stops
}

// A long file is judged UTF-8 or not in two halves at once: a character
// across the middle, or bytes there that break UTF-8, judged as in memory.
TEST(CsvReader, JudgesALongFileAsItJudgesTheTextInMemory) {
  const auto rowsOrRefusal = [](TableReader& reader) {
    try {
      return ::testing::PrintToString(ReadRows(reader));
    } catch (const TableError& error) {
      const std::string message = error.what();
      return message.substr(message.find("第 "));  // after the text's name
    }
  };
  std::string filler;
  while (filler.size() < (5u << 20)) filler += "1234567,abc\n";
  filler = "\xE5\x8C\x97," + filler;
  // The middle of what follows the first piece of 1 MB.
  const std::size_t middle = (1u << 20) + (filler.size() - (1u << 20)) / 2;
  for (const std::string bytes : {"\xE5\x8C\x97", "\x80", "\xE5\x8C", "\xF0\x9F\x98\x80"}) {
    for (std::size_t at = middle - 3; at <= middle + 2; ++at) {
      std::string text = filler;
      text.replace(at, bytes.size(), bytes);
      SCOPED_TRACE(at - middle);
      const std::string expected = rowsOrRefusal(*TableReader::FromText(text));
      EXPECT_EQ(rowsOrRefusal(*TableReader::Open(Files().Write("halves.csv", text))), expected);
    }
  }
}

// After a UTF-8 mark the text is checked as read: a character across two
// pieces is whole.
TEST(CsvReader, ReadsUtf8AfterItsMarkAcrossPieces) {
  std::string bytes = "\xEF\xBB\xBF";
  std::size_t count = 0;
  for (; bytes.size() < (3u << 20); ++count) bytes += "北,1\n";
  const Rows rows = ReadRows(*TableReader::Open(Files().Write("marked.csv", bytes)));
  ASSERT_EQ(rows.size(), count);
  EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](const TableRow& row) {
    return row == Row({"北", "1"});
  }));
}

// Text neither UTF-8 nor GBK throughout but well formed as GB 18030 (its
// four-byte characters reach what GBK lacks) reads as GB 18030, in memory and
// from a file whose first such character lies past the first piece.
TEST(CsvReader, ReadsGb18030WithEveryCharacter) {
  const std::string utf8 = "王䶮,𠮷田\n张𬌗,😀שלום\n";
  std::string national;
  CodePageStream("UTF-8", kGb18030).Convert(utf8, national, true);
  ASSERT_FALSE(IsStrictUtf8(national));
  ASSERT_FALSE(IsCp936(national));
  const Rows expected{Row({"王䶮", "𠮷田"}), Row({"张𬌗", "😀שלום"})};
  EXPECT_EQ(ReadRows(*TableReader::FromText(national)), expected);
  EXPECT_EQ(ReadRows(*TableReader::Open(Files().Write("national.csv", national))), expected);
  const std::string ascii(3u << 20, 'a');
  const Rows far = ReadRows(*TableReader::Open(Files().Write("far.csv", ascii + "\n" + national)));
  ASSERT_EQ(far.size(), 3u);
  EXPECT_EQ(far[2], expected[1]);
}

// As the command line refuses them: a NUL byte, and bytes of no encoding
// (neither UTF-8, GB 18030 nor code page 936), end the table at their row.
TEST(CsvReader, RefusesANulByteOrBytesOfNoEncodingByTheirRow) {
  const std::string far = std::string(3u << 20, '1') + "\n";
  struct Case {
    std::string bytes;
    std::size_t rowsBefore;
    const char* message;
  } const cases[] = {
      {std::string("a,b\n1,2\n3,x\0y\n", 14), 2, "第 3 行含有 NUL 字节，不是文本。"},
      {"a,b\n1,\xB1\xB1\n3,\xFF\n", 2, "第 3 行既不是有效的 UTF-8 文本，也不是有效的 GBK 文本。"},
      {"a\n\x80\n\xB1", 2, "第 3 行既不是有效的 UTF-8 文本"},  // a lead byte cut by the end
      {"a,\"b\n\x80\xB1\x20\"\n", 0, "第 1 行既不是有效的 UTF-8 文本"},  // the row that holds it
      {far + "\x80\n" + "\xB1\x7F\n", 2, "第 3 行既不是有效的 UTF-8 文本"},
      // A UTF-8 mark decides the encoding: bytes that break it are no text either.
      {"\xEF\xBB\xBF"
       "a,b\n1,\xE5\x8C\x97\n\xFF,3\n",
       2, "第 3 行既不是有效的 UTF-8 文本"},
      {"\xEF\xBB\xBF" + far + "\xE5\x8C\n", 1, "第 2 行既不是有效的 UTF-8 文本"},
  };
  for (const Case& c : cases) {
    for (int fromFile = 0; fromFile < 2; ++fromFile) {
      const auto reader = fromFile ? TableReader::Open(Files().Write("bad.csv", c.bytes))
                                   : TableReader::FromText(c.bytes);
      std::size_t rows = 0;
      std::string message;
      try {
        for (TableRow row; reader->NextRow(row);) ++rows;
      } catch (const TableError& error) {
        message = error.what();
      }
      EXPECT_EQ(rows, c.rowsBefore) << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
  }
  // The euro sign of code page 936 alone is no fault.
  EXPECT_EQ(ReadRows(*TableReader::FromText("a,\x80\n")), Rows{Row({"a", "€"})});
}

TEST(CsvReader, AnUnterminatedQuoteTakesTheRestAsOneCellAndSaysSo) {
  const auto reader = TableReader::FromText("a,b\nc,\"d\ne,f\n");
  EXPECT_EQ(ReadRows(*reader), (Rows{Row({"a", "b"}), Row({"c", "d\ne,f\n"})}));
  EXPECT_NE(reader->Remark().find("第 2 行的引号没有结束"), std::string::npos) << reader->Remark();
}

// One line of many megabytes or of too many columns stops with a message at
// the limit, not at the end of the file.
TEST(CsvReader, RefusesACellOrRowWithoutBound) {
  struct Case {
    std::string line;
    const char* message;
  } const cases[] = {
      {std::string(9u << 20, '7'), "有一个单元格超过 8 MB"},
      {"\"" + std::string(9u << 20, '7'), "可能是引号没有结束"},
      {std::string(40000, ','), "超过 16384 列"},
  };
  for (const Case& c : cases) {
    const auto reader = TableReader::Open(Files().Write("long.csv", "a\n" + c.line));
    try {
      ReadRows(*reader);
      ADD_FAILURE() << c.message;
    } catch (const TableError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("第 2 行"), std::string::npos) << error.what();
    }
  }
}

// ---- Workbooks ----

// One row a case: the cell as the spreadsheet library writes it, as a person
// sees it, and whether it counts as a long number.
struct CellCase {
  const char* json;
  const char* xlsx;  // as openpyxl stores it: 15 significant digits
  const char* xls;   // through a double, as the older format stores every number
  bool longNumber;
};
const CellCase kCellCases[] = {
    {"110105491231002", "110105491231002", "110105491231002", false},
    {"13800000000", "13800000000", "13800000000", false},
    {"110105491231002.0", "110105491231002", "110105491231002", false},
    {"999999999999999", "999999999999999", "999999999999999", false},
    {"1234567890123456", "1234567890123456", "1234567890123456", true},
    {"110105194912310021", "110105194912310000", "110105194912310020", true},
    {"1.1010519491231002e17", "110105194912310000", "110105194912310020", true},
    {"-42", "-42", "-42", false},
    {"0", "0", "0", false},
    {"1.5", "1.5", "1.5", false},
    {"0.1", "0.1", "0.1", false},
    {"3.14159", "3.14159", "3.14159", false},
    {"\"110105194912310021\"", "110105194912310021", "110105194912310021", false},
    {"\"张三\"", "张三", "张三", false},
    {"\" a\\nb \"", " a\nb ", " a\nb ", false},
    {"true", "TRUE", "TRUE", false},
};

std::string CellContents() {
  std::string rows;
  for (const CellCase& c : kCellCases)
    rows += std::string(rows.empty() ? "" : ",") + "[" + c.json + "]";
  return R"({"sheets": [{"title": "名单", "rows": [)" + rows +
         R"(]}, {"title": "第二页", "rows": [["a", null, "c"], [], [1]]}]})";
}

void ExpectCells(TableReader& reader, bool xls) {
  EXPECT_EQ(reader.SheetNames(),
            (std::vector<std::string>{Utf8ToCodePage("名单"), Utf8ToCodePage("第二页")}));
  const Rows rows = ReadRows(reader);
  ASSERT_EQ(rows.size(), std::size(kCellCases));
  std::size_t longNumbers = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const char* expected = xls ? kCellCases[i].xls : kCellCases[i].xlsx;
    EXPECT_EQ(rows[i], *expected ? Row({expected}) : Row({})) << kCellCases[i].json;
    longNumbers += kCellCases[i].longNumber;
  }
  EXPECT_EQ(reader.LongNumberCells(), longNumbers);
  reader.SelectSheet(1);
  EXPECT_EQ(ReadRows(reader), (Rows{Row({"a", "", "c"}), Row({}), Row({"1"})}));
  reader.SelectSheet(0);
  EXPECT_EQ(ReadRows(reader).size(), std::size(kCellCases));
  EXPECT_THROW(reader.SelectSheet(2), TableError);
}

TEST(WorkbookReader, ReadsCellsAsAPersonSeesThem) {
  const std::string contents = CellContents();
  ExpectCells(*TableReader::Open(Files().Make("xlsx", contents, "cells.xlsx")), false);
  ExpectCells(*TableReader::Open(Files().Make("xls", contents, "cells.xls")), true);
}

// The parts of a workbook as Excel and others write them, beyond what the
// library above writes.
TEST(WorkbookReader, ReadsTheFormsCellsTakeInOfficeOpenXml) {
  const char* shared = R"(["<si><t>共享</t></si>",
    "<si><r><t>富</t></r><r><t xml:space=\"preserve\">文本 </t></r><rPh sb=\"0\" eb=\"1\"><t>fu</t></rPh></si>",
    "<si><t>a_x000D__x000A_b _x005F_x0041_</t></si>"])";
  const std::string sheet1 =
      R"(<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c><c r=\"D1\" t=\"s\"><v>2</v></c></row>)"
      R"(<row r=\"3\"><c t=\"inlineStr\"><is><t>行内</t></is></c><c t=\"str\"><f>A1</f><v>公式</v></c><c><f>1+2</f><v>3</v></c><c t=\"b\"><v>0</v></c><c t=\"e\"><v>#N/A</v></c><c s=\"1\"><v>1.10105194912310021E+17</v></c><c r=\"H3\"/></row>)"
      R"(<row r=\"4\"><c r=\"XFD4\"><v>7</v></c></row>)";
  const std::string contents = std::string(R"({"shared": )") + shared +
                               R"(, "sheets": [{"name": "甲", "xml": ")" + sheet1 +
                               R"("}, {"name": "乙", "xml": "<row><c><v>2</v></c></row>"}]})";
  const auto reader = TableReader::Open(Files().Make("rawxlsx", contents, "forms.xlsx"));
  EXPECT_EQ(reader->SheetNames(),
            (std::vector<std::string>{Utf8ToCodePage("甲"), Utf8ToCodePage("乙")}));
  const Rows rows = ReadRows(*reader);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], Row({"共享", "", "富文本 ", "a\r\nb _x0041_"}));
  EXPECT_EQ(rows[1], Row({}));
  EXPECT_EQ(rows[2], Row({"行内", "公式", "3", "FALSE", "#N/A", "110105194912310020"}));
  EXPECT_EQ(rows[3].size(), 16384u);
  EXPECT_EQ(rows[3].back(), "7");
  EXPECT_EQ(reader->LongNumberCells(), 1u);
  reader->SelectSheet(1);
  EXPECT_EQ(ReadRows(*reader), Rows{Row({"2"})});
}

TEST(WorkbookReader, ExpandsTheRepeatsOfOpenDocument) {
  const std::string tables =
      R"(<table:table table:name=\"表一\">)"
      R"(<table:table-row><table:table-cell office:value-type=\"string\"><text:p>a<text:s text:c=\"2\"/>b</text:p><text:p>c</text:p></table:table-cell>)"
      R"(<table:table-cell table:number-columns-repeated=\"2\"/><table:table-cell office:value-type=\"float\" office:value=\"110105491231002\" table:number-columns-repeated=\"2\"><text:p>1.1E+14</text:p></table:table-cell>)"
      R"(<table:table-cell table:number-columns-repeated=\"16000\"/></table:table-row>)"
      R"(<table:table-row table:number-rows-repeated=\"2\"><table:table-cell/></table:table-row>)"
      R"(<table:table-row table:number-rows-repeated=\"2\"><table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"><text:p>TRUE</text:p></table:table-cell>)"
      R"(<table:table-cell office:value-type=\"float\" office:value=\"110105194912310021\"/><table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"/>)"
      R"(<table:table-cell office:value-type=\"string\"><office:annotation><text:p>note</text:p></office:annotation><text:p>x</text:p></table:table-cell></table:table-row>)"
      R"(<table:table-row table:number-rows-repeated=\"1048571\"><table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row>)"
      R"(</table:table><table:table table:name=\"表二\"><table:table-row><table:table-cell office:value-type=\"string\"><text:p>z</text:p></table:table-cell></table:table-row></table:table>)";
  // Without its name, a zip is told an OpenDocument spreadsheet by its parts.
  const auto reader =
      TableReader::Open(Files().Make("rawods", R"({"tables": ")" + tables + "\"}", "ods"));
  EXPECT_EQ(reader->SheetNames(),
            (std::vector<std::string>{Utf8ToCodePage("表一"), Utf8ToCodePage("表二")}));
  const TableRow repeated = Row({"TRUE", "110105194912310021", "0.25", "x"});
  EXPECT_EQ(ReadRows(*reader), (Rows{Row({"a  b\nc", "", "", "110105491231002", "110105491231002"}),
                                     Row({}), Row({}), repeated, repeated}));
  EXPECT_EQ(reader->LongNumberCells(), 2u);
  reader->SelectSheet(1);
  EXPECT_EQ(ReadRows(*reader), Rows{Row({"z"})});
}

// Numbers as their shortest exact digits, each by itself: a shorter number
// after a longer one keeps nothing of it, in every format.
struct NumberCase {
  const char* stored;  // as the XML holds it; the double of the .xls
  const char* shown;
  bool longNumber;
};
const NumberCase kNumberCases[] = {
    {"1.2345E+17", "123450000000000000", true},
    {"1.234E+17", "123400000000000000", true},
    {"1.2E+17", "120000000000000000", true},
    {"5", "5", false},
    {"4.2011119730216E+17", "420111197302160000", true},
    {"1.5", "1.5", false},
    {"-12.34", "-12.34", false},
    {"1E+20", "100000000000000000000", true},
    {"1E-7", "0.0000001", false},
    {"110105194912310", "110105194912310", false},
    {"1.10105194912310021E+17", "110105194912310020", true},
    {"0.1", "0.1", false},
};

void ExpectNumbers(TableReader& reader) {
  TableRow row;
  for (const NumberCase& c : kNumberCases) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(reader.NextRow(row));
    EXPECT_EQ(row, TableRow({"n", c.shown}));
    EXPECT_EQ(reader.LongNumberColumns(),
              c.longNumber ? std::vector<std::size_t>{1} : std::vector<std::size_t>{});
  }
  EXPECT_FALSE(reader.NextRow(row));
}

TEST(WorkbookReader, ANumberReadsAsItsShortestDigitsWhateverCameBefore) {
  std::string xlsx, ods, json;
  for (const NumberCase& c : kNumberCases) {
    xlsx += std::string(R"(<row><c t=\"inlineStr\"><is><t>n</t></is></c><c><v>)") + c.stored +
            "</v></c></row>";
    ods +=
        std::string(
            R"(<table:table-row><table:table-cell office:value-type=\"string\"><text:p>n</text:p></table:table-cell>)") +
        R"(<table:table-cell office:value-type=\"float\" office:value=\")" + c.stored +
        R"(\"/></table:table-row>)";
    json += std::string(json.empty() ? "" : ",") + "[\"n\", " + c.stored + "]";
  }
  ExpectNumbers(*TableReader::Open(Files().Make(
      "rawxlsx", R"({"sheets": [{"name": "S", "xml": ")" + xlsx + "\"}]}", "numbers.xlsx")));
  ExpectNumbers(*TableReader::Open(Files().Make(
      "rawods", R"({"tables": "<table:table table:name=\"S\">)" + ods + "</table:table>\"}",
      "numbers.ods")));
  // xlwt writes such numbers as the .xls records that once ended the program.
  ExpectNumbers(*TableReader::Open(Files().Make(
      "xls", R"({"sheets": [{"title": "S", "rows": [)" + json + "]}]}", "numbers.xls")));
  std::string shown;
  for (const double value : {1e300, -1e300, 1.7976931348623157e308, 5e-324}) {
    shown.clear();
    tables::AppendNumber(value, shown);
    double back = 0;
    std::from_chars(shown.data(), shown.data() + shown.size(), back);
    EXPECT_EQ(back, value) << shown;
  }
}

// A number in a date or time format reads as the date or time it shows: the
// built-in formats and any custom one with y, m, d, h or s outside quotes and
// brackets, in the 1900 and the 1904 date systems.
struct DateCase {
  double serial;  // in the 1900 system
  const char* format;
  const char* shown;
};
const DateCase kDateCases[] = {
    {44371, "yyyy-mm-dd", "2021-06-24"},
    {44371, "mm-dd-yy", "2021-06-24"},  // built-in 14
    {44371.5, "yyyy-mm-dd hh:mm:ss", "2021-06-24 12:00:00"},
    {44371.75, "m/d/yy h:mm", "2021-06-24 18:00:00"},  // built-in 22
    {44371.999999, "yyyy-mm-dd hh:mm:ss", "2021-06-25 00:00:00"},
    {44371.25, "h:mm:ss", "06:00:00"},  // built-in 21
    {44371.5, "yyyy\"年\"m\"月\"d\"日\"", "2021-06-24"},
    {44371, "[$-804]yyyy/m/d", "2021-06-24"},
    {1.5, "[h]:mm:ss", "36:00:00"},
    {44371, "\"d\"0", "44371"},
    {44371, "[Red]0.00", "44371"},
    {44371, "0.00E+00", "44371"},
    {44371, "#,##0", "44371"},
    {61, "yyyy-mm-dd", "1900-03-01"},
    {59, "yyyy-mm-dd", "1900-02-28"},
};

bool IsDate(std::string_view shown) { return shown.find_first_of("-:") != std::string_view::npos; }

TEST(WorkbookReader, ReadsDatesAndTimesByTheirNumberFormat) {
  for (const bool date1904 : {false, true}) {
    SCOPED_TRACE(date1904 ? "1904" : "1900");
    std::string rows;
    for (const DateCase& c : kDateCases) {
      // The same day in the 1904 system; 1900's first days have no such day.
      const double serial = date1904 && c.serial > 1462 ? c.serial - 1462 : c.serial;
      if (date1904 && (c.serial <= 1462 || !IsDate(c.shown))) continue;
      std::string format;
      for (const char* p = c.format; *p != '\0'; ++p) {
        if (*p == '"') format += '\\';
        format += *p;
      }
      char value[64];
      std::snprintf(value, sizeof value, "%.17g", serial);
      rows += std::string(rows.empty() ? "" : ",") + R"([{"value": )" + value + R"(, "format": ")" +
              format + "\"}]";
    }
    const std::string contents = std::string(R"({"date1904": )") + (date1904 ? "true" : "false") +
                                 R"(, "sheets": [{"title": "S", "rows": [)" + rows + "]}]}";
    for (const char* kind : {"xlsx", "xls"}) {
      SCOPED_TRACE(kind);
      const auto reader =
          TableReader::Open(Files().Make(kind, contents, std::string("dates.") + kind));
      const Rows read = ReadRows(*reader);
      std::size_t at = 0;
      for (const DateCase& c : kDateCases) {
        if (date1904 && (c.serial <= 1462 || !IsDate(c.shown))) continue;
        ASSERT_LT(at, read.size());
        EXPECT_EQ(read[at++], Row({c.shown})) << c.format;
      }
    }
  }
  // The cell formats of a styles part as Excel writes them, beside built-in ones.
  const std::string styles =
      R"(<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy/mm/dd\"/></numFmts>)"
      R"(<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>)"
      R"(<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"20\"/><xf numFmtId=\"47\"/></cellXfs>)";
  const std::string sheet =
      R"(<row><c><v>44371</v></c><c s=\"1\"><v>44371</v></c><c s=\"2\"><v>0.5</v></c>)"
      R"(<c s=\"3\"><v>0.000694444444</v></c><c s=\"1\" t=\"d\"><v>2021-06-24T00:00:00</v></c>)"
      R"(<c s=\"1\"><v>-1</v></c><c s=\"9\"><v>7</v></c></row>)";
  const auto book = TableReader::Open(Files().Make("rawxlsx",
                                                   R"({"date1904": true, "styles": ")" + styles +
                                                       R"(", "sheets": [{"name": "S", "xml": ")" +
                                                       sheet + "\"}]}",
                                                   "styled.xlsx"));
  EXPECT_EQ(ReadRows(*book),
            Rows{Row({"44371", "2025-06-25", "12:00:00", "00:01:00", "2021-06-24", "-1", "7"})});
  // OpenDocument keeps the date itself.
  const std::string tables =
      R"(<table:table table:name=\"S\"><table:table-row>)"
      R"(<table:table-cell office:value-type=\"date\" office:date-value=\"2021-06-24\"><text:p>2021年6月24日</text:p></table:table-cell>)"
      R"(<table:table-cell office:value-type=\"date\" office:date-value=\"2021-06-24T10:30:05.6\"/>)"
      R"(<table:table-cell office:value-type=\"date\" office:date-value=\"2021-06-24T10:30\"/>)"
      R"(<table:table-cell office:value-type=\"time\" office:time-value=\"PT10H30M00S\"/>)"
      R"(<table:table-cell office:value-type=\"time\" office:time-value=\"PT36H00M00.4S\"/>)"
      R"(<table:table-cell table:formula=\"of:=1/0\" office:value-type=\"float\" office:value=\"0\" calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell>)"
      R"(</table:table-row></table:table>)";
  const auto ods =
      TableReader::Open(Files().Make("rawods", R"({"tables": ")" + tables + "\"}", "dates.ods"));
  EXPECT_EQ(ReadRows(*ods), Rows{Row({"2021-06-24", "2021-06-24 10:30:06", "2021-06-24T10:30",
                                      "10:30:00", "12:00:00", "#DIV/0!"})});
}

// An escaped NUL, which no cell text may hold, reads as U+FFFD.
TEST(WorkbookReader, AnEscapedNulIsNeverANul) {
  const auto reader = TableReader::Open(Files().Make(
      "rawxlsx",
      R"({"shared": ["<si><t>a_x0000_b</t></si>"], "sheets": [{"name": "S", "xml": "<row><c t=\"s\"><v>0</v></c><c t=\"inlineStr\"><is><t>c_x0000_</t></is></c></row>"}]})",
      "nul.xlsx"));
  TableRow row;
  ASSERT_TRUE(reader->NextRow(row));
  EXPECT_EQ(row, (TableRow{"a\uFFFDb", "c\uFFFD"}));
  for (const std::string& cell : row) EXPECT_EQ(cell.find('\0'), std::string::npos);
}

// Workbooks of the corpus: an Excel 5.0/95 one with a formula's cached
// result, a minimal package, one with backslashes in its entries' names, and
// the protected ones of each kind.
TEST(WorkbookReader, ReadsTheCorpusFormsAndTellsEveryProtectedWorkbook) {
  const fs::path corpus = BRISALO_TABLE_CORPUS;
  // Formulas' cached results, numbers here, in an Excel 97-2003 one.
  const auto formulas = TableReader::Open(corpus / "xls_formula.xls");
  EXPECT_EQ(ReadRows(*formulas), (Rows{Row({"10"}), Row({"20"}), Row({"110"}), Row({"65"})}));
  const auto biff5 = TableReader::Open(corpus / "issue_643_biff5_formula.xls");
  EXPECT_EQ(ReadRows(*biff5),
            (Rows{Row({"1", "2", "3"}), Row({"TRUE", "FALSE", "", "sheetjs"}),
                  Row({"foo", "bar", "2014-02-19", "0.3"}), Row({"baz", "1", "qux"})}));
  for (const char* name : {"pass_protected.xlsx", "pass_protected.ods", "issue_385.xls"}) {
    SCOPED_TRACE(name);
    try {
      TableReader::Open(corpus / name);
      ADD_FAILURE() << "read";
    } catch (const TableError& error) {
      EXPECT_NE(std::string(error.what()).find("设有密码"), std::string::npos) << error.what();
    }
  }
  // A package whose workbook its relationships put at the top, not in xl/.
  const auto minimal = TableReader::Open(corpus / "minimal_package.xlsx");
  EXPECT_EQ(minimal->SheetNames(), std::vector<std::string>{"Sheet1"});
  EXPECT_GT(ReadRows(*minimal).size(), 1u);
  // A package whose entries a Windows writer named with backslashes.
  const auto backslashes = TableReader::Open(corpus / "issue_530.xlsx");
  const Rows report = ReadRows(*backslashes);
  ASSERT_GT(report.size(), 1u);
  EXPECT_EQ(report[0].at(0), "报表导出人：");
  // An ordinary .xls under the newer name, whose cell holds the stream's name.
  const auto named = TableReader::Open(Files().Make(
      "xls", R"({"sheets": [{"title": "S", "rows": [["EncryptedPackage"]]}]})", "plain.xlsx"));
  EXPECT_EQ(ReadRows(*named), Rows{Row({"EncryptedPackage"})});
}

// What the project's own export writes reads back equal, cell for cell,
// over several sheets.
TEST(WorkbookReader, ReadsTheProjectsOwnExportBackCellForCell) {
  const std::vector<std::vector<std::string>> rows = {
      {"110105194912310021", "张三", "北京市东城区"},
      {"11010519491231002X", "", "有效"},
      {"007", "_x0041_ 与 _x", "a\r\nb\tc"},
      {"13800000000", "1.5", "=1+2"},
      {"\xEE\x80\x80", "李四", ""},
      // The library's escape of the control character must not close a "_x0041".
      {"_x0041\x08", "_x0042\r", "\x01_x0043\x01"},
  };
  const fs::path file = Files().Write("export.xlsx", "");
  WorkbookLayout layout;
  layout.header = {"原身份证号码", "姓名", "备注"};
  layout.sheetRows = 2;
  const std::size_t sheets = WriteTextWorkbook(file, layout, [&](const RowWriter& write) {
    for (const auto& row : rows) {
      std::vector<std::string_view> cells(row.begin(), row.end());
      write(cells);
    }
  });
  ASSERT_EQ(sheets, 3u);
  const auto reader = TableReader::Open(file);
  ASSERT_EQ(reader->SheetNames().size(), sheets);
  for (std::size_t sheet = 0; sheet < sheets; ++sheet) {
    reader->SelectSheet(sheet);
    const Rows read = ReadRows(*reader);
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read[0], Row({"原身份证号码", "姓名", "备注"}));
    for (std::size_t i = 1; i < read.size(); ++i) {
      TableRow expected;
      for (const std::string& cell : rows[sheet * 2 + i - 1]) expected.push_back(cell);
      while (!expected.empty() && expected.back().empty()) expected.pop_back();
      EXPECT_EQ(read[i], expected);
    }
  }
  EXPECT_EQ(reader->LongNumberCells(), 0u);
}

// ---- Bad input ----

// Letters that pack no better than text does, so no bomb guard stops them.
std::string Letters(std::size_t size) {
  std::string letters(size, 'a');
  std::uint32_t state = 1;
  for (char& letter : letters) {
    state = state * 1103515245u + 12345u;
    letter = static_cast<char>('a' + (state >> 16) % 26);
  }
  return letters;
}

TEST(TableReader, RefusesBadInputWithAClearMessage) {
  const Fixtures& files = Files();
  const std::string book =
      files.Make("xlsx", R"({"sheets": [{"title": "S", "rows": [["a"]]}]})", "good.xlsx").string();
  const std::string bytes = ReadWholeFile(book);
  const std::string laughs =
      R"(<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&b;</t></is></c></row></sheetData></worksheet>)";
  // The name of the encrypted package in an OLE2 file's bytes is no directory entry.
  std::string ole2(4096, '\0');
  ole2.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  ole2.replace(1024, 32, std::string("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32));
  // A sibling of an OLE2 file's root entry, which libgsf would read and keep.
  std::string rootSibling = ReadWholeFile(
      files.Make("xls", R"({"sheets": [{"title": "S", "rows": [["a"]]}]})", "good.xls"));
  const auto byte = [&](std::size_t at) { return std::size_t{std::uint8_t(rootSibling[at])}; };
  const std::size_t firstDirectorySector =
      byte(0x30) | byte(0x31) << 8 | byte(0x32) << 16 | byte(0x33) << 24;
  const std::size_t root = (firstDirectorySector + 1) << byte(0x1E);
  rootSibling.replace(root + 0x44, 4, std::string("\x01\0\0\0", 4));
  const fs::path corpus = BRISALO_TABLE_CORPUS;
  std::string manyTables;
  for (int i = 0; i <= 65'536; ++i) manyTables += "<table:table/>";
  struct Case {
    fs::path file;
    const char* message;
  } const cases[] = {
      {files.Make("zip", R"({"notes.txt": "a"})", "notbook.xlsx"), "不是有效的工作簿"},
      {files.Write("text.xlsx", "just text"), "不是有效的工作簿"},
      {files.Write("cut.xlsx", bytes.substr(0, bytes.size() / 2)), "已损坏"},
      {files.Write("crc.xlsx",
                   std::string(bytes).replace(bytes.find("sheetData") + 40, 4, "\xFF\x00\xFF\x00")),
       "已损坏"},
      {files.Make("bomb", "encrypted", "locked.xlsx"), "设有密码"},
      {files.Make(
           "rawods",
           R"({"tables": "", "manifest": "<manifest:file-entry manifest:full-path=\"content.xml\"><manifest:encryption-data/></manifest:file-entry>"})",
           "locked.ods"),
       "设有密码"},
      {files.Write("package.xlsx", ole2), "不是有效的 Excel 97-2003 工作簿"},
      {files.Write("protected.xlsx", ReadWholeFile(corpus / "pass_protected.xlsx")), "设有密码"},
      {files.Make("bomb", "header", "bomb.xlsx"), "解压后过大"},
      // A declared size smaller than the entry stops the inflation there.
      {files.Make("bomb", "inflate", "hidden.xlsx"), "已损坏"},
      {files.Make("rawxlsx", R"({"sheets": [{"name": "S", "xml": ")" + laughs + "\"}]}",
                  "laughs.xlsx"),
       "文档类型或实体声明"},
      {files.Make("rawxlsx", R"({"sheets": [{"name": "S", "xml": "<row><c r=\"XFE1\"/>"}]})",
                  "wide.xlsx"),
       "超过 16384 列"},
      {files.Make("rawxlsx", R"({"sheets": [{"name": "S", "xml": "<row><c>"}]})", "open.xlsx"),
       "不是有效的工作簿"},
      {files.Write("bad.xls", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 and nothing else"),
       "不是有效的 Excel 97-2003 工作簿"},
      {files.Write("sibling.xls", rootSibling), "不是有效的 Excel 97-2003 工作簿"},
      {files.Write("bad.ods", "PK\x03\x04 cut short"), "已损坏"},
      // References the workbook cannot satisfy.
      {files.Make(
           "rawxlsx",
           R"({"shared": ["<si><t>a</t></si>"], "sheets": [{"name": "S", "xml": "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row>"}]})",
           "shared.xlsx"),
       "已损坏：第 1 行的单元格引用的共享字符串不存在"},
      {files.Make(
           "rawxlsx",
           R"({"shared": ["<si><t>a</t></si>"], "sheets": [{"name": "S", "xml": "<row><c t=\"s\"><v>x</v></c></row>"}]})",
           "notindex.xlsx"),
       "已损坏"},
      {files.Make(
           "zip",
           R"({"xl/workbook.xml": "<workbook><sheets><sheet name=\"S\" r:id=\"rId1\" xmlns:r=\"r\"/></sheets></workbook>", "xl/_rels/workbook.xml.rels": "<Relationships><Relationship Id=\"rId1\" Type=\"t/worksheet\" Target=\"worksheets/gone.xml\"/></Relationships>"})",
           "nopart.xlsx"),
       "已损坏：缺少工作表“S”的部分 xl/worksheets/gone.xml"},
      {files.Make(
           "rawxlsx",
           R"({"no_shared": true, "sheets": [{"name": "S", "xml": "<row><c t=\"s\"><v>0</v></c></row>"}]})",
           "noshared.xlsx"),
       "缺少共享字符串部分"},
      // Bounds of what a small file can make the reader hold or do.
      {files.Make("many", "depth", "deep.xlsx"), "XML 元素嵌套超过 256 层"},
      {files.Make("many", "strings", "strings.xlsx"), "中的共享字符串超过"},
      {files.Make("many", "moresheets", "sheets.xlsx"), "中的工作表超过 65536 个"},
      {files.Make("rawods", R"({"tables": ")" + manyTables + R"("})", "sheets.ods"),
       "中的工作表超过 65536 个"},
      {files.Make(
           "rawxlsx",
           R"({"sheets": [{"name": "S", "xml": ""}], "shared": ["<si><t>a</t></si>", "<si><t>)" +
               Letters(9u << 20) + R"(</t></si>"]})",
           "longstring.xlsx"),
       "中的第 2 个共享字符串超过 8 MB"},
      // The guard on the real sizes that a zip64 field holds.
      {files.Make("bomb", "zip64", "bomb64.xlsx"), "解压后过大"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    try {
      const auto reader = TableReader::Open(c.file);
      ReadRows(*reader);
      ADD_FAILURE() << "read";
    } catch (const TableError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      EXPECT_NE(message.find(c.file.string()), std::string::npos) << message;
      EXPECT_EQ(message.find("引号"), std::string::npos) << message;  // no quotes in a workbook
      EXPECT_TRUE(IsStrictUtf8(message));
    }
  }
  EXPECT_THROW(TableReader::Open(files.Write("", "") / "missing.csv"), FileOpenError);
}

// An import's one door: a table by its name or first bytes, nothing for a
// plain list or for a file that cannot be opened, which the text import reports.
TEST(TableReader, OpensATableOnceAndNoPlainList) {
  const std::string sheet = R"({"sheets": [{"title": "S", "rows": [["a"]]}]})";
  for (const fs::path& file :
       {Files().Make("xlsx", sheet, "book.xlsx"), Files().Make("xlsx", sheet, "book.dat"),
        Files().Make("xls", sheet, "sheet"), Files().Write("list.csv", "a\n")}) {
    SCOPED_TRACE(file.string());
    const std::unique_ptr<TableReader> reader = OpenTable(file);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ReadRows(*reader), (Rows{Row({"a"})}));
  }
  EXPECT_EQ(OpenTable(Files().Write("list.txt", "110105\n")), nullptr);
  EXPECT_EQ(OpenTable(Files().Write("", "") / "missing.txt"), nullptr);
  EXPECT_THROW(OpenTable(Files().Write("", "") / "missing.xlsx"), FileOpenError);
}

// Workbooks that are whole though unusual: zip64 fields, many sheets, a row
// opened and closed inside a cell.
TEST(TableReader, ReadsUnusualWholeWorkbooks) {
  const Fixtures& files = Files();
  for (const char* mode : {"sizes", "place"}) {
    SCOPED_TRACE(mode);
    const auto reader = TableReader::Open(files.Make("zip64", mode, std::string(mode) + ".xlsx"));
    EXPECT_EQ(ReadRows(*reader), Rows({Row({"11010519491231002X", "7"})}));
  }
  const auto many = TableReader::Open(files.Make("many", "sheets", "sheets.xlsx"));
  ASSERT_EQ(many->SheetNames().size(), 65'536u);
  EXPECT_EQ(many->SheetNames().back(), "S65535");
  EXPECT_EQ(ReadRows(*many), Rows({Row({"a"})}));
  // An end acts only on the element whose start it ends: the stray row is no row.
  const auto stray = TableReader::Open(files.Make(
      "rawxlsx",
      R"({"sheets": [{"name": "S", "xml": "<row><c r=\"B1\"><row r=\"7\"></row><v>1</v></c></row><row><c><v>3</v></c></row>"}]})",
      "stray.xlsx"));
  EXPECT_EQ(ReadRows(*stray), Rows({Row({"", "1"}), Row({"3"})}));
  const auto strayOds = TableReader::Open(files.Make(
      "rawods",
      R"({"tables": "<table:table table:name=\"T\"><table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"><table:table-row/></table:table-cell></table:table-row></table:table>"})",
      "stray.ods"));
  EXPECT_EQ(ReadRows(*strayOds), Rows({Row({"1"})}));
}

// Expat holds a tag whole until it ends: one that does not end for 64 MB stops
// the reading there.
TEST(TableReader, RefusesATagWithoutBound) {
  std::string xml = "<worksheet><sheetData><row><c r=\"" + std::string(65u << 20, 'A');
  tables::SharedStrings shared;
  std::size_t longNumbers = 0;
  const auto rows = tables::XlsxSheetRows(std::make_unique<tables::MemorySource>(std::move(xml)),
                                          shared, "“s”", longNumbers);
  TableRow row;
  try {
    rows->Next(row);
    ADD_FAILURE();
  } catch (const TableError& error) {
    EXPECT_NE(std::string(error.what()).find("超过 64 MB"), std::string::npos) << error.what();
  }
}

// An OpenDocument content part is read past the tables it does not need
// without expat parsing their cells: a table's end is found past markup that
// only looks like one, and whatever its bytes, the names, the other tables'
// rows and the line of a fault stay what a full parse gives.
TEST(TableReader, StepsOverTheOpenDocumentTablesItDoesNotRead) {
  const auto part = [](const std::string& tables) {
    return "<?xml version=\"1.0\"?><office:document-content "
           "xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\" xmlns:t=\"t\"><office:body>"
           "<office:spreadsheet>" +
           tables + "</office:spreadsheet></office:body></office:document-content>";
  };
  const auto cell = [](const std::string& inside) {
    return "<table:table-row><table:table-cell office:value-type=\"string\">" + inside +
           "</table:table-cell></table:table-row>";
  };
  const std::string second =
      "<table:table table:name=\"B\">" + cell("<text:p>b</text:p>") + "</table:table>";
  struct Case {
    std::string first;  // the table before B
    std::vector<std::string> names;
  } const cases[] = {
      {"<table:table table:name=\"A\">" +
           cell("<text:p><!-- </table:table> --><![CDATA[</table:table>]]>a</text:p>") +
           "<table:table-row table:style-name=\"&gt;</table:table>\" text:x='\">'/>"
           "<?pi </table:table> ?></table:table>",
       {"A", "B"}},
      {"<table:table table:name=\"A\">" +
           cell("<table:table "
                "table:name=\"inner\"><table:table-row/></table:table><text:p>a</text:p>") +
           "</table:table >",
       {"A", "B"}},
      {"<table:table table:name=\"A\"/>", {"A", "B"}},
      {"<t:table t:name=\"A\"><t:table-row/><tablex:y xmlns:tablex=\"y\"/><x:table "
       "xmlns:x=\"x\"></x:table></t:table>",
       {"A", "B"}},
      {"<table:table-row/>", {"B"}},
  };
  for (const Case& c : cases) {
    const std::string xml = part(c.first + second);
    EXPECT_EQ(tables::OdsSheetNames(std::make_unique<tables::MemorySource>(xml), "s"), c.names)
        << c.first;
    std::size_t longNumbers = 0;
    const auto rows = tables::OdsSheetRows(std::make_unique<tables::MemorySource>(xml),
                                           c.names.size() - 1, "s", longNumbers);
    TableRow row;
    ASSERT_TRUE(rows->Next(row)) << c.first;
    EXPECT_EQ(row, Row({"b"})) << c.first;
    EXPECT_FALSE(rows->Next(row));
  }
  // A tag across the pieces the part is read in, wherever it is cut.
  std::string big;
  while (big.size() < (std::size_t{64} << 10) - 200) big += cell("<text:p>a</text:p>");
  for (std::size_t pad = 0; pad < 120; ++pad) {
    const std::string xml =
        part("<table:table table:name=\"A\">" + big +
             cell("<text:p>" + std::string(pad, 'p') + "</text:p>") +
             "<table:table t:q=\"</table:table>\"></table:table></table:table>" + second);
    ASSERT_EQ(tables::OdsSheetNames(std::make_unique<tables::MemorySource>(xml), "s"),
              (std::vector<std::string>{"A", "B"}))
        << pad;
  }
  // The line of a fault after a table stepped over is the part's own line;
  // a fault inside one is met when that table is read.
  const std::string lines = "<table:table table:name=\"A\">\n" + cell("<text:p>a\r\nb</text:p>") +
                            "<table:table-row\n table:x=\"\n\"/>\r<!--\n--></table:table\n>";
  const std::string broken = part(lines + "<text:p>");
  try {
    tables::OdsSheetNames(std::make_unique<tables::MemorySource>(broken), "“s”");
    ADD_FAILURE();
  } catch (const TableError& error) {
    EXPECT_NE(std::string(error.what()).find("（第 8 行"), std::string::npos) << error.what();
  }
  const std::string inside = part("<table:table table:name=\"A\"><table:table-row>" +
                                  std::string("</table:table-cell>") + "</table:table>" + second);
  EXPECT_EQ(tables::OdsSheetNames(std::make_unique<tables::MemorySource>(inside), "s"),
            (std::vector<std::string>{"A", "B"}));
  std::size_t longNumbers = 0;
  TableRow row;
  EXPECT_THROW(
      tables::OdsSheetRows(std::make_unique<tables::MemorySource>(inside), 0, "s", longNumbers)
          ->Next(row),
      TableError);
  ASSERT_TRUE(
      tables::OdsSheetRows(std::make_unique<tables::MemorySource>(inside), 1, "s", longNumbers)
          ->Next(row));
  EXPECT_EQ(row, Row({"b"}));
}

// A table large enough to be read in pieces over the cores (a few hundred
// kilobytes packed) gives its rows and long numbers, the other tables too.
TEST(TableReader, ReadsALargeOpenDocumentTable) {
  std::string tables = "<table:table table:name='A'/><table:table table:name='B'>";
  Rows expected;
  std::uint64_t state = 1;
  for (std::size_t i = 1; i <= 30'000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const std::string number = std::to_string(state >> 11);
    const std::string name = "第" + std::to_string(i) + "行";
    tables += i % 9 == 0 ? "<table:table-row table:number-rows-repeated='2'>" : "<table:table-row>";
    tables += "<table:table-cell office:value-type='string'><text:p>" + name +
              "</text:p></table:table-cell><table:table-cell/><table:table-cell "
              "office:value-type='float' office:value='" +
              number + "'/></table:table-row>";
    for (int copy = i % 9 == 0 ? 2 : 1; copy > 0; --copy) expected.push_back({name, "", number});
    if (i % 1000 == 0) {
      tables += "<table:table-row table:number-rows-repeated='3'/>";
      expected.insert(expected.end(), 3, TableRow{});
    }
  }
  tables +=
      "</table:table><table:table table:name='C'><table:table-row><table:table-cell "
      "office:value-type='string'><text:p>c</text:p></table:table-cell></table:table-row>"
      "</table:table>";
  while (!expected.empty() && expected.back().empty()) expected.pop_back();
  const auto reader =
      TableReader::Open(Files().Make("rawods", R"({"tables": ")" + tables + "\"}", "large.ods"));
  reader->SelectSheet(1);
  EXPECT_EQ(ReadRows(*reader), expected);
  std::size_t longNumbers = 0;
  for (const TableRow& row : expected) longNumbers += !row.empty() && row[2].size() >= 16;
  EXPECT_EQ(reader->LongNumberCells(), longNumbers);
  reader->SelectSheet(2);
  EXPECT_EQ(ReadRows(*reader), Rows{Row({"c"})});
}

// ---- Hidden and active sheets ----

// What the workbook says of its sheets: hidden ones, and the one it opens at.
TEST(TableReader, TellsHiddenSheetsAndTheActiveOne) {
  const std::string sheets =
      R"("sheets": [{"title": "说明", "rows": [["x"]], "state": "hidden"},
                    {"title": "花名册", "rows": [["y"]]},
                    {"title": "宏", "rows": [["z"]], "state": "veryHidden"}])";
  const std::string ods =
      R"({"styles": "<style:style style:name='ta1' style:family='table'><style:table-properties table:display='true'/></style:style><style:style style:name='ta2' style:family='table'><style:table-properties table:display='false'/></style:style>",
          "tables": "<table:table table:name='说明' table:style-name='ta2'/><table:table table:name='花名册' table:style-name='ta1'/><table:table table:name='其他'/>",
          "active": "其他"})";
  struct Case {
    std::unique_ptr<TableReader> reader;
    std::vector<bool> hidden;
    std::size_t active;
  };
  Case cases[] = {
      {TableReader::Open(Files().Make("xlsx", "{" + sheets + R"(, "active": 1})", "shown.xlsx")),
       {true, false, true},
       1},
      {TableReader::Open(Files().Make(
           "xlsx", R"({"sheets": [{"title": "a", "rows": []}, {"title": "b", "rows": []}]})",
           "default.xlsx")),
       {false, false},
       0},
      {TableReader::Open(Files().Make("rawods", ods, "shown.ods")), {true, false, false}, 2},
      {TableReader::Open(
           Files().Make("rawods", R"({"tables": "<table:table table:name='a'/>"})", "plain.ods")),
       {false},
       0},
      {TableReader::Open(Files().Make("xls", "{" + sheets + R"(, "active": 1})", "hidden.xls")),
       {true, false, true},
       1},
      {TableReader::FromText("a,b\n"), {false}, 0},
  };
  for (const Case& c : cases) {
    std::vector<bool> hidden;
    for (std::size_t sheet = 0; sheet < c.reader->SheetNames().size(); ++sheet)
      hidden.push_back(c.reader->SheetHidden(sheet));
    EXPECT_EQ(hidden, c.hidden);
    EXPECT_EQ(c.reader->ActiveSheet(), c.active);
    EXPECT_FALSE(c.reader->SheetHidden(99));
  }
}

TEST(TableReader, TellsTheFormatByNameThenByFirstBytes) {
  struct Case {
    const char* name;
    std::string_view first;
    TableFormat format;
  } const cases[] = {
      {"a.XLSX", "", TableFormat::kXlsx},
      {"a.xlsm", "", TableFormat::kXlsx},
      {"a.ods", "", TableFormat::kOds},
      {"a.Xls", "", TableFormat::kXls},
      {"a.csv", "", TableFormat::kCsv},
      {"a.tsv", "", TableFormat::kCsv},
      {"a.txt", "PK\x03\x04", TableFormat::kXlsx},
      {"a", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", TableFormat::kXls},
      {"a.txt", "110105", TableFormat::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(TableFormatOf(c.name, c.first), c.format) << c.name;
}

}  // namespace
}  // namespace brisalo
