#include "formats/delimited.h"

#include "formats/tables/tablereader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace brisalo {
namespace {

TEST(Delimited, CutsAfterTheLastWholeRecord) {
  struct Case {
    std::string block;
    char separator;
    bool atEnd;
    std::size_t want;
  };
  constexpr auto kNone = std::string_view::npos;
  const Case cases[] = {
      {"a\nb\nc", 0, false, 4},
      {"a\nb\nc", 0, true, 5},
      {"a\r\nb\r", 0, false, 3},  // the CR may be half of a CR LF still to come
      {"a\rb\rc", 0, false, 4},
      {"abc", 0, false, kNone},
      {"a,\"x\ny\"\nb,\"p\nq", ',', false, 8},  // an LF between quotes ends nothing
      {"\"x\ny\nz", ',', false, kNone},
      {"\"x\ny\nz", ',', true, 6},
      {"a,\"\"\"\"\nb", ',', false, 7},
      {"a\"b\nc\"d\ne", ',', false, 8},  // a quote inside a cell is text
      {"\"a\"\rb,\"c\r", ',', false, 4},
      {"\"a\"\r", ',', false, kNone},
      {"\"a\"\r\n", ',', false, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RecordsEnd(c.block, c.separator, c.atEnd), c.want) << c.block;
}

TEST(Delimited, FindsTheSeparatorByTheFirstLines) {
  EXPECT_EQ(SniffSeparator("\"a,b\"\tc\n"), '\t');
  // A first line without one is a plain list's; the table reader takes the others' then.
  EXPECT_EQ(SniffSeparator("11010519491231002X\na,b"), 0);
  EXPECT_EQ(FindSeparator("11010519491231002X\na\tb"), '\t');
  EXPECT_EQ(FindSeparator("11010519491231002X"), ',');
  // The one on most lines, not the first one seen.
  EXPECT_EQ(SniffSeparator("a,b;c\n1;2\n3;4\n"), ';');
}

// The command line cuts a stream into blocks of whole records and splits
// them; the rows must be the table reader's, wherever the pieces end.
TEST(Delimited, BlocksCutFromAStreamReadAsTheTableReaderReads) {
  const std::string texts[] = {
      "a,b\r\n1,2\r\n",
      "\"a,b\",\"c\"\"d\"\n\"\"\n",
      "\"x\r\ny\",z\n",
      "a,,b,,\n,\n",
      "a\n\nb",
      "a\rb\r\r\nc",
      "12\"3,4\n\"ab\"c\"d\",e\r\n",
      "x,\"1\r\n2\"\r\ny\n",
      "a,\"b\nc,d\n",
  };
  for (const std::string& text : texts) {
    std::vector<TableRow> want;
    const auto reader = TableReader::FromText(text, ',');
    for (TableRow row; reader->NextRow(row);) want.push_back(row);
    for (std::size_t piece = 1; piece <= text.size(); ++piece) {
      std::vector<TableRow> rows;
      std::vector<std::string_view> cells;
      std::string pending;
      for (std::size_t at = 0; !pending.empty() || at < text.size();) {
        pending += text.substr(at, piece);
        at = std::min(at + piece, text.size());
        const std::size_t cut = RecordsEnd(pending, ',', at == text.size());
        if (cut == std::string_view::npos) continue;
        DelimitedRecords records;
        records.Read(std::string_view(pending).substr(0, cut), ',');
        for (std::size_t i = 0; i < records.Count(); ++i) {
          records.CellsOf(i, cells);
          while (!cells.empty() && cells.back().empty()) cells.pop_back();
          rows.emplace_back(cells.begin(), cells.end());
        }
        pending.erase(0, cut);
      }
      EXPECT_EQ(rows, want) << text << " in pieces of " << piece;
    }
  }
}

// A block read in one pass: cells unquoted, the record that holds a NUL and
// those after it left out, an unclosed quote at the end told; special bytes
// on either side of the 64 bytes read at a time (a CR LF, a doubled quote).
TEST(Delimited, ReadsABlocksRecordsAndCellsInOnePass) {
  using Rows = std::vector<std::vector<std::string>>;
  const std::string pad(63, 'x');
  struct Case {
    std::string block;
    char separator;
    Rows rows;
    std::size_t nulRecord;
    bool open, inQuotes;
  };
  constexpr auto kNone = std::string_view::npos;
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"a,b\r\nc\n", ',', {{"a", "b"}, {"c"}}, kNone, false, false},
      {"\"a,\"\"b\"\"\",c\"d\",\"e\"f\n", ',', {{"a,\"b\"", "c\"d\"", "ef"}}, kNone, false, false},
      {"\"x\ny\";z\r\r\n", ';', {{"x\ny", "z"}, {""}}, kNone, false, false},
      {"a\tb\n\"c\td", '\t', {{"a", "b"}, {"c\td"}}, kNone, true, true},
      {"a,b\nc,d", ',', {{"a", "b"}, {"c", "d"}}, kNone, true, false},
      {"a\nb" + nul + "c\nd\n", ',', {{"a"}}, 1, false, false},
      {"\"a\nb" + nul + "\"\nd\n", ',', {}, 0, false, false},
      {"a,\"b\n\"c\n", 0, {{"a,\"b"}, {"\"c"}}, kNone, false, false},
      {pad + "\r\n" + pad + "\"\"\",b\n", ',', {{pad}, {pad + "\"\"\"", "b"}}, kNone, false, false},
      {"\"" + pad.substr(1) + "\"\"x\",y\n",
       ',',
       {{pad.substr(1) + "\"x", "y"}},
       kNone,
       false,
       false},
  };
  DelimitedRecords records;
  std::vector<std::string_view> cells;
  for (const Case& c : cases) {
    records.Read(c.block, c.separator);
    Rows rows;
    for (std::size_t i = 0; i < records.Count(); ++i) {
      records.CellsOf(i, cells);
      rows.emplace_back(cells.begin(), cells.end());
    }
    EXPECT_EQ(rows, c.rows) << c.block;
    EXPECT_EQ(records.NulRecord(), c.nulRecord) << c.block;
    EXPECT_EQ(records.EndsOpen(), c.open) << c.block;
    EXPECT_EQ(records.EndsInQuotes(), c.inQuotes) << c.block;
  }
}

