// Any bytes as a workbook file: the zip container with its bounds (sizes,
// zip64 fields, the inflation guard, encryption), then the parts of an Office
// Open XML or OpenDocument workbook and every sheet's rows. Whatever comes in
// ends with rows or a TableError, in bounded memory.
#include <cstddef>
#include <cstdint>

#include "formats/tables/tablereader.h"
#include "fuzzfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static brisalo::fuzz::ScratchFile file("book.xlsx");
  file.Hold(data, size);
  try {
    const auto reader = brisalo::TableReader::Open(file.Path(), brisalo::TableFormat::kXlsx);
    brisalo::fuzz::DrainEverySheet(*reader);
  } catch (const brisalo::TableError&) {
  }
  return 0;
}
