/*
 * Writes an entry list as comma-separated lines of masked cells, or only measures them. Both
 * passes build their rows with AppendLine, so the size matches the bytes written while the list
 * stays unchanged.
 */
#include "idtool/maskedexport.h"

#include "idtool/spreadsheet.h"

#include <string>
#include <string_view>

namespace brisalo {
namespace {

// Appends the row's masked line, CR LF included, to `line`.
void AppendLine(const EntryList& entries, std::size_t row, std::string& line,
                std::string& scratch) {
  // Tested before any cell is added, so `line` is left untouched when this throws.
  if (!entries.HasResults(row)) throw ListIndexError(0);
  for (int column = EntryList::kEntry; column < EntryList::kColumnCount; ++column) {
    if (column != EntryList::kEntry) line += ',';
    line += SpreadsheetCell(entries, row, column, true, scratch);
  }
  line += "\r\n";
}

}  // namespace

std::uint64_t MaskedExportSize(const EntryList& entries, Progress* progress) {
  Ticker ticker(progress, entries.Size(), true);
  std::uint64_t total = 0;
  std::string line;
  std::string scratch;
  for (std::size_t row = 0; row < entries.Size(); ++row) {
    line.clear();
    AppendLine(entries, row, line, scratch);
    total += line.size();
    ticker.Step();
  }
  return total;
}

void MaskedExport(const EntryList& entries, const EntryList::PieceWriter& write,
                  Progress* progress) {
  Ticker ticker(progress, entries.Size(), true);
  std::string chunk;
  std::string scratch;
  for (std::size_t row = 0; row < entries.Size(); ++row) {
    AppendLine(entries, row, chunk, scratch);
    // Tested only after a whole line, so a piece never ends inside a row and may run past
    // kExportChunk by part of a line.
    if (chunk.size() >= EntryList::kExportChunk) {
      write(chunk);
      chunk.clear();
    }
    ticker.Step();
  }
  // The remainder below a full chunk; an empty list writes nothing.
  if (!chunk.empty()) write(chunk);
}

}  // namespace brisalo
