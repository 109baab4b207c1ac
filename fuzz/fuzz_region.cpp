// The indexed region look-up against the three plain scans of the table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "idtool/regionscan.h"
#include "idtool/regiontable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string number(reinterpret_cast<const char*>(data), size);
  const std::string expected = brisalo::LookupRegionByScan(brisalo::RegionTable(), number);
  if (brisalo::RegionOf(number) != expected) std::abort();
  return 0;
}
