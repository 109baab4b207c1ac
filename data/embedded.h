#pragma once

#include <string_view>

namespace brisalo {

// The built-in tables, as committed in this folder: code page 936, one row per
// line, each line ended by LF (a separator row is an empty line).
std::string_view RegionTableBytes();
std::string_view PhoneTableBytes();

}  // namespace brisalo
