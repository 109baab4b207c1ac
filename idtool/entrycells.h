// One entry's result cells as the entry list's run gives them, without a list:
// for callers that answer one number at a time, such as the SQL functions.
#pragma once

#include "idtool/entrylist.h"
#include "idtool/entryparts.h"
#include "idtool/regionlayout.h"
#include "idtool/texts.h"
#include "rules/verdict.h"

#include <string>
#include <string_view>

namespace brisalo {

// The sex cell of an 18-character number, by its 17th character.
inline std::string_view SexCell(const char* number18) {
  return (number18[16] - '0') % 2 ? idtool_text::kMale : idtool_text::kFemale;
}

// The validity cell of a verdict that is no wrong shape.
inline std::string_view ValidityCell(bool valid) {
  return valid ? entryparts::kTrue : entryparts::kFalse;
}

// An entry judged as a run with the same options would judge it. Holds a view
// of the entry, which must outlive it; allocates nothing.
class EntryCells {
 public:
  EntryCells(std::string_view entry, bool regionHistory);

  const Verdict& Judged() const { return verdict_; }
  // The 18-character number; empty where the cells are "N/A".
  std::string_view Number18() const;
  // The cell of an EntryList column as EntryList::Cell gives it after a run
  // with every cell: "N/A" throughout for an entry that is no number. The
  // texts live as long as the program, but a number's digits, which live
  // as long as this.
  std::string_view Cell(int column) const;
  // The validity cell's tool tip (EntryListSession::ValidityTip): why it is not "true".
  std::string Reason() const;

 private:
  std::string_view entry_;
  char number_[18] = {};
  Verdict verdict_;
  RegionId region_ = 0;
};

}  // namespace brisalo
