// The records of an .xls workbook stream (BIFF5 and BIFF8), out of its OLE2
// container: any bytes end with rows of every sheet or a TableError, never
// wider than a sheet nor ending with an empty cell.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/tables/tableparts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brisalo::tables;
  try {
    const auto reader =
        XlsStreamReader(std::string(reinterpret_cast<const char*>(data), size), "fuzz");
    for (std::size_t sheet = 0; sheet < reader->SheetNames().size(); ++sheet) {
      reader->SelectSheet(sheet);
      brisalo::TableRow row;
      while (reader->NextRow(row))
        if (row.size() > kColumnLimit || (!row.empty() && row.back().empty())) std::abort();
    }
  } catch (const brisalo::TableError&) {
  }
  return 0;
}
