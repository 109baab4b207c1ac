/*
 * Turns a list cell into the id of a stored answer, so that cells with the same outcome can share
 * one entry of answers_. LookCell sends a mobile number straight to the index, other plain digits
 * through their kind, and the rest through reader_; several numbers, or one with an extension, end
 * in JoinedCell. Each path gives a fixed id or one remembered in onePlace_, kindIds_ or ids_, and
 * only a miss there appends to answers_. Entries are not changed or removed once appended, which
 * is what keeps an id good.
 */
#include "phonetool/listlookup.h"

#include <algorithm>

#include "phonetool/numberclean.h"
#include "phonetool/phoneindex.h"
#include "phonetool/phonetable.h"
#include "phonetool/texts.h"
#include "rules/idcore.h"
#include "text/filltext.h"

namespace brisalo {
namespace {

// Compares by content, so equal texts from different rows count as one and the first seen keeps
// its position. The views own nothing: their texts must stay put while the vector is in use.
void AddOnce(std::vector<std::string_view>& texts, std::string_view text) {
  if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end())
    texts.push_back(text);
}

std::string Joined(const std::vector<std::string_view>& texts) {
  std::string joined;
  for (const std::string_view text : texts) {
    // Depends on what is joined so far, so an empty first text would lose its separator. Callers
    // fill their lists through AddOnce, which lets no empty text in.
    if (!joined.empty()) joined += phonetool_text::kListJoin;
    joined += text;
  }
  return joined;
}

// Each number's cell in its place, so that the n-th text is the n-th
// number's; nothing when none has one.
std::string JoinedInPlace(const std::vector<std::string_view>& texts) {
  if (std::all_of(texts.begin(), texts.end(), [](std::string_view text) { return text.empty(); }))
    return {};
  std::string joined;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    // Goes by position, not by the joined text: when only the second of two numbers has a place,
    // the result starts with the separator.
    if (k > 0) joined += phonetool_text::kListJoin;
    joined += texts[k];
  }
  return joined;
}

// A cell of ASCII digits that reads as one number at home, with no country
// code in front: most cells of most lists.
bool IsPlainNumber(std::string_view cell) {
  return !cell.empty() && IsCleanNumber(cell) && !cell.starts_with("00");
}

// The carriers' service numbers that name their carrier.
int CarrierOfService(std::string_view number) {
  // The results index kCarriers in KindId, so both must keep the same order.
  if (number == "10000") return 0;
  if (number == "10010") return 1;
  if (number == "10086") return 2;
  if (number == "10099") return 3;
  return -1;
}

}  // namespace

bool IsListNumber(std::string_view cleaned) {
  return cleaned.size() >= 3 && cleaned.size() <= 12 &&
         detail::AllDigits(cleaned.data(), cleaned.size());
}

// The table's rows read "place carrier" where the carrier is known; no place
// holds a blank, so the last one parts them.
PlaceAndCarrier SplitPlaceText(std::string_view text) {
  const std::size_t blank = text.rfind(' ');
  // A blank at either end would leave one side empty, so the whole text stays the place. In "AB C"
  // the last blank is at 2, which gives "AB" and "C".
  if (blank == std::string_view::npos || blank == 0 || blank + 1 == text.size()) return {text, {}};
  return {text.substr(0, blank), text.substr(blank + 1)};
}

ListLookup::ListLookup(const PhoneIndex& index) : index_(&index) {
  // The order must match kNotFoundId, kNotNumberId and kEmptyId (0, 1, 2). Later ids therefore
  // start at 3, which lets 0 mean "not made yet" in kindIds_ and onePlace_.
  answers_.push_back({{}, {}, std::string(phonetool_text::kListNotFound)});
  answers_.push_back({{}, {}, std::string(phonetool_text::kListNotNumber)});
  answers_.push_back({});
}

std::uint32_t ListLookup::Look(std::string_view cleaned) {
  if (!IsListNumber(cleaned)) return kNotNumberId;
  return LookDigits(cleaned);
}

