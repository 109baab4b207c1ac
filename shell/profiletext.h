// One value written into the text of an INI file.
#pragma once

#include <string>
#include <string_view>

namespace brisalo {

// The text of a profile (INI) file after one value has been written into it,
// following the Windows profile writer: section and key names match without
// regard to ASCII case; a missing section goes to the end of the file, a
// missing key to the end of its section, an existing key is rewritten in
// place. Every other line stays byte for byte; written lines end in CR LF.
std::string WithProfileValue(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value);

}  // namespace brisalo
