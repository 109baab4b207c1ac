// Kadrimo's session: the entry list and its commands apart from the window.
#pragma once

#include "formats/tables/tablereader.h"
#include "idtool/entrylist.h"
#include "idtool/texts.h"
#include "idtool/undo.h"
#include "lists/listsession.h"
#include "lists/tablecolumns.h"
#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brisalo {

// What a finished run found, for the status bar.
struct RunSummary {
  std::size_t rows = 0;
  std::size_t valid = 0;
  std::size_t invalid = 0;
  std::size_t notApplicable = 0;
};

// Kadrimo's commands on its entry list, without a window. The unrun flag (the
// window's Tag) is 1 while rows added since the last run or clear are unrun.
class EntryListSession final : public ListSession {
 public:
  // The first cell of a row made by New entry.
  static constexpr std::string_view kPlaceholder = idtool_text::kPlaceholder;

  const EntryList& Entries() const { return entries_; }
  std::size_t Size() const override { return entries_.Size(); }
  bool HasUnrunRows() const { return unrunFlag_ != 0; }

  void NewEntry();
  void Clear();
  // Clears the flag first; every row gets results, whatever its entry holds.
  void Run(const RunOptions& options, Progress* progress = nullptr);
  // Counts the verdicts of the rows that have results, whatever the options were.
  RunSummary Summary() const;
  // An in-place edit of a row's first cell. A changed text drops the row's
  // result cells and sets the flag, as the row is unrun again; the same text
  // changes nothing. Gives true when the text changed.
  bool EditEntry(std::size_t row, std::string_view text);

  // Appends one row per line; the flag goes to 1 only when rows were added.
  // Gives the number of rows added. For callers of the library holding lines
  // already split (the tests); the window imports files and pasted text.
  std::size_t ImportLines(const std::vector<std::string>& lines);
  // The same for a whole import file's bytes, split straight into the list.
  std::size_t ImportText(std::string bytes);
  // A text list file (see ListSession); a line too long for an entry is a
  // FileOpenError too.
  std::size_t ImportFile(const std::filesystem::path& file, Progress* progress = nullptr) override;
  bool ImportStoppedAtNul() const override { return stoppedAtNul_; }
  std::size_t PasteText(std::string_view bytes) override;

  // Whether a table's cell looks like an entry: its entry (TableCellEntry)
  // has the shape of a 15- or 18-character number.
  static bool FitsEntryColumn(std::string_view cell);
  // What the column of a table's entries is proposed by: those cells, and
  // the header texts that name it.
  static const ColumnGuess& EntryColumnGuess();
  const ColumnGuess& TableGuess() const override { return EntryColumnGuess(); }
  // A table's rows (see ListSession): the cell in the column gives the entry
  // (TableCellEntry), the others are kept with it.
  std::size_t ImportTable(TableReader& reader, const TableColumns& columns,
                          Progress* progress = nullptr) override;

  // The flag stays, as removing rows makes no result stale.
  std::size_t DeleteRows(std::vector<std::size_t> rows) override;
  // Takes back the last Clear, Delete, or rows added by import or paste, with
  // the flag; one step. New entry and Run forget it. False when there is none.
  bool Undo() override;
  bool CanUndo() const override { return !undo_.Empty(); }

  // The rows' six cells, tab-separated, one line per row, for a spreadsheet;
  // numbers masked as the workbook export masks them when asked.
  std::string CopyText(const std::vector<std::size_t>& rows, bool masked = false) const override;
  std::string CopyHtml(const std::vector<std::size_t>& rows, bool masked) const override;
  // Tool tips: why the validity cell is not "true"; the history of the
  // region code and where the region cell's text came from. Empty where there
  // is nothing to say.
  std::string ValidityTip(std::size_t row) const;
  // The other cells of a row read from a table, under their headers
  // ("姓名：张三；工号：7"), empty cells left out; in UTF-8, as the cells are.
  std::string EntryTip(std::size_t row) const;
  std::string RegionTip(std::size_t row) const;

  // Whether a row of the list was read from a table, with cells Save leaves out.
  bool HoldsTableRows() const;
  // Save must not go on while rows are unrun.
  bool SaveRefused() const { return unrunFlag_ != 0; }
  // The export file's size; throws ListIndexError at a row without results,
  // so Save stops before its dialog opens. `masked`: with the numbers hidden as
  // the workbook export hides them.
  std::uint64_t ExportSize(Progress* progress = nullptr, bool masked = false) const;
  // Replaces the file with the export of `size` bytes (from ExportSize with the
  // same `masked`), written in chunks without building the whole text. Throws
  // FileCreateError. Stopped through `progress`, it throws WorkStopped and the
  // old file stays as it was.
  void SaveExport(const std::filesystem::path& file, std::uint64_t size,
                  Progress* progress = nullptr, bool masked = false) const;
  // The export file's bytes as one text, for callers of the library that want
  // it in memory (the tests compare it); Save writes through SaveExport.
  std::string ExportText() const { return entries_.ExportText(); }

 private:
  // The memory an import of a file of `bytes` bytes takes: the bytes, and rows
  // that for lines of identity numbers take about as much again.
  static std::uint64_t ImportMemory(std::uint64_t bytes) { return 2 * bytes; }
  // Rows appended since the list held `before`: the step Ctrl+Z takes back, and
  // the flag at 1 when there are any. Gives their number.
  std::size_t RowsAdded(std::size_t before);

  EntryList entries_;
  int unrunFlag_ = 0;
  UndoStep undo_;
  bool stoppedAtNul_ = false;
};

}  // namespace brisalo
