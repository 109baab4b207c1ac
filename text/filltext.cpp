/*
 * Fills patterns in one pass that reads only the pattern, so inserted values are never rescanned.
 */
#include "text/filltext.h"

namespace brisalo {

std::string FillText(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(pattern.size() + 16 * values.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    const std::size_t index = static_cast<std::size_t>(next - '1');
    // With two values, "%3" gives index 2 and stays as written.
    if (pattern[i] == '%' && next >= '1' && next <= '9' && index < values.size()) {
      out += values.begin()[index];
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace brisalo
