// Workbooks of text cells written as .xlsx, and the limits of a sheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brisalo {

class Progress;

// The rows a spreadsheet's sheet holds, its header row included.
constexpr std::size_t kSheetRowLimit = 1'048'576;
// The characters a spreadsheet cell holds; longer texts are cut there.
constexpr std::size_t kCellCharLimit = 32'767;

// What a workbook of text cells looks like.
struct WorkbookLayout {
  // The captions of the header row that starts every sheet, in UTF-8; one a column.
  std::vector<std::string> header;
  // Data rows a sheet takes before the next sheet starts.
  std::size_t sheetRows = kSheetRowLimit - 1;
  // About how much the rows hold, the bytes of their cell text and their
  // number, to tell when the parts of the workbook may pass 4 GB and need the
  // larger zip format.
  std::uint64_t textBytes = 0;
  std::uint64_t rowCount = 0;
  // A last sheet of notes on the data, when named: one line of text a row, in
  // the first column. UTF-8.
  std::string noteSheet;
  std::vector<std::string> noteLines;
  // Watches the whole export (when given): the rows as they come, by
  // `rowCount`, then the packing of the workbook as its own stage. Stopped, it
  // writes nothing and throws WorkStopped.
  Progress* progress = nullptr;
};

// Where the export's progress stands as each stage after the rows starts:
// the library packing the zip, reading it back, putting it in place.
constexpr double kWorkbookPackingAt = 0.45;
constexpr double kWorkbookReadBackAt = 0.9;
constexpr double kWorkbookPlacingAt = 0.95;

// Takes one data row: its cells in UTF-8, as many as the header has or more
// (cells past the header go under blank captions).
using RowWriter = std::function<void(std::span<const std::string_view>)>;

// Writes an .xlsx workbook of text cells: every sheet starts with the header
// row, frozen, then takes up to `sheetRows` data rows; every cell is a string
// in the text number format, so no spreadsheet reads a number from it; the
// columns fit their widest cell. Rows are written as they come, with a bounded
// buffer; the workbook is made in a private temporary folder (see WorkFolder),
// read back whole, then put in place through WriteFileAtomically; a target
// that write would refuse is refused before the work. Gives the number of
// sheets (one for no rows; the note sheet is not counted). Throws
// FileCreateError, naming the temporary folder for a failure there; exceptions
// from `produce` pass through.
std::size_t WriteTextWorkbook(const std::filesystem::path& file, const WorkbookLayout& layout,
                              const std::function<void(const RowWriter&)>& produce);

// The width of a text in a spreadsheet's character units: East Asian wide
// characters count two.
std::size_t DisplayWidth(std::string_view utf8);

}  // namespace brisalo
