// Any bytes as the shared-string part of a workbook: strings or a TableError,
// never more strings than the part's size allows nor one past the cell limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "formats/tables/tableparts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brisalo::tables;
  std::string xml(reinterpret_cast<const char*>(data), size);
  // The packed size is taken as a tenth of the part, as a well-packed part's.
  try {
    const SharedStrings strings =
        ReadSharedStrings(std::make_unique<MemorySource>(std::move(xml)), "fuzz", size / 10);
    if (strings.Size() > 4096 + 4 * (size / 10)) std::abort();
    for (std::size_t i = 0; i < strings.Size(); ++i)
      if (strings.At(i).size() > 2 * kCellByteLimit) std::abort();
    if (!strings.At(strings.Size()).empty()) std::abort();
  } catch (const brisalo::TableError&) {
  }
  return 0;
}
