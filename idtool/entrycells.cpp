/*
 * Judges one entry on construction, keeping its 18-character form, verdict and region id, from
 * which the getters then pick each cell.
 */
#include "idtool/entrycells.h"

#include "idtool/reasons.h"
#include "idtool/regionhistory.h"
#include "idtool/regiontable.h"
#include "rules/idcore.h"

namespace brisalo {

// number_ must stay declared before verdict_: it is zeroed first, then filled by Form18AndJudge;
// the other way round the zeroing would wipe the digits.
EntryCells::EntryCells(std::string_view entry, bool regionHistory)
    : entry_(entry), verdict_(Form18AndJudge(entry, number_)) {
  if (verdict_.WrongShape()) return;
  const std::string_view number(number_, sizeof number_);
  region_ = RegionCodes().IdOf(detail::Number(number_, 6));
  if (regionHistory) {
    // Passes the entry's own length, since number always has 18 characters; with no result the
    // six-digit look-up stands.
    if (const auto completed = CompletedRegionId(number, entry.size())) region_ = *completed;
  }
}

std::string_view EntryCells::Number18() const {
  return verdict_.WrongShape() ? std::string_view() : std::string_view(number_, sizeof number_);
}

std::string_view EntryCells::Cell(int column) const {
  // Comes before the shape test, so a wrong entry still shows its text.
  if (column == EntryList::kEntry) return entry_;
  if (verdict_.WrongShape()) return entryparts::kNotAvailable;
  switch (column) {
    case EntryList::kRegion:
      return RegionCellText(region_, Number18());
    case EntryList::kBirthDate:
      return {number_ + 6, 8};
    case EntryList::kSex:
      return SexCell(number_);
    case EntryList::kNumber18:
      return Number18();
    case EntryList::kValidity:
      return ValidityCell(verdict_.Valid());
  }
  return {};
}

std::string EntryCells::Reason() const { return VerdictReason(verdict_, entry_, Number18()); }

}  // namespace brisalo
