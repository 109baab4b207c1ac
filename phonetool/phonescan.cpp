#include "phonetool/phonescan.h"

#include "phonetool/searchlines.h"

namespace brisalo {

// Written out pass by pass on its own, not through the index's pass loop, so
// that comparing the two checks the loop and the lines as well as the grouping.
SearchResult SearchPhoneByScan(const std::vector<std::string>& rows, const std::string& number,
                               bool autoPrecision) {
  using namespace phone_detail;
  SearchResult result;
  result.lines.emplace_back();
  result.lines.push_back(std::string(kNumberLead) + number);
  bool found = false;
  for (int n = autoPrecision ? static_cast<int>(number.size()) : 6; n >= 6 && !found; --n) {
    result.passes.push_back(n);
    for (const std::string& row : rows) {
      if (!SharesPrefix(row, number, static_cast<std::size_t>(n))) continue;
      const std::size_t comma = row.find(',');
      const std::string place = comma == std::string::npos ? row : row.substr(comma + 1);
      result.lines.push_back(place.substr(0, 100));
      found = true;
    }
  }
  result.found = found;
  if (!found) result.lines.push_back(NotFoundLine(number));
  return result;
}

}  // namespace brisalo
