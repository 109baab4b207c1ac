// The region look-up done the plain way, the reference the index must agree with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brisalo {

// The name part of a code row: from position 8 on, at most 32 bytes.
std::string_view RegionNamePart(std::string_view row);
// True when both texts have at least n characters and their first n are the
// same bytes; an empty row therefore matches nothing.
bool MatchesOn(std::string_view row, std::string_view number, std::size_t n);
// The region lookup done the plain way: three scans of the table from its
// first row, on 2, 4 and 6 characters, each stopping at the first match. The
// indexed RegionOf must always agree with it.
std::string LookupRegionByScan(const std::vector<std::string>& table, const std::string& number);

}  // namespace brisalo
