/*
 * Turns an index answer into the pane's lines and the list of pass lengths.
 */
#include "phonetool/searchlines.h"

namespace brisalo {

SearchResult PaneResult(std::string_view number, const PhoneAnswer& answer) {
  SearchResult result;
  // Room for the blank line, the number line and the places, or the single not-found line in their
  // stead.
  result.lines.reserve(2 + std::max<std::size_t>(answer.PlaceCount(), 1));
  result.lines.emplace_back();
  std::string numberLine;
  numberLine.reserve(phone_detail::kNumberLead.size() + number.size());
  numberLine.append(phone_detail::kNumberLead).append(number);
  result.lines.push_back(std::move(numberLine));
  for (std::size_t k = 0; k < answer.PlaceCount(); ++k) result.lines.emplace_back(answer.Place(k));
  if (!answer.Found()) result.lines.push_back(phone_detail::NotFoundLine(number));
  result.passes.reserve(static_cast<std::size_t>(answer.PassCount()));
  // Pass lengths fall by one: a first pass of 11 and a count of 3 give 11, 10, 9.
  for (int k = 0; k < answer.PassCount(); ++k) result.passes.push_back(answer.FirstPass() - k);
  result.found = answer.Found();
  return result;
}

}  // namespace brisalo