// A record is as written exactly when its bytes are its cells each put by
// PutDelimitedField with the separator read: then the command line copies
// it whole. Blocks of the bytes that matter, in every order a seed gives.
TEST(Delimited, TellsTheRecordsWhoseBytesAreTheirWrittenCells) {
  const std::string alphabet[] = {"a", ",", ";", "\"", "\"\"", "\n", "\r\n", "\t", "é"};
  std::mt19937 rng(38);
  DelimitedRecords records;
  std::vector<std::string_view> cells;
  std::size_t asWritten = 0, quoted = 0;
  for (int round = 0; round < 20000; ++round) {
    const char separator = round % 3 == 0 ? '\t' : round % 3 == 1 ? ',' : ';';
    std::string block;
    for (std::size_t n = rng() % 12; n > 0; --n) block += alphabet[rng() % std::size(alphabet)];
    records.Read(block, separator);
    for (std::size_t i = 0; i < records.Count(); ++i) {
      records.CellsOf(i, cells);
      std::string written;
      for (std::size_t k = 0; k < cells.size(); ++k) {
        if (k > 0) written += separator;
        PutDelimitedField(written, cells[k], separator);
      }
      const bool same = written == records.Record(i);
      EXPECT_EQ(records.AsWritten(i), same) << block << " record " << i;
      asWritten += same;
      quoted += same && written.find('"') != std::string::npos;
    }
  }
  // Both kinds met, quoted cells among those as written.
  EXPECT_GT(asWritten, 1000u);
  EXPECT_GT(quoted, 100u);
}

}  // namespace
}  // namespace brisalo
