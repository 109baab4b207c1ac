/*
 * Matches a number against the table's rows by shared prefix and joins the names found, starting
 * again from the first row for each prefix length.
 */
#include "idtool/regionscan.h"

namespace brisalo {

namespace {

// Six digits and a comma come before the name.
constexpr std::size_t kNameStart = 7;
constexpr std::size_t kNameMaxBytes = 32;

// The first row matching the number on n characters, or null.
const std::string* FirstMatch(const std::vector<std::string>& table, const std::string& number,
                              std::size_t n) {
  for (const std::string& row : table) {
    if (MatchesOn(row, number, n)) return &row;
  }
  return nullptr;
}

}  // namespace

std::string_view RegionNamePart(std::string_view row) {
  if (row.size() <= kNameStart) return {};
  return row.substr(kNameStart, kNameMaxBytes);
}

bool MatchesOn(std::string_view row, std::string_view number, std::size_t n) {
  // Without the size checks compare would clip both texts, and "11" would match "11" on 4.
  return row.size() >= n && number.size() >= n && row.compare(0, n, number, 0, n) == 0;
}

std::string LookupRegionByScan(const std::vector<std::string>& table, const std::string& number) {
  const std::string* province = FirstMatch(table, number, 2);
  if (province == nullptr) return "N/A";
  std::string result(RegionNamePart(*province));
  // A length without a match adds nothing: with rows 110000 and 110101, number 110199 gets those
  // two names.
  for (const std::size_t n : {std::size_t{4}, std::size_t{6}}) {
    if (const std::string* row = FirstMatch(table, number, n)) result += RegionNamePart(*row);
  }
  return result;
}

}  // namespace brisalo
