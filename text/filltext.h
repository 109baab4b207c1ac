// `%1` patterns filled in.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace brisalo {

// The pattern with "%1" to "%9" replaced by the values, in one pass: a value is
// never read as a pattern. Works on code page 936 bytes, whose trail bytes are
// never "%" or a digit.
std::string FillText(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace brisalo
