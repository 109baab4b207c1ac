#include "idtool/reasons.h"

#include "idtool/regionscan.h"
#include "idtool/regiontable.h"
#include "idtool/texts.h"
#include "platform/filltext.h"
#include "rules/idcore.h"

#include <algorithm>

namespace brisalo {
namespace {

using namespace idtool_text;

std::string DateRuleText(detail::DateRule rule, std::string_view date) {
  switch (rule) {
    case detail::DateRule::kYear:
      return std::string(kYearOutOfRange);
    case detail::DateRule::kMonth:
      return std::string(kMonthOutOfRange);
    case detail::DateRule::kDay:
      return std::string(kDayOutOfRange);
    case detail::DateRule::kDay31:
      return FillText(kNo31stDay, {std::to_string(detail::Number(date.data() + 4, 2))});
    case detail::DateRule::kFebruary30:
      return std::string(kNoFebruary30);
    case detail::DateRule::kFebruary29:
      return FillText(kNoFebruary29, {date.substr(0, 4)});
    case detail::DateRule::kAccepted:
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
  const auto byte = static_cast<unsigned char>(c);
  const char hex[] = {kHex[byte >> 4], kHex[byte & 15]};
  return FillText(kByte, {std::string_view(hex, 2)});
}

std::string CheckText(char expected, char found) {
  if (expected == 'x' && found == 'X') return std::string(kUpperCaseX);
  return FillText(kWrongCheck, {std::string_view(&expected, 1), CharacterText(found)});
}

bool InTable(std::string_view number, std::size_t n) {
  const auto& table = RegionTable();
  return std::any_of(table.begin(), table.end(),
                     [&](const std::string& row) { return MatchesOn(row, number, n); });
}

}  // namespace

std::string ValidityReason(std::string_view number18) {
  if (!IsDigitShapeView(number18, 18)) return ShapeReason();
  std::string reason;
  const std::string_view date = number18.substr(6, 8);
  const detail::DateRule rule = detail::BirthDateRule(date.data());
  if (rule != detail::DateRule::kAccepted)
    reason = FillText(kImpossibleDate, {date, DateRuleText(rule, date)});
  const char expected = detail::CheckCharOf(number18.data());
  if (number18[17] != expected) {
    if (!reason.empty()) reason += '\n';
    reason += CheckText(expected, number18[17]);
  }
  return reason;
}

std::string ShapeReason() { return std::string(kWrongShape); }

std::string RegionReason(std::string_view number18) {
  if (number18.size() < 6 || InTable(number18, 6)) return {};
  const std::string reason = FillText(kCodeNotInTable, {number18.substr(0, 6)});
  if (InTable(number18, 4)) return reason + FillText(kRegionFromFour, {number18.substr(0, 4)});
  if (InTable(number18, 2)) return reason + FillText(kRegionFromTwo, {number18.substr(0, 2)});
  return reason + FillText(kNoRegionForTwo, {number18.substr(0, 2)});
}

}  // namespace brisalo
