#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "phonetool/phonelist.h"
#include "platform/listundo.h"
#include "platform/progress.h"

namespace brisalo {

class PhoneIndex;

// Fenlowa's list window apart from its widgets: the list, what its Undo takes
// back (the last import, paste or Delete) and the texts of its copies and tips.
class PhoneListSession {
 public:
  explicit PhoneListSession(const PhoneIndex& index) : list_(index) {}

  const PhoneList& List() const { return list_; }

  // Rows for the lines of a text list in code page 936, all or, stopped by
  // `progress` (WorkStopped), none. Gives the rows added.
  std::size_t AddText(std::string bytes, Progress* progress = nullptr);
  // Rows for a table's rows, its number in `numberColumn`; the header names
  // the source's columns when the list has none yet. All or none, as AddText.
  std::size_t AddTable(const std::vector<std::vector<std::string>>& rows, std::size_t numberColumn,
                       std::vector<std::string> header, Progress* progress = nullptr);
  // Removes these rows (any order, repeats and rows past the end ignored).
  std::size_t DeleteRows(std::vector<std::size_t> rows);
  bool CanUndo() const { return !undo_.Empty(); }
  void Undo() { undo_.Undo(list_); }

  // The rows' four cells, tab-separated, a line each.
  std::string CopyText(const std::vector<std::size_t>& rows) const;
  // The same rows as the clipboard's HTML table.
  std::string CopyHtml(const std::vector<std::size_t>& rows) const;
  // The number cell's tip: the text it was read from when cleaning changed
  // it, then the other cells of its table row, "name：cell" a line.
  std::string NumberTip(std::size_t row) const;

 private:
  PhoneList list_;
  ListUndo<PhoneList> undo_;
};

}  // namespace brisalo
