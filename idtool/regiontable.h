#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brisalo {

// The region code table in table order: code rows "CCCCCC,name" and empty
// separator rows, in code page 936.
const std::vector<std::string>& RegionTable();
// Province, prefecture and county names for the first 2, 4 and 6 characters of
// the number, or "N/A" when its first two have no row: a string that lives as
// long as the program; constant time when the first six characters are digits.
const std::string& RegionOf(std::string_view number);

}  // namespace brisalo
