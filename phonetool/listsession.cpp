/*
 * Adds text, files and tables to a phone list, deletes rows, takes changes back, and renders rows
 * as text, HTML and tips. Additions note the list's size first and tell undo_ of it only when rows
 * were added, so an empty import leaves no undo step. ImportFile ends in AddText, while
 * ImportTable appends row by row and cuts the list back itself on failure. The list's text is in
 * code page 936 but table cells other than the number are UTF-8, so conversions happen where the
 * two meet.
 */
#include "phonetool/listsession.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <new>

#include "formats/htmltable.h"
#include "lists/textimport.h"
#include "phonetool/phonecell.h"
#include "phonetool/texts.h"
#include "platform/files.h"
#include "platform/largealloc.h"
#include "text/codepage.h"
#include "text/textform.h"

namespace brisalo {

std::size_t PhoneListSession::AddText(std::string bytes, Progress* progress) {
  const std::size_t before = list_.Size();
  const std::size_t added = list_.AppendText(std::move(bytes), progress);
  if (added > 0) undo_.Added(before);
  return added;
}

std::size_t PhoneListSession::ImportFile(const std::filesystem::path& file, Progress* progress) {
  // Reset before reading, so that a failed import does not leave the previous file's answer
  // behind.
  stoppedAtNul_ = false;
  try {
    ListText text = ReadListText(file, progress, &ImportMemory);
    stoppedAtNul_ = text.stoppedAtNul;
    std::string bytes(text.bytes.view());
    // Lets go of the read buffer once it is copied, so that the file is not held twice while its
    // rows are added.
    text.bytes = {};
    if (progress == nullptr) return AddText(std::move(bytes));
    // Reading has used text.done of the progress, so adding gets the rest: after 0.25, 0.75
    // remains.
    ProgressStage adding(*progress, text.done, 1 - text.done);
    return AddText(std::move(bytes), &adding);
  } catch (const std::bad_alloc&) {
    // Running out of memory while reading, copying or adding is reported as a file too big to
    // open.
    throw OpenError(file, EFBIG);
  }
}

bool PhoneListSession::FitsNumberColumn(std::string_view cell) {
  // Seven digits at least: a local number; shorter ones are counts and codes.
  // A table's cell is UTF-8, the reader's text code page 936.
  thread_local PhoneCellReader reader;
  // ASCII bytes are the same in both encodings, so only other cells need converting.
  const std::string cp936 = IsAscii(cell) ? std::string(cell) : Utf8ToCodePage(cell);
  reader.Read(cp936);
  for (std::size_t k = 0; k < reader.Count(); ++k) {
    const CellNumber& number = reader.Number(k);
    const bool atHome = !number.number.starts_with("+");
    // The plus sign counts in the size, so 8 bytes there are again 7 characters of number.
    if (number.number.size() >= (atHome ? 7 : 8)) return true;
  }
  return false;
}

const ColumnGuess& PhoneListSession::NumberColumnGuess() {
  using namespace phonetool_text;
  // Built once, on first use, and kept until the program ends, so callers may hold the reference.
  static const ColumnGuess guess{&FitsNumberColumn,
                                 {kNumberHeader1, kNumberHeader2, kNumberHeader3, kNumberHeader4,
                                  kNumberHeader5, kNumberHeader6}};
  return guess;
}

std::size_t PhoneListSession::ImportTable(TableReader& reader, const TableColumns& columns,
                                          Progress* progress) {
  const std::size_t before = list_.Size();
  const std::size_t column = columns.column;
  std::vector<std::string> names;
  std::string number;
  std::vector<std::string_view> cells;
  try {
    ReadTable(
        reader, columns, progress, [&](TableRow& first) { names = std::move(first); },
        [&](const TableRowCells& row, bool) {
          // Works on views, so the number can be swapped for its converted text without changing
          // the row. With column 4, a row of 2 cells grows to 5.
          cells.assign(row.begin(), row.end());
          // A row short of the number's column has an empty number.
          if (cells.size() <= column) cells.resize(column + 1);
          // The number is looked up in the core's text; the other cells stay as read.
          if (!IsAscii(cells[column])) {
            Utf8ToCodePage(cells[column], number);
            // This view is good only until the next row overwrites number, which is kept outside
            // the callback to reuse its memory.
            cells[column] = number;
          }
          list_.AppendTableRow(cells, column);
        });
  } catch (...) {
    // Rows already appended are dropped again, whatever was thrown, so a failed or stopped import
    // leaves neither rows nor an undo step.
    list_.Truncate(before);
    throw;
  }
  // The first header stays: a later table's names do not replace it.
  if (list_.SourceColumns().empty() && !names.empty()) list_.SetSourceColumns(std::move(names));
  const std::size_t added = list_.Size() - before;
  if (added > 0) undo_.Added(before);
  return added;
}

std::size_t PhoneListSession::DeleteRows(std::vector<std::size_t> rows) {
  // The result replaces the caller's rows, so the count returned is of the rows really removed.
  rows = RowsToDelete(std::move(rows), list_.Size());
  if (rows.empty()) return 0;
  // What Remove hands back goes to undo_, which needs it to restore the rows.
  undo_.Removed(list_.Remove(rows));
  return rows.size();
}

bool PhoneListSession::Undo() {
  if (undo_.Empty()) return false;
  undo_.Undo(list_);
  return true;
}

std::string PhoneListSession::CopyText(const std::vector<std::size_t>& rows, bool masked) const {
  std::string text;
  for (const std::size_t row : rows) {
    for (int column = 0; column < PhoneList::kColumnCount; ++column) {
      // Tabs go between columns only; each row, the last too, ends in a line feed.
      if (column > 0) text += '\t';
      text += list_.Cell(row, column, masked);
    }
    text += '\n';
  }
  return text;
}

std::string PhoneListSession::CopyHtml(const std::vector<std::size_t>& rows, bool masked) const {
  TextTableHtml html;
  std::array<std::string, PhoneList::kColumnCount> cells;
  std::array<std::string_view, PhoneList::kColumnCount> views;
  for (const std::size_t row : rows) {
    for (int column = 0; column < PhoneList::kColumnCount; ++column) {
      cells[static_cast<std::size_t>(column)] = list_.Cell(row, column, masked);
      // The view points into cells, so AddRow must run before the next row overwrites them.
      views[static_cast<std::size_t>(column)] = cells[static_cast<std::size_t>(column)];
    }
    html.AddRow(views);
  }
  return html.Finish();
}

std::string PhoneListSession::NumberTip(std::size_t row) const {
  using namespace phonetool_text;
  std::string tip;
  const std::string_view source = list_.Source(row);
  // The source is shown only when it differs from the number as read.
  if (source != list_.Number(row)) {
    tip += CodePageToUtf8(kTipSource);
    tip += CodePageToUtf8(source);
  }
  const std::vector<std::string_view> cells = list_.TableCells(row);
  const std::vector<std::string>& names = list_.SourceColumns();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // The number's own column is left out, as are empty cells.
    if (i == list_.NumberColumn(row) || cells[i].empty()) continue;
    if (!tip.empty()) tip += CodePageToUtf8(kListJoin);
    // A row may have more cells than there are names; a cell without one is called by its position
    // from 1, so index 2 shows as 3.
    if (i < names.size() && !names[i].empty()) {
      tip += names[i];
    } else {
      tip += CodePageToUtf8(kTipColumn);
      tip += std::to_string(i + 1);
    }
    tip += CodePageToUtf8(kTipColon);
    // Already UTF-8, unlike the source above, so converting it would garble it.
    tip += cells[i];
  }
  return tip;
}

}  // namespace brisalo
