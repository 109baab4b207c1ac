#include "phonetool/numberclean.h"

#include <algorithm>
#include <array>

#include "rules/idcore.h"

namespace brisalo {
namespace {

bool IsLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

bool IsDroppedAscii(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '-':
    case '.':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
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
// Tells how it becomes the number as dialled at home, if it is one.
enum class AtHome { kNone, kAsIs, kLeadingZero };
AtHome FixedLineAtHome(std::string_view rest) {
  if (!AllDigits(rest)) return AtHome::kNone;
  if (rest.front() == '0')
    return rest.size() == 11 || rest.size() == 12 ? AtHome::kAsIs : AtHome::kNone;
  // Beijing's 10 is the one area code that starts with 1; other such numbers are mobiles.
  if (rest.front() == '1' && rest.substr(0, 2) != "10") return AtHome::kNone;
  if (rest.size() != 10 && rest.size() != 11) return AtHome::kNone;
  return AtHome::kLeadingZero;
}

}  // namespace

void CleanPastedNumber(std::string_view text, std::string& kept) {
  if (IsCleanNumber(text)) {
    kept.assign(text);
    return;
  }
  kept.clear();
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
    if (!kept.starts_with(prefix)) continue;
    const std::string_view rest = std::string_view(kept).substr(prefix.size());
    if (IsMobileNumber(rest)) {
      kept.erase(0, prefix.size());
      return;
    }
    // A bare 86 before a fixed-line number is too like the digits of one to drop.
    if (prefix == "86" || rest.empty()) continue;
    switch (FixedLineAtHome(rest)) {
      case AtHome::kAsIs:
        kept.erase(0, prefix.size());
        return;
      case AtHome::kLeadingZero:
        kept.replace(0, prefix.size(), 1, '0');
        return;
      case AtHome::kNone:
        break;
    }
  }
}

std::string CleanPastedNumber(std::string_view text) {
  std::string kept;
  CleanPastedNumber(text, kept);
  return kept;
}

bool IsCleanNumber(std::string_view text) {
  return detail::AllDigits(text.data(), text.size()) && !text.starts_with("86") &&
         !text.starts_with("0086");
}

}  // namespace brisalo
