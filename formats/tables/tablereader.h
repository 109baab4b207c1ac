// Tables people keep (workbooks, CSV) read as rows of text cells, for the
// tools' imports and the command line. Qt-free. Cells come out in UTF-8 as
// read; sheet names in code page 936, the core's text.
#pragma once

#include "platform/progress.h"
#include "text/messageencoding.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brisalo {

// A file that cannot be read as a table: the Chinese message says why, in UTF-8
// ("“book.xlsx”不是有效的工作簿。" and the like). The list it was meant for is unchanged.
class TableError : public std::runtime_error, public MessageIn<MessageEncoding::kUtf8> {
 public:
  using std::runtime_error::runtime_error;
};

enum class TableFormat { kNone, kCsv, kXlsx, kOds, kXls };

// The format by the file's name (.xlsx/.xlsm, .ods, .xls, .csv/.tsv, any case)
// and, where the name says nothing, by its first bytes (a zip, an OLE2 file).
// kNone for anything else: a text list, read as the text import reads it.
TableFormat TableFormatOf(const std::filesystem::path& file, std::string_view firstBytes = {});

// Whether a delimited text file is well-formed UTF-8 throughout, as the CSV
// reader judges a file without a byte-order mark: one that is not is read as
// GB 18030 or code page 936 throughout, never a part of it as UTF-8.
bool DelimitedFileIsUtf8(const std::filesystem::path& file);

// One row: its cells in UTF-8, left to right; empty cells inside the
// row stay as empty strings, trailing empty cells are dropped.
using TableRow = std::vector<std::string>;

// The memory a row holds: its cells, and their text where it does not fit inside them.
inline std::size_t TableRowBytes(const TableRow& row) {
  std::size_t bytes = sizeof(TableRow) + row.capacity() * sizeof(std::string);
  for (const std::string& cell : row)
    if (cell.capacity() >= sizeof(std::string)) bytes += cell.capacity() + 1;
  return bytes;
}

class TableReader {
 public:
  virtual ~TableReader() = default;

  // Opens a table file of the given format; throws TableError (bad or
  // unsupported content) or FileOpenError (cannot be read).
  static std::unique_ptr<TableReader> Open(const std::filesystem::path& file, TableFormat format);
  // The same, format from TableFormatOf.
  static std::unique_ptr<TableReader> Open(const std::filesystem::path& file);
  // Delimited text already in memory (a CSV read from standard input, a pasted
  // range): its encoding found as the text import finds it (GB 18030 where a
  // character takes four bytes, else GBK, when not UTF-8); `separator` 0
  // finds it from the first lines (comma, tab, semicolon).
  static std::unique_ptr<TableReader> FromText(std::string bytes, char separator = 0);

  // The sheets' names in code page 936; a CSV has one sheet, named "".
  virtual std::vector<std::string> SheetNames() const = 0;
  // Starts reading the given sheet from its first row (sheet 0 is selected
  // when the reader opens). Throws TableError for an index out of range.
  virtual void SelectSheet(std::size_t index) = 0;
  // The next row of the selected sheet; false after its last row. Throws
  // TableError when the content turns out bad midway.
  virtual bool NextRow(TableRow& row) = 0;

  // Numeric cells of 16 digits or more met so far (their last digits may be
  // lost inside the spreadsheet): the import says so afterwards.
  std::size_t LongNumberCells() const { return longNumbers_; }
  // The columns of the row NextRow gave last that held such numbers.
  const std::vector<std::size_t>& LongNumberColumns() const { return longColumns_; }
  // A remark on what was read, in UTF-8, empty when there is none: an
  // unterminated quote took the rest of the file as one cell.
  const std::string& Remark() const { return remark_; }

  // Whether the workbook hides the sheet (.xlsx: state "hidden" or
  // "veryHidden"; .ods: a table style that does not display; .xls: the
  // sheet's record says hidden or very hidden).
  bool SheetHidden(std::size_t index) const { return index < hidden_.size() && hidden_[index]; }
  // The sheet the workbook was saved showing (.xlsx: the first view's
  // activeTab; .ods: the view settings' ActiveTable; .xls: the first window's
  // tab); 0 when it does not say.
  std::size_t ActiveSheet() const { return active_; }

 protected:
  std::size_t longNumbers_ = 0;
  std::vector<std::size_t> longColumns_;
  std::string remark_;
  std::vector<bool> hidden_;
  std::size_t active_ = 0;
};

// The one door of a tool's import: a reader for a table file, its format
// decided once, by the name or, where that says nothing, by the first bytes (the
// file opened once for them); null for a plain list, which the text import
// reads. A file that cannot be opened is judged by its name, and the text
// import that follows says why. Throws TableError and FileOpenError as Open does.
std::unique_ptr<TableReader> OpenTable(const std::filesystem::path& file);

// What an import says of numbers of 16 digits or more stored as numbers, in
// UTF-8: their count and the first rows that hold them ("有 2 个号码以数值形式保存，
// 末几位可能已丢失。第 3、7 行。"); `rows` are numbers of the sheet's rows, from 1, in
// order, at most kLongNumberRowsNamed of them, and "……" ends a list of fewer
// rows than the numbers'.
inline constexpr std::size_t kLongNumberRowsNamed = 3;
std::string LongNumberNote(std::size_t count, const std::vector<std::uint64_t>& rows);

}  // namespace brisalo
