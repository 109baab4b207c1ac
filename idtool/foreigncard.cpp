#include "idtool/foreigncard.h"

#include "data/embedded.h"
#include "idtool/regionhistory.h"
#include "idtool/regiontable.h"
#include "idtool/texts.h"
#include "rules/idcore.h"
#include "text/filltext.h"
#include "text/textlist.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace brisalo {
namespace {

using namespace idtool_text;

// Names by nationality code, pointing into the embedded "NNN,NAME" rows.
const std::array<std::string_view, 1000>& CountryNames() {
  static const std::array<std::string_view, 1000> names = [] {
    std::array<std::string_view, 1000> table{};
    ForEachTextLine(CountryNameBytes(), [&table](std::string_view row) {
      table[detail::Number(row.data(), 3)] = row.substr(4);
    });
    return table;
  }();
  return names;
}

// The province of the issuing office, by its two digits; the digits alone
// where no list names them.
std::string ProvinceText(std::string_view digits2) {
  const std::string code = std::string(digits2) + "0000";
  const auto names = RegionHistory(code);
  return names.empty() ? std::string(digits2) : names.back().fullName;
}

}  // namespace

bool IsForeignerCard(std::string_view number18, std::size_t entryBytes) {
  if (entryBytes != 18 || number18.size() != 18 || number18[0] != '9') return false;
  // Without a province in characters 2-3 it is some other number that starts with 9.
  const std::string province = std::string(number18.substr(1, 2)) + "0000";
  return RegionOf(province) != "N/A" || !RegionHistory(province).empty();
}

std::string_view CountryName(std::string_view code3) {
  if (code3.size() != 3 || !detail::AllDigits(code3.data(), 3)) return {};
  return CountryNames()[detail::Number(code3.data(), 3)];
}

std::string ForeignerCardText(std::string_view number18) {
  const std::string_view code = number18.substr(3, 3);
  const std::string_view name = CountryName(code);
  const std::string country =
      name.empty() ? std::string(code) : FillText(kCountryWithCode, {name, code});
  return FillText(kForeignerCard, {ProvinceText(number18.substr(1, 2)), country});
}

const std::string& ForeignerCardCell(std::string_view number18) {
  // One text per office and nationality, made when first met; the map's
  // elements never move. Runs on several cores meet it at once.
  static std::mutex guard;
  static std::unordered_map<std::uint32_t, std::string> cells;
  const std::uint32_t key = detail::Number(number18.data() + 1, 5);
  const std::lock_guard lock(guard);
  auto found = cells.find(key);
  if (found == cells.end()) found = cells.emplace(key, ForeignerCardText(number18)).first;
  return found->second;
}

}  // namespace brisalo
