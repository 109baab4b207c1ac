#pragma once

#include <string>
#include <string_view>

namespace brisalo {

// Plain-words explanations for the entry list's tool tips, in code page 936.
// They only describe what the rules decided; no cell depends on them.

// Why an 18-character number that passed the shape test is not valid: the
// refused birth date and its rule, and/or the expected and found check
// character, one per line. Empty for a valid number.
std::string ValidityReason(std::string_view number18);

// Why an entry got "N/A": it is not a 15- or 18-character number.
std::string ShapeReason();

// Said when the first six characters of an 18-character number have no row
// in the region code table, naming the digits the place shown comes from.
// Empty when they have one.
std::string RegionReason(std::string_view number18);

}  // namespace brisalo
