/*
 * Records one list step together with the unrun flag of that moment, so that Undo can settle both.
 */
#include "idtool/undo.h"

#include <algorithm>
#include <utility>

namespace brisalo {

void UndoStep::Cleared(EntryList before, int unrunFlag) {
  step_.Cleared(std::move(before));
  unrunFlag_ = unrunFlag;
}

void UndoStep::Added(std::size_t rowsBefore, int unrunFlag) {
  step_.Added(rowsBefore);
  unrunFlag_ = unrunFlag;
}

void UndoStep::Removed(EntryList::RemovedRows rows, int unrunFlag) {
  step_.Removed(std::move(rows));
  unrunFlag_ = unrunFlag;
}

void UndoStep::Undo(EntryList& list, int& unrunFlag) {
  switch (step_.Undo(list)) {
    case ListUndo<EntryList>::Step::kNone:
      break;
    case ListUndo<EntryList>::Step::kRemoved:
      // The higher flag wins: saved 1 and current 0 give 1, and saved 0 leaves a current 1 alone.
      unrunFlag = std::max(unrunFlag, unrunFlag_);
      break;
    default:
      unrunFlag = unrunFlag_;
  }
}

}  // namespace brisalo
