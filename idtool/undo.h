// Kadrimo's undo step.
#pragma once

#include "idtool/entrylist.h"
#include "lists/listundo.h"

#include <cstddef>

namespace brisalo {

// The one step Kadrimo's Undo takes back, kept with the unrun flag from
// before it: the whole list before a Clear, its length before rows were added
// at the end, or the rows a Delete took out.
class UndoStep {
 public:
  bool Empty() const { return step_.Empty(); }
  void Forget() { step_.Forget(); }

  void Cleared(EntryList before, int unrunFlag);
  void Added(std::size_t rowsBefore, int unrunFlag);
  void Removed(EntryList::RemovedRows rows, int unrunFlag);

  // Takes the step back on the list and its flag, then forgets it. Rows put
  // back after a Delete keep the flag at 1 if it was.
  void Undo(EntryList& list, int& unrunFlag);

 private:
  ListUndo<EntryList> step_;
  int unrunFlag_ = 0;
};

}  // namespace brisalo
