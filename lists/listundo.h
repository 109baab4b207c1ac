// The undo step both tools' lists keep.
#pragma once

// The one step a list's Undo takes back: the whole list before a Clear, its
// length before rows were added at the end, or the rows a Delete took out
// (as the list's Remove gives them, for its PutBack).

#include <cstddef>
#include <utility>
#include <variant>

namespace brisalo {

template <class List>
class ListUndo {
 public:
  enum class Step { kNone, kCleared, kAdded, kRemoved };

  bool Empty() const { return std::holds_alternative<std::monostate>(before_); }
  void Forget() { before_ = std::monostate{}; }

  void Cleared(List before) { before_.template emplace<List>(std::move(before)); }
  void Added(std::size_t rowsBefore) { before_ = rowsBefore; }
  void Removed(typename List::RemovedRows rows) {
    before_.template emplace<typename List::RemovedRows>(std::move(rows));
  }

  // Takes the step back on the list, then forgets it; gives the step taken back.
  Step Undo(List& list) {
    Step step = Step::kNone;
    if (auto* whole = std::get_if<List>(&before_)) {
      list = std::move(*whole);
      step = Step::kCleared;
    } else if (const auto* rows = std::get_if<std::size_t>(&before_)) {
      list.Truncate(*rows);
      step = Step::kAdded;
    } else if (auto* removed = std::get_if<typename List::RemovedRows>(&before_)) {
      list.PutBack(std::move(*removed));
      step = Step::kRemoved;
    }
    Forget();
    return step;
  }

 private:
  std::variant<std::monostate, List, std::size_t, typename List::RemovedRows> before_;
};

}  // namespace brisalo
