#include "idtool/undo.h"

#include <algorithm>
#include <utility>

namespace brisalo {

void UndoStep::Cleared(EntryList before, int unrunFlag) {
  before_ = std::move(before);
  unrunFlag_ = unrunFlag;
}

void UndoStep::Added(std::size_t rowsBefore, int unrunFlag) {
  before_ = rowsBefore;
  unrunFlag_ = unrunFlag;
}

void UndoStep::Removed(EntryList::RemovedRows rows, int unrunFlag) {
  before_ = std::move(rows);
  unrunFlag_ = unrunFlag;
}

void UndoStep::Undo(EntryList& list, int& unrunFlag) {
  if (auto* whole = std::get_if<EntryList>(&before_)) {
    list = std::move(*whole);
    unrunFlag = unrunFlag_;
  } else if (const auto* rows = std::get_if<std::size_t>(&before_)) {
    list.Truncate(*rows);
    unrunFlag = unrunFlag_;
  } else if (auto* removed = std::get_if<EntryList::RemovedRows>(&before_)) {
    list.PutBack(std::move(*removed));
    unrunFlag = std::max(unrunFlag, unrunFlag_);
  }
  Forget();
}

}  // namespace brisalo
