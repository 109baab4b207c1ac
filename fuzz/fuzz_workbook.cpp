// The workbook writer read back by the table reader: rows of text cells made
// from any bytes (a tab between cells, a line end between rows, the first row
// the header, a few Chinese characters, controls and "_x" escapes among them)
// come back cell for cell, sheet by sheet, each sheet under the header.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "formats/tables/tablereader.h"
#include "formats/workbook.h"
#include "fuzzfile.h"
#include "text/codepage.h"

namespace {

using brisalo::TableRow;
using Rows = std::vector<std::vector<std::string>>;

Rows RowsOf(const std::uint8_t* data, std::size_t size) {
  static const char* const kChinese[] = {"张", "王", "李", "赵", "号", "码", "市", "区"};
  Rows rows(1, std::vector<std::string>(1));
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    if (byte == '\n') {
      rows.emplace_back(1);
    } else if (byte == '\t') {
      rows.back().emplace_back();
    } else if (byte >= 0x80 && byte < 0x88) {
      rows.back().back() += kChinese[byte - 0x80];
    } else if (byte >= 0x88 || byte == 0) {
      rows.back().back() += static_cast<char>('a' + byte % 26);
    } else {
      rows.back().back() += static_cast<char>(byte);
    }
  }
  return rows;
}

// A row as the reader gives it: code page 936, no empty cells at its end.
TableRow AsRead(const std::vector<std::string>& cells) {
  TableRow row;
  for (const std::string& cell : cells) row.push_back(brisalo::Utf8ToCodePage(cell));
  while (!row.empty() && row.back().empty()) row.pop_back();
  return row;
}

// Says what differs before the fault is raised.
[[noreturn]] void Differ(const std::vector<TableRow>& expected, const std::vector<TableRow>& read) {
  for (const auto* rows : {&expected, &read}) {
    std::fprintf(stderr, rows == &expected ? "expected:\n" : "read:\n");
    for (const TableRow& row : *rows) {
      for (const std::string& cell : row) {
        std::fprintf(stderr, " [");
        for (const char c : cell) std::fprintf(stderr, "%02x", static_cast<unsigned char>(c));
        std::fprintf(stderr, "]");
      }
      std::fprintf(stderr, "\n");
    }
  }
  std::abort();
}

void DropEmptyEnd(std::vector<TableRow>& rows) {
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static brisalo::fuzz::ScratchFile file("out.xlsx");
  brisalo::WorkbookLayout layout;
  layout.sheetRows = 1 + data[0] % 3;
  Rows rows = RowsOf(data + 1, size - 1);
  layout.header = rows.front();
  const std::size_t width = layout.header.size();
  for (auto& row : rows) row.resize(width);
  const std::size_t sheets =
      brisalo::WriteTextWorkbook(file.Path(), layout, [&](const brisalo::RowWriter& write) {
        std::vector<std::string_view> cells(width);
        for (std::size_t r = 1; r < rows.size(); ++r) {
          for (std::size_t k = 0; k < width; ++k) cells[k] = rows[r][k];
          write(cells);
        }
      });
  const std::size_t dataRows = rows.size() - 1;
  const std::size_t expectedSheets =
      dataRows == 0 ? 1 : (dataRows + layout.sheetRows - 1) / layout.sheetRows;
  if (sheets != expectedSheets) std::abort();
  const auto reader = brisalo::TableReader::Open(file.Path());
  if (reader->SheetNames().size() != sheets) std::abort();
  for (std::size_t sheet = 0; sheet < sheets; ++sheet) {
    std::vector<TableRow> expected{AsRead(layout.header)};
    for (std::size_t r = 1 + sheet * layout.sheetRows;
         r < rows.size() && r <= (sheet + 1) * layout.sheetRows; ++r)
      expected.push_back(AsRead(rows[r]));
    reader->SelectSheet(sheet);
    std::vector<TableRow> read;
    TableRow row;
    while (reader->NextRow(row)) read.push_back(row);
    DropEmptyEnd(expected);
    DropEmptyEnd(read);
    if (read != expected) Differ(expected, read);
  }
  return 0;
}
