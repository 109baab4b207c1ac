// Taking rows out of a list and putting them back at their places, for the
// lists' Delete and its Undo.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace brisalo {

// Removes the rows at these indices, given in ascending order without repeats,
// and gives them with their old indices, ascending.
template <class Rows>
std::vector<std::pair<std::size_t, typename Rows::value_type>> TakeOutRows(
    Rows& rows, const std::vector<std::size_t>& indices) {
  std::vector<std::pair<std::size_t, typename Rows::value_type>> removed;
  removed.reserve(indices.size());
  std::size_t kept = 0;
  auto next = indices.begin();
  for (std::size_t index = 0; index < rows.size(); ++index) {
    if (next != indices.end() && *next == index) {
      removed.emplace_back(index, rows[index]);
      ++next;
    } else {
      rows[kept++] = rows[index];
    }
  }
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end());
  return removed;
}

// Puts rows TakeOutRows gave back at their old indices, the rows between them as they stand.
template <class Rows>
void PutBackRows(Rows& rows,
                 const std::vector<std::pair<std::size_t, typename Rows::value_type>>& removed) {
  if (removed.empty()) return;
  Rows merged;
  merged.reserve(rows.size() + removed.size());
  auto from = rows.begin();
  for (const auto& [index, row] : removed) {
    while (merged.size() < index && from != rows.end()) merged.push_back(*from++);
    merged.push_back(row);
  }
  merged.insert(merged.end(), from, rows.end());
  rows = std::move(merged);
}

// Rows a Delete took out of a list with their old indices, ascending: what the
// list's PutBack takes. Their bytes stay with the list.
template <class Row>
class RemovedRowsOf {
 public:
  std::size_t Size() const { return rows_.size(); }

  template <class Rows>
  static RemovedRowsOf TakeOut(Rows& rows, const std::vector<std::size_t>& indices) {
    RemovedRowsOf removed;
    removed.rows_ = TakeOutRows(rows, indices);
    return removed;
  }
  template <class Rows>
  void PutBackInto(Rows& rows) const {
    PutBackRows(rows, rows_);
  }

 private:
  std::vector<std::pair<std::size_t, Row>> rows_;
};

// Drops the rows from `size` on.
template <class Rows>
void TruncateRows(Rows& rows, std::size_t size) {
  if (size < rows.size()) rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(size), rows.end());
}

}  // namespace brisalo
