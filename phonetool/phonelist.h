// Fenlowa's list of numbers with their answers, sized for millions of rows:
// a row is its source text where it was read (an imported file's own bytes)
// and the id of its answer in the list's lookup, 16 bytes in all. The number
// as cleaned is made again from the source when it is shown or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lists/removedrows.h"
#include "phonetool/listlookup.h"
#include "platform/progress.h"

namespace brisalo {

class PhoneIndex;

class PhoneList {
  struct Row;

 public:
  // The answer columns, after the source's columns in an export.
  enum Column { kNumber, kPlace, kCarrier, kNote, kColumnCount };

  // The index must outlive the list.
  explicit PhoneList(const PhoneIndex& index);

  std::size_t Size() const { return rows_.size(); }
  bool Empty() const { return rows_.empty(); }

  // The text the row was read from, as it came.
  std::string_view Source(std::size_t row) const;
  // The numbers the source holds, as read for the lookup, joined with "；";
  // their middles hidden when `masked`.
  std::string Number(std::size_t row, bool masked = false) const;
  const ListAnswer& Answer(std::size_t row) const { return lookup_.Answer(rows_.at(row).answer); }
  // The text of an answer column; the number's masked when asked.
  std::string Cell(std::size_t row, int column, bool masked = false) const;
  // All cells of a table row, the number's among them, left to right (the
  // number's in code page 936, the others in UTF-8 as read); empty
  // for a row of a text list or a paste.
  std::vector<std::string_view> TableCells(std::size_t row) const;
  // Which of TableCells is the number; 0 for other rows.
  std::size_t NumberColumn(std::size_t row) const;

  // The names of the source's columns (UTF-8), from the first table added with them;
  // empty when no table came with names.
  const std::vector<std::string>& SourceColumns() const { return sourceColumns_; }
  void SetSourceColumns(std::vector<std::string> names) { sourceColumns_ = std::move(names); }
  // The most cells a table row of the list has.
  std::size_t SourceWidth() const { return sourceWidth_; }

  // Appends one row per line of a text list (code page 936), whose bytes
  // become the rows' storage. With `progress`, a tick answered false takes the
  // rows added back out and throws WorkStopped. Gives the rows added.
  std::size_t AppendText(std::string bytes, Progress* progress = nullptr);
  // Appends one row of a table, its number in cells[numberColumn] in code page
  // 936, its other cells in UTF-8.
  void AppendTableRow(const std::vector<std::string_view>& cells, std::size_t numberColumn);

  // Rows taken out with their places, to be put back; their bytes stay with the list.
  using RemovedRows = RemovedRowsOf<Row>;
  // Removes the rows at these indices, given in ascending order without repeats.
  RemovedRows Remove(const std::vector<std::size_t>& rows) {
    return RemovedRows::TakeOut(rows_, rows);
  }
  // Puts removed rows back at their places, the rows between them as they stand.
  void PutBack(RemovedRows removed) { removed.PutBackInto(rows_); }
  // Drops the rows from `size` on.
  void Truncate(std::size_t size) { TruncateRows(rows_, size); }
  void Clear();

  // The list as code page 936 comma-separated text of the four answer
  // columns, a header line first, CR LF after every line; handed to `write`
  // in pieces of about a megabyte. With `progress`, a tick answered false
  // throws WorkStopped between two pieces. With `masked`, the numbers' middles
  // are hidden.
  using PieceWriter = std::function<void(std::string_view)>;
  void ExportCsv(const PieceWriter& write, Progress* progress = nullptr, bool masked = false) const;
  std::string ExportCsvText(bool masked = false) const;

  // The lookup answering the rows, for the answers' cells.
  const ListLookup& Lookup() const { return lookup_; }

 private:
  struct Row {
    const char* text;    // the source text, or a table row's encoded cells
    std::uint32_t size;  // with kTableRow set for encoded cells
    std::uint32_t answer;
  };
  static constexpr std::uint32_t kTableRow = std::uint32_t{1} << 31;

  Row MakeRow(std::string_view source, const char* text, std::uint32_t size);

  ListLookup lookup_;
  std::deque<std::string> blocks_;    // elements never move, so row pointers stay valid
  std::string* cellBlock_ = nullptr;  // the block table rows are added to
  std::vector<Row> rows_;
  std::vector<std::string> sourceColumns_;
  std::size_t sourceWidth_ = 0;
};

}  // namespace brisalo