std::uint32_t ListLookup::LookDigits(std::string_view digits) {
  // An answer of one place met before takes no PhoneAnswer: its id by the place.
  PhoneIndex::DirectFind direct;
  if (index_->FindDirect(digits, direct)) {
    if (!direct.found) return kNotFoundId;
    if (direct.placeSize != 0 && !onePlace_.empty()) {
      // An entry still at kNotFoundId is a place not met before; Search then makes its answer and
      // Intern fills the entry. The vector has no entries until Intern sizes it, hence the test
      // for empty before indexing.
      if (const std::uint32_t id = onePlace_[direct.placeStart]; id != kNotFoundId) return id;
    }
  }
  return Search(digits);
}

std::uint32_t ListLookup::Search(std::string_view digits) {
  const PhoneAnswer found = index_->SearchPhone(digits, true);
  if (!found.Found()) return kNotFoundId;
  return Intern(found);
}

std::uint32_t ListLookup::LookCell(std::string_view cell) {
  // Most cells of most lists: an 11-digit mobile number, which KindOfDigits
  // tells to look up as it is, alone or after "+86" and maybe a blank, which
  // the cell reader drops.
  std::string_view mobile = cell;
  // 15 bytes are "+86", a blank and 11 digits, so 4 are dropped; 14 bytes lose 3. The cell itself
  // is left alone, so whatever fails the next test is still read whole below.
  if (mobile.starts_with("+86"))
    mobile.remove_prefix(mobile.size() == 15 && mobile[3] == ' ' ? 4 : 3);
  if (mobile.size() == 11 && mobile[0] == '1' && mobile[1] >= '3' &&
      detail::AllDigits(mobile.data(), 11))
    return LookDigits(mobile);
  if (IsPlainNumber(cell)) {
    const NumberKind kind = KindOfDigits(cell);
    return kind == kNoNumber ? kNotNumberId : LookNumber(kind, cell);
  }
  reader_.Read(cell);
  if (reader_.Count() == 0) return reader_.Blank() ? kEmptyId : kNotNumberId;
  // An extension adds to the note, so even a single number that has one needs JoinedCell.
  if (reader_.Count() == 1 && reader_.Number(0).extension.empty())
    return LookNumber(reader_.Number(0).kind, reader_.Number(0).number);
  return JoinedCell();
}

std::uint32_t ListLookup::LookNumber(NumberKind kind, std::string_view number) {
  // Look checks the length again, so a number of this kind outside 3 to 12 digits gives
  // kNotNumberId.
  if (kind == NumberKind::kLookUp) return Look(number);
  return KindId(kind, number);
}

std::uint32_t ListLookup::KindId(NumberKind kind, std::string_view number) {
  const int carrier = kind == NumberKind::kCarrierService ? CarrierOfService(number) : -1;
  // One slot for each kind, then one for each carrier: "10086" is carrier 2 and uses slot
  // kNumberKinds + 2. A service number that names no carrier shares its kind's slot. The reference
  // survives the push_back below, which grows only answers_.
  std::uint32_t& id = kindIds_[carrier < 0 ? static_cast<std::size_t>(kind)
                                           : kNumberKinds + static_cast<std::size_t>(carrier)];
  if (id != 0) return id;
  using namespace phonetool_text;
  static constexpr std::string_view kCarriers[] = {kCarrierTelecom, kCarrierUnicom, kCarrierMobile,
                                                   kCarrierBroadnet};
  ListAnswer answer;
  if (carrier >= 0) answer.carrier = kCarriers[carrier];
  answer.note = NumberKindNote(kind);
  id = static_cast<std::uint32_t>(answers_.size());
  answers_.push_back(std::move(answer));
  return id;
}

