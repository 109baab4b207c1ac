// The words of the entry list's tips: why an entry is not valid.
#pragma once

#include "rules/verdict.h"

#include <string>
#include <string_view>

namespace brisalo {

// Plain-words explanations for the entry list's tool tips, in code page 936.
// They only describe what the rules decided; no cell depends on them.

// Why a verdict is not "valid": the refused birth date and its rule, and/or
// the expected and found check character, one per line; for a wrong shape,
// the character that is not a digit where one must be. Empty for a valid
// verdict. `entry` is the text judged, `number18` its 18-character form (empty
// for a wrong shape).
std::string VerdictReason(const Verdict& verdict, std::string_view entry,
                          std::string_view number18);

// The same for CheckIdNumber's verdict on a text.
std::string ValidityReason(std::string_view number18);

// Why an entry got "N/A": it is not a 15- or 18-character number.
std::string ShapeReason();

// Said when the first six characters of an 18-character number have no row
// in the region code table, naming the digits the place shown comes from.
// Empty when they have one.
std::string RegionReason(std::string_view number18);

}  // namespace brisalo
