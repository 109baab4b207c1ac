// Fenlowa's list window apart from its widgets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "formats/tables/tablereader.h"
#include "lists/listsession.h"
#include "lists/listundo.h"
#include "lists/tablecolumns.h"
#include "phonetool/phonelist.h"
#include "platform/progress.h"

namespace brisalo {

class PhoneIndex;

// Fenlowa's list window apart from its widgets: the list, what its Undo takes
// back (the last import, paste or Delete) and the texts of its copies and tips.
class PhoneListSession final : public ListSession {
 public:
  explicit PhoneListSession(const PhoneIndex& index) : list_(index) {}

  const PhoneList& List() const { return list_; }
  std::size_t Size() const override { return list_.Size(); }

  // Rows for the lines of a text list in code page 936, all or, stopped by
  // `progress` (WorkStopped), none. Gives the rows added.
  std::size_t AddText(std::string bytes, Progress* progress = nullptr);
  std::size_t ImportFile(const std::filesystem::path& file, Progress* progress = nullptr) override;
  bool ImportStoppedAtNul() const override { return stoppedAtNul_; }
  // The memory a text list of so many bytes takes: the text read, the copy
  // the list keeps, and its rows of 16 bytes, for lines of about a dozen.
  static std::uint64_t ImportMemory(std::uint64_t bytes) { return 3 * bytes; }
  // A table's rows (see ListSession); a row short of the number's column has
  // an empty number. The number is turned into the core's text, the other
  // cells stay as read (UTF-8). The header row names the source's columns when
  // the list has no names yet.
  std::size_t ImportTable(TableReader& reader, const TableColumns& columns,
                          Progress* progress = nullptr) override;
  // Whether a table's cell (UTF-8) holds a telephone number of seven digits or
  // more, alone or among other text: the column proposed for them.
  static bool FitsNumberColumn(std::string_view cell);
  // What the column of a table's numbers is proposed by: those cells, and the
  // header texts that name it.
  static const ColumnGuess& NumberColumnGuess();
  const ColumnGuess& TableGuess() const override { return NumberColumnGuess(); }
  std::size_t PasteText(std::string_view bytes) override { return AddText(std::string(bytes)); }
  std::size_t DeleteRows(std::vector<std::size_t> rows) override;
  bool CanUndo() const override { return !undo_.Empty(); }
  bool Undo() override;

  // The rows' four cells, tab-separated, a line each; with `masked`, the
  // numbers' middles hidden.
  std::string CopyText(const std::vector<std::size_t>& rows, bool masked = false) const override;
  // The same rows as the clipboard's HTML table.
  std::string CopyHtml(const std::vector<std::size_t>& rows, bool masked = false) const override;
  // The number cell's tip: the text it was read from when cleaning changed
  // it, then the other cells of its table row as "name：cell", joined by "；".
  // In UTF-8, as the table's cells are.
  std::string NumberTip(std::size_t row) const;

 private:
  PhoneList list_;
  ListUndo<PhoneList> undo_;
  bool stoppedAtNul_ = false;
};

}  // namespace brisalo
