// The pane's lines of a lookup, which the plain scan gives and the window
// builds from the index's answer, so that both produce their output the same way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "phonetool/indexlayout.h"
#include "phonetool/phoneindex.h"
#include "phonetool/texts.h"
#include "text/filltext.h"

namespace brisalo {

// A lookup as the pane shows it: a blank line, the number line, then the
// place of every row found or the not-found line.
struct SearchResult {
  std::vector<std::string> lines;
  std::vector<int> passes;
  // True when some pass matched rows, so the last line is a place, not the not-found line.
  bool found = false;
};

// The pane's lines of the index's answer for this number.
SearchResult PaneResult(std::string_view number, const PhoneAnswer& answer);

}  // namespace brisalo

namespace brisalo::phone_detail {

// Fewest leading characters a pass compares.
inline constexpr std::size_t kMinPrecision = 6;

// "您所查的号码是：", which the number follows on its line.
inline constexpr std::string_view kNumberLead = phonetool_text::kNumberLead;

// "没有找到" + number + "的记录。", the last line of a lookup that found nothing.
inline std::string NotFoundLine(std::string_view number) {
  return FillText(phonetool_text::kNotFound, {number});
}

// True when the row's first n bytes equal the number's; a row or number
// shorter than n bytes never matches.
inline bool SharesPrefix(std::string_view row, std::string_view number, std::size_t n) {
  if (row.size() < n || number.size() < n) return false;
  // Most rows differ within their first four bytes: turn them away without a call.
  if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, row.data(), 4);
    std::memcpy(&b, number.data(), 4);
    if (a != b) return false;
  }
  return std::memcmp(row.data(), number.data(), n) == 0;
}

}  // namespace brisalo::phone_detail
