#pragma once

#include <string>
#include <vector>

namespace brisalo {

// The region code table in table order: code rows "CCCCCC,name" and empty
// separator rows, in code page 936.
const std::vector<std::string>& RegionTable();
// Province, prefecture and county names for the first 2, 4 and 6 characters of
// the number, or "N/A" when its first two have no row.
std::string LookupRegion(const std::string& number);

}  // namespace brisalo
