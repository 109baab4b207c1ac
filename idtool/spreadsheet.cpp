#include "idtool/spreadsheet.h"

#include "platform/htmltable.h"

#include <algorithm>
#include <array>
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
                           const WorkbookExport& options, const Utf8Converter& toUtf8) {
  const SourceColumns sources = SourceColumnsOf(entries);
  constexpr std::size_t kResults = EntryList::kColumnCount - 1;
  const std::size_t width = sources.width + kResults;
  WorkbookLayout layout;
  // The first table's header, or without one the entry's caption over its column.
  layout.header.assign(sources.width, {});
  if (sources.first != nullptr && !sources.first->header.empty()) {
    for (std::size_t i = 0; i < sources.first->header.size(); ++i)
      toUtf8(sources.first->header[i], layout.header[i]);
  } else {
    layout.header[sources.column] = options.captions.at(EntryList::kEntry);
  }
  layout.header.insert(layout.header.end(), options.captions.begin() + 1, options.captions.end());
  layout.sheetRows = options.sheetRows;
  // Chinese characters take three bytes in UTF-8 for two here.
  layout.textBytes = (options.textBytes + entries.KeptBytes()) / 2 * 3;
  layout.rowCount = entries.Size();
  return WriteTextWorkbook(file, layout, [&](const RowWriter& write) {
    std::string scratch;
    std::vector<std::string> utf8(width);
    std::vector<std::string_view> cells(width);
    Ticker ticker(options.progress, entries.Size(), true);
    for (std::size_t row = 0; row < entries.Size(); ++row) {
      ticker.Step();
      for (std::string& cell : utf8) cell.clear();
      const std::string_view entry =
          SpreadsheetCell(entries, row, EntryList::kEntry, options.masked, scratch);
      if (const EntryList::TableSource* source = entries.SourceOf(row)) {
        const std::vector<std::string_view> sourceCells = entries.SourceCells(row);
        for (std::size_t i = 0; i < sourceCells.size(); ++i)
          toUtf8(i == source->column ? entry : sourceCells[i], utf8[i]);
      } else {
        toUtf8(entry, utf8[sources.column]);
      }
      for (std::size_t i = 0; i < kResults; ++i)
        toUtf8(SpreadsheetCell(entries, row, static_cast<int>(i) + 1, options.masked, scratch),
               utf8[sources.width + i]);
      for (std::size_t i = 0; i < width; ++i) cells[i] = utf8[i];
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
