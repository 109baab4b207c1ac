#include "idtool/spreadsheet.h"

#include "formats/htmltable.h"
#include "text/codepage.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace brisalo {
namespace {

constexpr std::size_t kKeptHead = 6;
constexpr std::size_t kKeptTail = 4;

// The byte length of the code page 936 character at the text's start: a lead
// byte takes the byte after it.
std::size_t CharLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  return lead >= 0x81 && lead <= 0xFE && text.size() > 1 ? 2 : 1;
}

// The columns before the results: the first table's (in list order) when rows
// were read from tables, as wide as the widest of them, else the entry's alone.
struct SourceColumns {
  const EntryList::TableSource* first = nullptr;
  std::size_t width = 1;
  std::size_t column = 0;  // where a row typed or read from text puts its entry
};

SourceColumns SourceColumnsOf(const EntryList& entries) {
  SourceColumns columns;
  std::unordered_set<const EntryList::TableSource*> seen;
  const EntryList::TableSource* last = nullptr;
  for (std::size_t row = 0; row < entries.Size(); ++row) {
    const EntryList::TableSource* source = entries.SourceOf(row);
    if (source == nullptr || source == last || !seen.insert(source).second) continue;
    last = source;
    if (columns.first == nullptr) {
      columns.first = source;
      columns.column = source->column;
    }
    columns.width = std::max(columns.width, source->width);
  }
  columns.width = std::max(columns.width, columns.column + 1);
  return columns;
}

// Converts cells to UTF-8, keeping the conversions of the short texts that
// repeat down a column; bounded, it starts over when full.
class ConversionMemo {
 public:
  std::string_view Fresh(std::string_view cell, std::string& utf8) {
    CodePageToUtf8(cell, utf8);
    return utf8;
  }
  // Valid until NextRow; a long text goes to `utf8` as Fresh does.
  std::string_view Kept(std::string_view cell, std::string& utf8) {
    if (cell.size() > kLongest) return Fresh(cell, utf8);
    if (const auto found = kept_.find(cell); found != kept_.end()) return found->second;
    std::string converted;
    CodePageToUtf8(cell, converted);
    return kept_.emplace(std::string(cell), std::move(converted)).first->second;
  }
  void NextRow() {
    if (kept_.size() >= kMostKept) kept_.clear();
  }

 private:
  static constexpr std::size_t kLongest = 64;
  static constexpr std::size_t kMostKept = 1 << 16;
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  // Its texts stay where they are while it grows.
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> kept_;
};

}  // namespace

std::string MaskNumber(std::string_view cp936) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < cp936.size(); i += CharLength(cp936.substr(i))) starts.push_back(i);
  const std::size_t chars = starts.size();
  if (chars <= kKeptHead + kKeptTail) return std::string(chars, '*');
  const std::size_t tail = starts[chars - kKeptTail];
  std::string masked(cp936.substr(0, starts[kKeptHead]));
  masked.append(chars - kKeptHead - kKeptTail, '*');
  masked.append(cp936.substr(tail));
  return masked;
}

std::string_view SpreadsheetCell(const EntryList& entries, std::size_t row, int column, bool masked,
                                 std::string& scratch) {
  const std::string_view cell = entries.Cell(row, column);
  if (!masked || cell.empty()) return cell;
  // Characters 7-14 of an 18-character number: a cell that repeats them hides them too.
  if (column == EntryList::kBirthDate && !entries.RunNumber(row).empty()) return "********";
  const bool number = column == EntryList::kEntry ||
                      (column == EntryList::kNumber18 && !entries.RunNumber(row).empty());
  if (!number) return cell;
  scratch = MaskNumber(cell);
  return scratch;
}

std::size_t ExportWorkbook(const EntryList& entries, const std::filesystem::path& file,
                           const WorkbookExport& options) {
  const SourceColumns sources = SourceColumnsOf(entries);
  constexpr std::size_t kResults = EntryList::kColumnCount - 1;
  const std::size_t width = sources.width + kResults;
  WorkbookLayout layout;
  // The first table's header, or without one the entry's caption over its column.
  layout.header.assign(sources.width, {});
  if (sources.first != nullptr && !sources.first->header.empty()) {
    for (std::size_t i = 0; i < sources.first->header.size(); ++i)
      CodePageToUtf8(sources.first->header[i], layout.header[i]);
  } else {
    layout.header[sources.column] = options.captions.at(EntryList::kEntry);
  }
  layout.header.insert(layout.header.end(), options.captions.begin() + 1, options.captions.end());
  layout.sheetRows = options.sheetRows;
  // Chinese characters take three bytes in UTF-8 for two here.
  layout.textBytes = (options.textBytes + entries.KeptBytes()) / 2 * 3;
  layout.rowCount = entries.Size();
  layout.progress = options.progress;
  return WriteTextWorkbook(file, layout, [&](const RowWriter& write) {
    std::string scratch;
    std::vector<std::string> utf8(width);
    std::vector<std::string_view> cells(width);
    // Places, dates, sexes and verdicts repeat: each is converted once.
    ConversionMemo memo;
    for (std::size_t row = 0; row < entries.Size(); ++row) {
      memo.NextRow();
      std::fill(cells.begin(), cells.end(), std::string_view());
      const std::string_view entry =
          SpreadsheetCell(entries, row, EntryList::kEntry, options.masked, scratch);
      if (const EntryList::TableSource* source = entries.SourceOf(row)) {
        const std::vector<std::string_view> sourceCells = entries.SourceCells(row);
        // The entry's column: the cell's own text, or the entry masked.
        for (std::size_t i = 0; i < sourceCells.size(); ++i)
          cells[i] =
              memo.Fresh(i == source->column && options.masked ? entry : sourceCells[i], utf8[i]);
      } else {
        cells[sources.column] = memo.Fresh(entry, utf8[sources.column]);
      }
      for (std::size_t i = 0; i < kResults; ++i) {
        const int column = static_cast<int>(i) + 1;
        const std::string_view cell =
            SpreadsheetCell(entries, row, column, options.masked, scratch);
        std::string& out = utf8[sources.width + i];
        cells[sources.width + i] =
            column == EntryList::kNumber18 ? memo.Fresh(cell, out) : memo.Kept(cell, out);
      }
      write(cells);
    }
  });
}

std::string CopyHtml(const EntryList& entries, const std::vector<std::size_t>& rows, bool masked) {
  TextTableHtml html;
  std::string scratch[EntryList::kColumnCount];
  std::array<std::string_view, EntryList::kColumnCount> cells;
  for (const std::size_t row : rows) {
    for (int column = EntryList::kEntry; column < EntryList::kColumnCount; ++column)
      cells[column] = SpreadsheetCell(entries, row, column, masked, scratch[column]);
    html.AddRow(cells);
  }
  return html.Finish();
}

}  // namespace brisalo
