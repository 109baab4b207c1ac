/*
 * Puts a verdict that was already reached into words, by filling message templates with pieces of
 * the number. VerdictReason either explains a wrong shape alone or joins a line on the date and a
 * line on the check character. RegionReason works apart from verdicts, looking up ever shorter
 * beginnings of the number in the region table.
 */
#include "idtool/reasons.h"

#include "idtool/regionscan.h"
#include "idtool/regiontable.h"
#include "idtool/texts.h"
#include "rules/idcore.h"
#include "text/filltext.h"

#include <algorithm>

namespace brisalo {
namespace {

using namespace idtool_text;

std::string DateRuleText(DateRule rule, std::string_view date) {
  switch (rule) {
    case DateRule::kYear:
      return std::string(kYearOutOfRange);
    case DateRule::kMonth:
      return std::string(kMonthOutOfRange);
    case DateRule::kDay:
      return std::string(kDayOutOfRange);
    case DateRule::kDay31:
      // The date is eight digits, year first, so the month is at offset 4. For 19900431 it is read
      // as a number and shows as 4, without its zero.
      return FillText(kNo31stDay, {std::to_string(detail::Number(date.data() + 4, 2))});
    case DateRule::kFebruary30:
      return std::string(kNoFebruary30);
    case DateRule::kFebruary29:
      return FillText(kNoFebruary29, {date.substr(0, 4)});
    case DateRule::kAccepted:
      break;
  }
  return {};
}

// A check character as the tip names it: a byte that is no visible ASCII
// character would not survive the code page on its own.
std::string CharacterText(char c) {
  if (c == ' ') return std::string(kSpace);
  if (c > ' ' && c < 0x7f) return std::string(1, c);
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Made unsigned first, as a negative char would give a negative index. Byte 0xA3 becomes "A3";
  // the array has no terminator, hence the explicit length of 2.
  const auto byte = static_cast<unsigned char>(c);
  const char hex[] = {kHex[byte >> 4], kHex[byte & 15]};
  return FillText(kByte, {std::string_view(hex, 2)});
}

// The character that starts at a byte of an entry: a double-byte one whole.
std::string CharacterAt(std::string_view entry, std::size_t index) {
  const auto lead = static_cast<unsigned char>(entry[index]);
  // A lead byte at the very end, or one without a fitting trail byte, is named by itself as a hex
  // byte.
  if (lead >= 0x81 && lead <= 0xFE && index + 1 < entry.size()) {
    const auto trail = static_cast<unsigned char>(entry[index + 1]);
    if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) return std::string(entry.substr(index, 2));
  }
  return CharacterText(entry[index]);
}

std::string ShapeText(std::uint8_t position, std::string_view entry) {
  // Positions count from 1, so position 5 is byte 4. Zero or a position past the end points at no
  // character, and the general wording is used.
  if (position == 0 || position > entry.size()) return ShapeReason();
  return FillText(kNotADigit, {std::to_string(position), CharacterAt(entry, position - 1u)});
}

bool InTable(std::string_view number, std::size_t n) {
  const auto& table = RegionTable();
  return std::any_of(table.begin(), table.end(),
                     [&](const std::string& row) { return MatchesOn(row, number, n); });
}

}  // namespace

std::string VerdictReason(const Verdict& verdict, std::string_view entry,
                          std::string_view number18) {
  // This return must come first: number18 is empty for a wrong shape, and substr(6, 8) would throw
  // on it.
  if (verdict.WrongShape()) return ShapeText(verdict.position, entry);
  std::string reason;
  if (verdict.DateRefused()) {
    const std::string_view date = number18.substr(6, 8);
    reason = FillText(kImpossibleDate, {date, DateRuleText(verdict.date, date)});
  }
  if (verdict.CheckWrong()) {
    if (!reason.empty()) reason += '\n';
    reason += FillText(kWrongCheck,
                       {std::string_view(&verdict.expected, 1), CharacterText(verdict.found)});
  }
  return reason;
}

std::string ValidityReason(std::string_view number18) {
  // The text serves as both entry and number, so a position in the verdict refers to this same
  // text.
  return VerdictReason(JudgeIdNumber(number18), number18, number18);
}

std::string ShapeReason() { return std::string(kWrongShape); }

std::string RegionReason(std::string_view number18) {
  if (number18.size() < 6 || InTable(number18, 6)) return {};
  const std::string reason = FillText(kCodeNotInTable, {number18.substr(0, 6)});
  // Four digits are tried before two so that the closest match is named. For a number starting
  // 411699 without a row of its own, 4116 is looked for first, then 41.
  if (InTable(number18, 4)) return reason + FillText(kRegionFromFour, {number18.substr(0, 4)});
  if (InTable(number18, 2)) return reason + FillText(kRegionFromTwo, {number18.substr(0, 2)});
  return reason + FillText(kNoRegionForTwo, {number18.substr(0, 2)});
}

}  // namespace brisalo
