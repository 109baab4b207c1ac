#include "phonetool/listlookup.h"

#include <algorithm>

#include "phonetool/numberclean.h"
#include "phonetool/phoneindex.h"
#include "phonetool/texts.h"

namespace brisalo {
namespace {

// The pane lines of a lookup before its places: the blank line and the number line.
constexpr std::size_t kPlaceLinesStart = 2;

void AddOnce(std::vector<std::string_view>& texts, std::string_view text) {
  if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end())
    texts.push_back(text);
}

std::string Joined(const std::vector<std::string_view>& texts) {
  std::string joined;
  for (const std::string_view text : texts) {
    if (!joined.empty()) joined += phonetool_text::kListJoin;
    joined += text;
  }
  return joined;
}

}  // namespace

std::string_view ListNoteText(ListNote note) {
  switch (note) {
    case ListNote::kFound:
      return {};
    case ListNote::kNotFound:
      return phonetool_text::kListNotFound;
    case ListNote::kNotNumber:
      return phonetool_text::kListNotNumber;
    case ListNote::kSeveralPlaces:
      return phonetool_text::kListSeveralPlaces;
  }
  return {};
}

bool IsListNumber(std::string_view cleaned) {
  return cleaned.size() >= 3 && cleaned.size() <= 12 &&
         std::all_of(cleaned.begin(), cleaned.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The table's rows read "place carrier" where the carrier is known; no place
// holds a blank, so the last one parts them.
PlaceAndCarrier SplitPlaceText(std::string_view text) {
  const std::size_t blank = text.rfind(' ');
  if (blank == std::string_view::npos || blank == 0 || blank + 1 == text.size()) return {text, {}};
  return {text.substr(0, blank), text.substr(blank + 1)};
}

ListLookup::ListLookup(const PhoneIndex& index) : index_(index) {
  answers_.push_back({{}, {}, ListNote::kNotFound});
  answers_.push_back({{}, {}, ListNote::kNotNumber});
}

std::uint32_t ListLookup::Look(const std::string& cleaned) {
  if (!IsListNumber(cleaned)) return kNotNumberId;
  const SearchResult result = index_.SearchPhone(cleaned, true);
  if (!result.found || result.lines.size() <= kPlaceLinesStart) return kNotFoundId;
  return Intern(result.lines);
}

std::uint32_t ListLookup::Intern(const std::vector<std::string>& lines) {
  std::string_view key = lines[kPlaceLinesStart];
  if (lines.size() > kPlaceLinesStart + 1) {
    key_.clear();
    for (std::size_t i = kPlaceLinesStart; i < lines.size(); ++i) key_.append(lines[i]) += '\n';
    key = key_;
  }
  if (const auto known = ids_.find(key); known != ids_.end()) return known->second;

  std::vector<std::string_view> places, carriers;
  for (std::size_t i = kPlaceLinesStart; i < lines.size(); ++i) {
    const PlaceAndCarrier split = SplitPlaceText(lines[i]);
    if (split.place != phonetool_text::kPlaceUnknown) AddOnce(places, split.place);
    AddOnce(carriers, split.carrier);
  }
  ListAnswer answer;
  answer.place = places.empty() ? std::string(phonetool_text::kPlaceUnknown) : Joined(places);
  answer.carrier = Joined(carriers);
  answer.note = places.size() > 1 ? ListNote::kSeveralPlaces : ListNote::kFound;
  const auto id = static_cast<std::uint32_t>(answers_.size());
  answers_.push_back(std::move(answer));
  ids_.emplace(std::string(key), id);
  return id;
}

ListRowAnswer ListLookup::AnswerCell(std::string_view cell) {
  ListRowAnswer row;
  row.number = CleanPastedNumber(cell);
  row.answer = answers_[Look(row.number)];
  return row;
}

}  // namespace brisalo