std::uint32_t ListLookup::JoinedCell() {
  parts_.clear();
  // All parts are looked up before any answer is read, because LookNumber may grow answers_ and
  // leave references into it dangling.
  for (std::size_t k = 0; k < reader_.Count(); ++k)
    parts_.push_back(LookNumber(reader_.Number(k).kind, reader_.Number(k).number));
  key_.clear();
  for (std::size_t k = 0; k < reader_.Count(); ++k) {
    // The key holds ids and extensions, not digits: two cells of two unfound numbers each both
    // start from ids 0 and 0 and share one answer.
    key_.append(reinterpret_cast<const char*>(&parts_[k]), sizeof parts_[k]);
    key_ += reader_.Number(k).extension;
    key_ += ',';
  }
  // Apart from the keys of places, which are made of whole pairs of 4 bytes.
  key_ += '+';
  if (const auto known = ids_.find(key_); known != ids_.end()) return known->second;
  std::vector<std::string_view> places, carriers, notes;
  std::string count;
  if (reader_.Count() > 1)
    count = FillText(phonetool_text::kListNumberCount, {std::to_string(reader_.Count())});
  // Filled completely before notes takes views of its strings, since growing the vector could move
  // them.
  std::vector<std::string> extensions;
  for (std::size_t k = 0; k < reader_.Count(); ++k) {
    const ListAnswer& part = answers_[parts_[k]];
    places.push_back(part.place);
    carriers.push_back(part.carrier);
    if (!reader_.Number(k).extension.empty())
      extensions.push_back(FillText(phonetool_text::kListExtension, {reader_.Number(k).extension}));
  }
  AddOnce(notes, count);
  std::size_t extension = 0;
  for (std::size_t k = 0; k < reader_.Count(); ++k) {
    AddOnce(notes, answers_[parts_[k]].note);
    // Counts only the numbers with an extension, in step with how extensions was filled.
    if (!reader_.Number(k).extension.empty()) AddOnce(notes, extensions[extension++]);
  }
  ListAnswer answer;
  // The joined copies must be made before the push_back, which may move the strings these views
  // point into.
  answer.place = JoinedInPlace(places);
  answer.carrier = JoinedInPlace(carriers);
  answer.note = Joined(notes);
  const auto id = static_cast<std::uint32_t>(answers_.size());
  answers_.push_back(std::move(answer));
  ids_.emplace(key_, id);
  return id;
}

std::uint32_t ListLookup::Intern(const PhoneAnswer& found) {
  // An empty place takes up no bytes, so its start could also be another place's; it is told apart
  // by start and size in ids_ instead.
  if (found.PlaceCount() == 1 && !found.Place(0).empty()) {
    // Sized on first use: a lookup that never finds a place needs none of it.
    if (onePlace_.empty()) onePlace_.assign(index_->PlaceBytes(), kNotFoundId);
    std::uint32_t& id = onePlace_[found.PlaceStart(0)];
    if (id == kNotFoundId) id = Add(found);
    return id;
  }
  key_.clear();
  for (std::size_t k = 0; k < found.PlaceCount(); ++k) {
    const std::uint32_t startAndSize[2] = {found.PlaceStart(k),
                                           static_cast<std::uint32_t>(found.Place(k).size())};
    // Each place adds 8 bytes, so two places make a key of 16.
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
    // A row without a known place can still give its carrier.
    if (split.place != phonetool_text::kPlaceUnknown) AddOnce(places, split.place);
    AddOnce(carriers, split.carrier);
  }
  ListAnswer answer;
  answer.place = places.empty() ? std::string(phonetool_text::kPlaceUnknown) : Joined(places);
  answer.carrier = Joined(carriers);
  // Counted after repeats are dropped: two rows with one place and different carriers give both
  // carriers but no note.
  if (places.size() > 1) answer.note = phonetool_text::kListSeveralPlaces;
  const auto id = static_cast<std::uint32_t>(answers_.size());
  answers_.push_back(std::move(answer));
  return id;
}

ListRowAnswer ListLookup::AnswerCell(std::string_view cell, bool masked) {
  ListRowAnswer row;
  row.answer = answers_[LookCell(cell)];
  // LookCell may have answered without the reader, which would then still hold an earlier cell, so
  // the cell is read again before Numbers.
  reader_.Read(cell);
  row.number = reader_.Numbers(cell, masked);
  return row;
}

ListRowAnswer AnswerPhoneCell(std::string_view cell, bool masked) {
  // The index is made on the first call and shared by the threads; the lookup, which changes its
  // caches as it works, is one per thread. It points to the index, so the index must come first.
  static const std::unique_ptr<const PhoneIndex> index = BuiltInPhoneIndex();
  thread_local ListLookup lookup(*index);
  return lookup.AnswerCell(cell, masked);
}

}  // namespace brisalo
