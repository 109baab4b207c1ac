#pragma once

#include <string>
#include <string_view>

namespace brisalo {

// A number pasted into the number box, as written elsewhere ("+86 138-1234-5678",
// "(010) 6552.9988"), made fit for a lookup: spaces, hyphens, dots and
// brackets go, in their ASCII and full-width forms, full-width digits and
// plus signs become ASCII, and a leading "+86",
// "0086" or "86" before an 11-digit mobile number is dropped. Other bytes,
// and a country code before anything else, stay. Code page 936 in and out.
std::string CleanPastedNumber(std::string_view text);

}  // namespace brisalo
