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

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsMobileNumber(std::string_view text) {
  return text.size() == 11 && text.front() == '1' && AllDigits(text);
}

// A fixed-line number after the country code, as written abroad: the area code
// without its leading 0 ("10 5101 3800", "755 8888 9999"), or with it in brackets.
// Gives the number as dialled at home, or nothing.
std::string FixedLineAtHome(std::string_view rest) {
  if (!AllDigits(rest)) return {};
  if (rest.front() == '0') return rest.size() == 11 || rest.size() == 12 ? std::string(rest) : "";
  // Beijing's 10 is the one area code that starts with 1; other such numbers are mobiles.
  if (rest.front() == '1' && rest.substr(0, 2) != "10") return {};
  if (rest.size() != 10 && rest.size() != 11) return {};
  std::string home(1, '0');
  home.append(rest);
  return home;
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
    if (std::string_view(kept).substr(0, prefix.size()) != prefix) continue;
    if (IsMobileNumber(rest)) return std::string(rest);
    // A bare 86 before a fixed-line number is too like the digits of one to drop.
    if (prefix == "86" || rest.empty()) continue;
    if (std::string home = FixedLineAtHome(rest); !home.empty()) return home;
  }
  return kept;
}

}  // namespace brisalo
