#include "idtool/reasons.h"

#include "idtool/regionscan.h"
#include "idtool/regiontable.h"
#include "rules/idcore.h"

#include <algorithm>

namespace brisalo {
namespace {

std::string DateRuleText(detail::DateRule rule, std::string_view date) {
  const std::string year(date.substr(0, 4));
  const std::string month = std::to_string(detail::Number(date.data() + 4, 2));
  switch (rule) {
    case detail::DateRule::kYear:
      return "\xc4\xea\xb7\xdd\xb2\xbb\xd4\xda 1900 \xd6\xc1 2100 \xd6\xae\xbc\xe4";  // 年份不在
                                                                                      // 1900 至
                                                                                      // 2100 之间
    case detail::DateRule::kMonth:
      return "\xd4\xc2\xb7\xdd\xb2\xbb\xd4\xda 1 \xd6\xc1 12 \xd6\xae\xbc\xe4";  // 月份不在 1 至 12
                                                                                 // 之间
    case detail::DateRule::kDay:
      return "\xc8\xd5\xb2\xbb\xd4\xda 1 \xd6\xc1 31 \xd6\xae\xbc\xe4";  // 日不在 1 至 31 之间
    case detail::DateRule::kDay31:
      return month + " \xd4\xc2\xc3\xbb\xd3\xd0 31 \xc8\xd5";  // M 月没有 31 日
    case detail::DateRule::kFebruary30:
      return "2 \xd4\xc2\xc3\xbb\xd3\xd0 30 \xc8\xd5";  // 2 月没有 30 日
    case detail::DateRule::kFebruary29:
      // Y 年不能被 4 整除，2 月没有 29 日
      return year +
             " \xc4\xea\xb2\xbb\xc4\xdc\xb1\xbb 4 \xd5\xfb\xb3\xfd\xa3\xac"
             "2 \xd4\xc2\xc3\xbb\xd3\xd0 29 \xc8\xd5";
    case detail::DateRule::kAccepted:
      break;
  }
  return {};
}

// A check character as the tip names it: a byte that is no visible ASCII
// character would not survive the code page on its own.
std::string CharacterText(char c) {
  if (c == ' ') return "\xbf\xd5\xb8\xf1";  // 空格
  if (c > ' ' && c < 0x7f) return std::string(1, c);
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto byte = static_cast<unsigned char>(c);
  return std::string("\xd7\xd6\xbd\xda 0x") + kHex[byte >> 4] + kHex[byte & 15];  // 字节 0x
}

std::string CheckText(char expected, char found) {
  if (expected == 'x' && found == 'X') {
    // 校验码应为小写 x，实为大写 X（只接受小写 x）。
    return "\xd0\xa3\xd1\xe9\xc2\xeb\xd3\xa6\xce\xaa\xd0\xa1\xd0\xb4 x\xa3\xac\xca\xb5\xce\xaa\xb4"
           "\xf3\xd0\xb4 X\xa3\xa8\xd6\xbb\xbd\xd3\xca\xdc\xd0\xa1\xd0\xb4 x\xa3\xa9\xa1\xa3";
  }
  // 校验码应为 e，实为 f。
  return "\xd0\xa3\xd1\xe9\xc2\xeb\xd3\xa6\xce\xaa " + std::string(1, expected) +
         "\xa3\xac\xca\xb5\xce\xaa " + CharacterText(found) + "\xa1\xa3";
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
  if (rule != detail::DateRule::kAccepted) {
    // 出生日期 YYYYMMDD 不成立：rule。
    reason = "\xb3\xf6\xc9\xfa\xc8\xd5\xc6\xda " + std::string(date) +
             " \xb2\xbb\xb3\xc9\xc1\xa2\xa3\xba" + DateRuleText(rule, date) + "\xa1\xa3";
  }
  const char expected = detail::CheckCharOf(number18.data());
  if (number18[17] != expected) {
    if (!reason.empty()) reason += '\n';
    reason += CheckText(expected, number18[17]);
  }
  return reason;
}

std::string ShapeReason() {
  // 不是 15 位或 18 位的号码（末位之前须全为数字），未作处理。
  return "\xb2\xbb\xca\xc7 15 \xce\xbb\xbb\xf2 18 \xce\xbb\xb5\xc4\xba\xc5\xc2\xeb\xa3\xa8\xc4\xa9"
         "\xce\xbb\xd6\xae\xc7\xb0\xd0\xeb\xc8\xab\xce\xaa\xca\xfd\xd7\xd6\xa3\xa9\xa3\xac\xce\xb4"
         "\xd7\xf7\xb4\xa6\xc0\xed\xa1\xa3";
}

std::string RegionReason(std::string_view number18) {
  if (number18.size() < 6 || InTable(number18, 6)) return {};
  // 区划代码 CCCCCC 不在代码表中，…
  std::string reason = "\xc7\xf8\xbb\xae\xb4\xfa\xc2\xeb " + std::string(number18.substr(0, 6)) +
                       " \xb2\xbb\xd4\xda\xb4\xfa\xc2\xeb\xb1\xed\xd6\xd0\xa3\xac";
  if (InTable(number18, 4)) {
    // 归属地只按前四位 CCCC 得出。
    return reason + "\xb9\xe9\xca\xf4\xb5\xd8\xd6\xbb\xb0\xb4\xc7\xb0\xcb\xc4\xce\xbb " +
           std::string(number18.substr(0, 4)) + " \xb5\xc3\xb3\xf6\xa1\xa3";
  }
  if (InTable(number18, 2)) {
    // 归属地只按前两位 CC 得出。
    return reason + "\xb9\xe9\xca\xf4\xb5\xd8\xd6\xbb\xb0\xb4\xc7\xb0\xc1\xbd\xce\xbb " +
           std::string(number18.substr(0, 2)) + " \xb5\xc3\xb3\xf6\xa1\xa3";
  }
  // 前两位 CC 也没有对应的地区。
  return reason + "\xc7\xb0\xc1\xbd\xce\xbb " + std::string(number18.substr(0, 2)) +
         " \xd2\xb2\xc3\xbb\xd3\xd0\xb6\xd4\xd3\xa6\xb5\xc4\xb5\xd8\xc7\xf8\xa1\xa3";
}

}  // namespace brisalo
