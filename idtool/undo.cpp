#include "idtool/undo.h"

#include <algorithm>
#include <utility>

namespace brisalo {

void UndoStep::Cleared(EntryList before, int tag) {
  before_ = std::move(before);
  tag_ = tag;
}

void UndoStep::Added(std::size_t rowsBefore, int tag) {
  before_ = rowsBefore;
  tag_ = tag;
}

void UndoStep::Removed(EntryList::RemovedRows rows, int tag) {
  before_ = std::move(rows);
  tag_ = tag;
}

void UndoStep::Undo(EntryList& list, int& tag) {
  if (auto* whole = std::get_if<EntryList>(&before_)) {
    list = std::move(*whole);
    tag = tag_;
  } else if (const auto* rows = std::get_if<std::size_t>(&before_)) {
    list.Truncate(*rows);
    tag = tag_;
  } else if (auto* removed = std::get_if<EntryList::RemovedRows>(&before_)) {
    list.PutBack(std::move(*removed));
    tag = std::max(tag, tag_);
  }
  Forget();
}

}  // namespace brisalo
