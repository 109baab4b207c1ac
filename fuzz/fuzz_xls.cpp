// Any bytes as an Excel 97-2003 workbook through the table reader: every
// sheet's rows or a TableError.
#include <cstddef>
#include <cstdint>

#include "formats/tables/tablereader.h"
#include "fuzzfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static brisalo::fuzz::ScratchFile file("book.xls");
  file.Hold(data, size);
  try {
    const auto reader = brisalo::TableReader::Open(file.Path(), brisalo::TableFormat::kXls);
    brisalo::fuzz::DrainEverySheet(*reader);
  } catch (const brisalo::TableError&) {
  }
  return 0;
}
