// A pasted phone number made fit for a look-up.
#pragma once

#include <string>
#include <string_view>

namespace brisalo {

// A number pasted into the number box, as written elsewhere ("+86 138-1234-5678",
// "(010) 6552.9988"), made fit for a lookup: spaces, hyphens, dots and
// brackets go, in their ASCII and full-width forms, full-width digits and
// plus signs become ASCII, a leading "+86", "0086" or "86" before an 11-digit mobile number is
// dropped, and "+86" or "0086" before a fixed-line number becomes its leading 0
// ("+86 10 5101 3800" is "01051013800"). Other bytes, and a country code before
// anything else, stay. Code page 936 in and out.
std::string CleanPastedNumber(std::string_view text);
// The same into `cleaned`, whose memory is reused.
void CleanPastedNumber(std::string_view text, std::string& cleaned);

// True for ASCII digits that CleanPastedNumber gives back as they are: all but
// those starting with a country code. A quick test for the common cell, which
// then needs no copy; false does not mean that cleaning changes the text.
bool IsCleanNumber(std::string_view text);

}  // namespace brisalo
