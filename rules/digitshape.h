// The digit shape of a number: its length, all digits but the last.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace brisalo {

// True when the text is exactly `length` bytes and all but its last byte are
// ASCII digits; the last byte is not examined. The shape of an identity-card
// number (15 or 18) and of a number Fenlowa looks up (11 or 12). The ID rules
// keep a word-at-a-time test of the same shape for their hot path.
inline bool HasDigitShape(std::string_view text, int length) {
  if (length < 0 || text.size() != static_cast<std::size_t>(length)) return false;
  return std::all_of(text.begin(), text.end() - (length > 0 ? 1 : 0),
                     [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace brisalo
