// Fenlowa's list window apart from its widgets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "formats/tables/tablereader.h"
#include "lists/listundo.h"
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
  // The same for a text list file, read whole first (ReadListText): one that
  // cannot be read, or that the memory could not hold, adds nothing and throws
  // FileOpenError.
  std::size_t AddTextFile(const std::filesystem::path& file, Progress* progress = nullptr);
  // The memory a text list of so many bytes takes: the text read, the copy
  // the list keeps, and its rows of 16 bytes, for lines of about a dozen.
  static std::uint64_t ImportMemory(std::uint64_t bytes) { return 3 * bytes; }
  // Rows for the rows of a table's sheet, the number in `column`, empty rows
  // left out; with `header`, its first row names the source's columns (when
  // the list has no names yet). All or none, as AddText.
  std::size_t AddTable(TableReader& reader, std::size_t sheet, std::size_t column, bool header,
                       Progress* progress = nullptr);
  // Rows for a pasted range (cells separated by tabs), the number column proposed.
  std::size_t PasteTable(std::string text);
  // Whether a table's cell holds a telephone number: the column proposed for them.
  static bool FitsNumberColumn(std::string_view cell);
  // Removes these rows (any order, repeats and rows past the end ignored).
  std::size_t DeleteRows(std::vector<std::size_t> rows);
  bool CanUndo() const { return !undo_.Empty(); }
  void Undo() { undo_.Undo(list_); }

  // The rows' four cells, tab-separated, a line each.
  std::string CopyText(const std::vector<std::size_t>& rows) const;
  // The same rows as the clipboard's HTML table.
  std::string CopyHtml(const std::vector<std::size_t>& rows) const;
  // The number cell's tip: the text it was read from when cleaning changed
  // it, then the other cells of its table row as "name：cell", joined by "；".
  std::string NumberTip(std::size_t row) const;

 private:
  PhoneList list_;
  ListUndo<PhoneList> undo_;
};

}  // namespace brisalo
