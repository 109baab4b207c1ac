// Kadrimo's list where it goes to a spreadsheet: masked cells, the workbook, the copied table.
#pragma once

#include "formats/workbook.h"
#include "idtool/entrylist.h"
#include "platform/progress.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brisalo {

// What the list looks like where it goes to a spreadsheet: the workbook
// export and the clipboard's table, and Save's text file while the mask is on.

// The text with its middle hidden: the first 6 and the last 4 characters
// stay, each one between becomes "*", so the length stays. A double-byte
// character counts as one. A text of 10 characters or fewer would keep them
// all, so all of them become "*".
std::string MaskNumber(std::string_view cp936);

// A table's cell with the mask on: one that holds a 15- or 18-character
// number (blanks around it and an apostrophe before it allowed) has the
// number masked as MaskNumber does, in `scratch`; any other stays as it is.
std::string_view MaskIdCell(std::string_view cell, std::string& scratch);

// A cell as a spreadsheet export shows it: when `masked`, the entry and an
// 18-character number (not "N/A") go through MaskNumber, kept in `scratch`, and
// the birth date, which is the characters MaskNumber hides, is all "*".
std::string_view SpreadsheetCell(const EntryList& entries, std::size_t row, int column, bool masked,
                                 std::string& scratch);

struct WorkbookExport {
  // The six column captions, in UTF-8.
  std::vector<std::string> captions;
  bool masked = false;
  // Data rows a sheet takes.
  std::size_t sheetRows = kSheetRowLimit - 1;
  // The size of the text export (ExportSize), to judge the workbook's size.
  std::uint64_t textBytes = 0;
  // Watches the export (when given); stopped, it writes nothing and throws WorkStopped.
  Progress* progress = nullptr;
};

// Writes the list as a workbook of text cells (see WriteTextWorkbook), one
// row per list row, and gives the number of sheets. Rows read from a table
// give their table row's cells first, under the union of the tables' headers
// (a later table's columns matched to the earlier ones by header text, new
// ones added at the end); a row typed or read from text gives its entry in
// the first table's column of entries (without tables, the only column before
// the results). The five result cells follow under their captions. With the
// mask on, every table cell holding a number is masked (MaskIdCell). Call
// ExportSize first: it refuses a row without result cells. Throws
// FileCreateError.
std::size_t ExportWorkbook(const EntryList& entries, const std::filesystem::path& file,
                           const WorkbookExport& options);

// The rows as an HTML table for the clipboard, every cell marked as text the
// way spreadsheets read a pasted table, and every cell escaped. In code page
// 936; the clipboard carries it as UTF-8, which its header names.
std::string CopyHtml(const EntryList& entries, const std::vector<std::size_t>& rows, bool masked);

}  // namespace brisalo
