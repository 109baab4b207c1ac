#include "phonetool/numberclean.h"

#include <algorithm>
#include <array>

namespace brisalo {
namespace {

bool IsLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

bool IsDroppedAscii(char c) {
  constexpr std::string_view kDropped = " \t-.()[]{}";
  return kDropped.find(c) != std::string_view::npos;
}

// Full-width space, hyphen, full stop and brackets in code page 936.
bool IsDroppedWide(std::string_view pair) {
  static constexpr std::array<std::string_view, 11> kDropped{
      "\xA1\xA1",              // ideographic space
      "\xA3\xAD",              // full-width hyphen-minus
      "\xA3\xAE",              // full-width full stop
      "\xA3\xA8", "\xA3\xA9",  // full-width parentheses
      "\xA3\xDB", "\xA3\xDD",  // full-width square brackets
      "\xA1\xBE", "\xA1\xBF",  // black lenticular brackets
      "\xA1\xB2", "\xA1\xB3",  // tortoise shell brackets
  };
  return std::find(kDropped.begin(), kDropped.end(), pair) != kDropped.end();
}

bool IsMobileNumber(std::string_view text) {
  return text.size() == 11 && text.front() == '1' &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string CleanPastedNumber(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A double-byte character is taken whole, so its second byte is never
    // mistaken for an ASCII bracket.
    if (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
      const std::string_view pair = text.substr(i, 2);
      // Full-width digits and plus sign become ASCII.
      if (pair[0] == '\xA3' && pair[1] >= '\xB0' && pair[1] <= '\xB9')
        kept += static_cast<char>('0' + (pair[1] - '\xB0'));
      else if (pair == "\xA3\xAB")
        kept += '+';
      else if (!IsDroppedWide(pair))
        kept += pair;
      ++i;
    } else if (!IsDroppedAscii(text[i])) {
      kept += text[i];
    }
  }
  for (const std::string_view prefix : {"+86", "0086", "86"}) {
    const std::string_view rest =
        std::string_view(kept).substr(std::min(prefix.size(), kept.size()));
    if (std::string_view(kept).substr(0, prefix.size()) == prefix && IsMobileNumber(rest))
      return std::string(rest);
  }
  return kept;
}

}  // namespace brisalo
