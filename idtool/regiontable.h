// The built-in region code table and the look-up of a number's region.
#pragma once

#include "idtool/regionlayout.h"

#include <string>
#include <string_view>
#include <vector>

namespace brisalo {

// The region code table in table order: code rows "CCCCCC,name" and empty
// separator rows, in code page 936.
const std::vector<std::string>& RegionTable();
// Province, prefecture and county names for the first 2, 4 and 6 characters of
// the number, or "N/A" when its first two have no row: a text that lives as
// long as the program, in constant time.
std::string_view RegionOf(std::string_view number);
// The index RegionOf answers from, built with the program; its ids are the
// first of every region cell's (RegionId).
const RegionCodeIndex& RegionCodes();

}  // namespace brisalo
