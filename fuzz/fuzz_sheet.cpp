// The sheet XML of workbooks: any bytes as an Office Open XML worksheet and as
// an OpenDocument content part. Whatever comes in ends with rows or a
// TableError; a row is never wider than a sheet nor ends with an empty cell.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "formats/tables/tableparts.h"

namespace {

using namespace brisalo::tables;

void Drain(SheetRows& rows) {
  brisalo::TableRow row;
  while (rows.Next(row))
    if (row.size() > kColumnLimit || (!row.empty() && row.back().empty())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string xml(reinterpret_cast<const char*>(data), size);
  static const SharedStrings shared = [] {
    SharedStrings strings;
    for (const char* text : {"", "a", "\xD5\xC5\xC8\xFD"}) strings.Add(text);
    return strings;
  }();
  std::size_t longNumbers = 0;
  try {
    Drain(*XlsxSheetRows(std::make_unique<MemorySource>(xml), shared, "fuzz", longNumbers));
  } catch (const brisalo::TableError&) {
  }
  try {
    OdsSheetNames(std::make_unique<MemorySource>(xml), "fuzz");
    Drain(*OdsSheetRows(std::make_unique<MemorySource>(xml), 0, "fuzz", longNumbers));
  } catch (const brisalo::TableError&) {
  }
  // A later table, read past the ones before it.
  try {
    Drain(*OdsSheetRows(std::make_unique<MemorySource>(xml), 2, "fuzz", longNumbers));
  } catch (const brisalo::TableError&) {
  }
  return 0;
}
