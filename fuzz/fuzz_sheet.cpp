// The sheet XML of workbooks: any bytes as an Office Open XML worksheet and as
// an OpenDocument content part. Whatever comes in ends with rows or a
// TableError; a row is never wider than a sheet nor ends with an empty cell.
// A worksheet or table read in pieces by threads (of a size the first byte
// sets) gives the rows, long numbers and message of one parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "formats/tables/tableparts.h"

namespace {

using namespace brisalo::tables;

struct Drained {
  std::vector<brisalo::TableRow> rows;
  std::vector<std::vector<std::size_t>> longColumns;
  std::size_t longNumbers = 0;
  std::string failure;
  bool operator==(const Drained&) const = default;
};

void Drain(SheetRows& rows, Drained* drained = nullptr) {
  brisalo::TableRow row;
  while (rows.Next(row)) {
    if (row.size() > kColumnLimit || (!row.empty() && row.back().empty())) std::abort();
    if (drained == nullptr) continue;
    drained->rows.push_back(row);
    drained->longColumns.push_back(rows.LongColumns());
  }
}

// The bytes as a worksheet, or with `table` as that table of a content part.
Drained ReadSheet(const std::string& xml, const SharedStrings& shared, SheetSplit split,
                  std::size_t table = std::string::npos) {
  Drained drained;
  try {
    auto source = std::make_unique<MemorySource>(xml);
    Drain(
        table == std::string::npos
            ? *XlsxSheetRows(std::move(source), shared, "fuzz", drained.longNumbers, nullptr, split)
            : *OdsSheetRows(std::move(source), table, "fuzz", drained.longNumbers, split),
        &drained);
  } catch (const brisalo::TableError& error) {
    drained.failure = error.what();
  }
  return drained;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string xml(reinterpret_cast<const char*>(data), size);
  static const SharedStrings shared = [] {
    SharedStrings strings;
    for (const char* text : {"", "a", "\xD5\xC5\xC8\xFD"}) strings.Add(text);
    return strings;
  }();
  const SheetSplit split{2, 1 + (size > 0 ? data[0] % 64u : 0u)};
  const Drained whole = ReadSheet(xml, shared, {});
  if (size > 0 && ReadSheet(xml, shared, split) != whole) std::abort();
  try {
    OdsSheetNames(std::make_unique<MemorySource>(xml), "fuzz");
  } catch (const brisalo::TableError&) {
  }
  // The first table, and a later one read past the ones before it.
  for (const std::size_t table : {0, 2}) {
    const Drained one = ReadSheet(xml, shared, {}, table);
    if (size > 0 && ReadSheet(xml, shared, split, table) != one) std::abort();
  }
  return 0;
}
