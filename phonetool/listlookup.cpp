/*
 * Turns list cells into small answer ids. A cell is cleaned if need be, checked to be a number and
 * searched in the index; Intern then finds the id already given to the same places, or has Add
 * split and join their texts into a new answer. Answers are only appended, so an id stays a valid
 * position in answers_.
 */
#include "phonetool/listlookup.h"

#include <algorithm>

#include "phonetool/numberclean.h"
#include "phonetool/phoneindex.h"
#include "phonetool/texts.h"

namespace brisalo {
namespace {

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
  // "P C" gives place P and carrier C; with no blank, or one only at the very start or end, the
  // whole text is the place.
  const std::size_t blank = text.rfind(' ');
  if (blank == std::string_view::npos || blank == 0 || blank + 1 == text.size()) return {text, {}};
  return {text.substr(0, blank), text.substr(blank + 1)};
}

// The order of these two must match kNotFoundId (0) and kNotNumberId (1), which Look returns
// without adding an answer.
ListLookup::ListLookup(const PhoneIndex& index) : index_(&index) {
  answers_.push_back({{}, {}, ListNote::kNotFound});
  answers_.push_back({{}, {}, ListNote::kNotNumber});
}

std::uint32_t ListLookup::Look(std::string_view cleaned) {
  if (!IsListNumber(cleaned)) return kNotNumberId;
  const PhoneAnswer found = index_->SearchPhone(cleaned, true);
  if (!found.Found()) return kNotFoundId;
  return Intern(found);
}

std::uint32_t ListLookup::LookCell(std::string_view cell) {
  if (IsCleanNumber(cell)) return Look(cell);
  CleanPastedNumber(cell, cleaned_);
  return Look(cleaned_);
}

void ListLookup::Prefetch(std::string_view cell) const { index_->Prefetch(cell); }

std::uint32_t ListLookup::Intern(const PhoneAnswer& found) {
  // An empty place takes no bytes among the index's places, so it can share its start with the
  // text after it; only a non-empty one is known by its start alone.
  if (found.PlaceCount() == 1 && !found.Place(0).empty()) {
    // Sized on first use: a lookup that never finds a place needs none of it.
    if (onePlace_.empty()) onePlace_.assign(index_->PlaceBytes(), kNotFoundId);
    std::uint32_t& id = onePlace_[found.PlaceStart(0)];
    // kNotFoundId can mark an unused entry because Add never returns it: the constructor has
    // already filled that position.
    if (id == kNotFoundId) id = Add(found);
    return id;
  }
  key_.clear();
  for (std::size_t k = 0; k < found.PlaceCount(); ++k) {
    // The size tells apart an empty and a non-empty place with the same start; at a fixed eight
    // bytes a place, the key needs no separators.
    const std::uint32_t startAndSize[2] = {found.PlaceStart(k),
                                           static_cast<std::uint32_t>(found.Place(k).size())};
    key_.append(reinterpret_cast<const char*>(startAndSize), sizeof startAndSize);
  }
  if (const auto known = ids_.find(key_); known != ids_.end()) return known->second;
  const std::uint32_t id = Add(found);
  ids_.emplace(key_, id);
  return id;
}

std::uint32_t ListLookup::Add(const PhoneAnswer& found) {
  std::vector<std::string_view> places, carriers;
  for (std::size_t k = 0; k < found.PlaceCount(); ++k) {
    const PlaceAndCarrier split = SplitPlaceText(found.Place(k));
    // An unknown place is dropped here so that it neither joins nor counts beside a real one; its
    // carrier still counts.
    if (split.place != phonetool_text::kPlaceUnknown) AddOnce(places, split.place);
    AddOnce(carriers, split.carrier);
  }
  ListAnswer answer;
  answer.place = places.empty() ? std::string(phonetool_text::kPlaceUnknown) : Joined(places);
  answer.carrier = Joined(carriers);
  // Counts distinct places, not rows: "P C" and "P D" give one place, two joined carriers and
  // kFound.
  answer.note = places.size() > 1 ? ListNote::kSeveralPlaces : ListNote::kFound;
  const auto id = static_cast<std::uint32_t>(answers_.size());
  answers_.push_back(std::move(answer));
  return id;
}

ListRowAnswer ListLookup::AnswerCell(std::string_view cell) {
  ListRowAnswer row;
  row.number = CleanPastedNumber(cell);
  // Copied, so the row does not depend on answers_, which later lookups may reallocate.
  row.answer = answers_[Look(row.number)];
  return row;
}

}  // namespace brisalo
