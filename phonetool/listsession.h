#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats/tables/tablereader.h"
#include "lists/listundo.h"
#include "lists/tablecolumns.h"
#include "phonetool/phonelist.h"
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
  // Rows for the rows of a table's sheet after its header row (the rows
  // above it are neither numbers nor names), the number in the column, empty
  // rows left out; the header row names the source's columns (when the list
  // has no names yet). All or none, as AddText.
  std::size_t AddTable(TableReader& reader, const TableColumns& columns,
                       Progress* progress = nullptr);
  // Rows for a pasted range (cells separated by tabs), the number column proposed.
  std::size_t PasteTable(std::string text);
  // Whether a table's cell (UTF-8) holds a telephone number of seven digits or
  // more, alone or among other text: the column proposed for them.
  static bool FitsNumberColumn(std::string_view cell);
  // What the column of a table's numbers is proposed by: those cells, and the
  // header texts that name it.
  static const ColumnGuess& NumberColumnGuess();
  // Removes these rows (any order, repeats and rows past the end ignored).
  std::size_t DeleteRows(std::vector<std::size_t> rows);
  bool CanUndo() const { return !undo_.Empty(); }
  void Undo() { undo_.Undo(list_); }

  // The rows' four cells, tab-separated, a line each; with `masked`, the
  // numbers' middles hidden.
  std::string CopyText(const std::vector<std::size_t>& rows, bool masked = false) const;
  // The same rows as the clipboard's HTML table.
  std::string CopyHtml(const std::vector<std::size_t>& rows, bool masked = false) const;
  // The number cell's tip: the text it was read from when cleaning changed
  // it, then the other cells of its table row as "name：cell", joined by "；".
  // In UTF-8, as the table's cells are.
  std::string NumberTip(std::size_t row) const;

 private:
  PhoneList list_;
  ListUndo<PhoneList> undo_;
};

}  // namespace brisalo
