#pragma once

// The pass loop and the pane lines shared by the indexed lookup and the plain
// scan, so that both produce their output the same way.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "phonetool/indexlayout.h"
#include "phonetool/phoneindex.h"
#include "phonetool/texts.h"
#include "platform/filltext.h"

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

// Runs the passes from the starting precision down to the smallest one, stopping
// after the first pass that found rows. `pass(n, result)` appends the places of
// the rows matching at n and returns whether there were any.
template <class Pass>
SearchResult RunPasses(const std::string& number, bool autoPrecision, Pass&& pass) {
  SearchResult result;
  // The blank line, the number line and, most often, one place.
  result.lines.reserve(3);
  result.lines.emplace_back();
  std::string numberLine;
  numberLine.reserve(kNumberLead.size() + number.size());
  numberLine.append(kNumberLead).append(number);
  result.lines.push_back(std::move(numberLine));

  const std::size_t start = autoPrecision ? number.size() : kMinPrecision;
  result.passes.reserve(
      std::min<std::size_t>(start < kMinPrecision ? 0 : start - kMinPrecision + 1, 8));
  bool found = false;
  for (std::size_t n = start; n >= kMinPrecision && !found; --n) {
    result.passes.push_back(static_cast<int>(n));
    found = pass(n, result);
  }
  result.found = found;
  if (!found) result.lines.push_back(NotFoundLine(number));
  return result;
}

}  // namespace brisalo::phone_detail
