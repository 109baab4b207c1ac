/*
 * Answers a lookup by comparing the number with every row in each pass, using no index and listing
 * the places of the matching rows in table order.
 */
#include "phonetool/literalscan.h"

#include "phonetool/searchlines.h"

namespace brisalo {

SearchResult SearchPhoneByScan(const std::vector<std::string>& rows, const std::string& number,
                               bool autoPrecision) {
  using namespace phone_detail;
  return RunPasses(number, autoPrecision, 1, [&](std::size_t n, SearchResult& result) {
    bool found = false;
    for (const std::string& row : rows) {
      if (!SharesPrefix(row, number, n)) continue;
      result.lines.emplace_back(PlaceOf(row));
      found = true;
    }
    return found;
  });
}

}  // namespace brisalo
