#include "lists/tablecolumns.h"

#include "text/codepage.h"
#include "text/textform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace brisalo {
namespace {

constexpr std::size_t kProposalRows = 1000;
// The most memory they may hold (at least one row is read): rows of large
// cells are judged by fewer of them.
constexpr std::size_t kProposalBytes = std::size_t{8} << 20;
// Filled cells of a column the column's choice looks at.
constexpr std::size_t kLookedCells = 200;

bool HasDigit(std::string_view cell) {
  return std::any_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view CellAt(const TableRow& row, std::size_t column) {
  return column < row.size() ? std::string_view(row[column]) : std::string_view();
}

bool NamesTheColumn(std::string_view cell, const ColumnGuess& guess) {
  if (cell.empty() || guess.headers.empty()) return false;
  const std::string text = TableCellEntry(cell);
  return std::find(guess.headers.begin(), guess.headers.end(), text) != guess.headers.end();
}

// Calls `row` with the index of each of the first kHeaderRowsLooked non-empty rows.
template <typename Row>
void ForEachHeadRow(const std::vector<TableRow>& rows, Row&& row) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < rows.size() && seen < kHeaderRowsLooked; ++i) {
    if (IsEmptyRow(rows[i])) continue;
    ++seen;
    if (row(i)) return;
  }
}

// Fitting and filled cells of each column, the first kLookedCells filled ones.
struct ColumnCounts {
  std::vector<std::size_t> filled, fitting;
};

ColumnCounts CountCells(const std::vector<TableRow>& rows, const CellFits& fits) {
  ColumnCounts counts;
  for (const TableRow& row : rows) {
    for (std::size_t column = 0; column < row.size(); ++column) {
      if (row[column].empty()) continue;
      if (counts.filled.size() <= column) {
        counts.filled.resize(column + 1);
        counts.fitting.resize(column + 1);
      }
      if (counts.filled[column] == kLookedCells) continue;
      ++counts.filled[column];
      counts.fitting[column] += fits(row[column]) ? 1 : 0;
    }
  }
  return counts;
}

bool IsBlank(std::string_view character) {
  return character == " " || character == "\t" || character == "\xA1\xA1";
}

}  // namespace

bool IsEmptyRow(const TableRow& row) {
  return std::all_of(row.begin(), row.end(), [](const std::string& cell) { return cell.empty(); });
}

std::vector<TableRow> ProposalRows(TableReader& reader) {
  std::vector<TableRow> rows;
  TableRow row;
  std::size_t bytes = 0;
  while (rows.size() < kProposalRows && bytes < kProposalBytes && reader.NextRow(row)) {
    bytes += TableRowBytes(row);
    rows.push_back(std::move(row));
  }
  return rows;
}

int ProposeColumn(const std::vector<TableRow>& rows, const ColumnGuess& guess) {
  const ColumnCounts counts = CountCells(rows, guess.fits);
  const auto fitting = [&](std::size_t column) {
    return column < counts.fitting.size() ? counts.fitting[column] : 0;
  };
  int named = -1;
  ForEachHeadRow(rows, [&](std::size_t i) {
    for (std::size_t column = 0; column < rows[i].size(); ++column) {
      if (!NamesTheColumn(rows[i][column], guess)) continue;
      if (named < 0 || fitting(column) > fitting(static_cast<std::size_t>(named)))
        named = static_cast<int>(column);
    }
    return false;
  });
  if (named >= 0) return named;
  int best = -1;
  for (std::size_t column = 0; column < counts.filled.size(); ++column) {
    // Most: at least half of the cells looked at, so a header over one row counts.
    if (fitting(column) == 0 || fitting(column) * 2 < counts.filled[column]) continue;
    if (best < 0 || fitting(column) > fitting(static_cast<std::size_t>(best)))
      best = static_cast<int>(column);
  }
  return best;
}

std::size_t ProposeHeaderRow(const std::vector<TableRow>& rows, std::size_t column,
                             const ColumnGuess& guess) {
  std::size_t header = 0;
  ForEachHeadRow(rows, [&](std::size_t i) {
    if (!NamesTheColumn(CellAt(rows[i], column), guess)) return false;
    header = i + 1;
    return true;
  });
  if (header > 0) return header;
  ForEachHeadRow(rows, [&](std::size_t i) {
    if (HasDigit(CellAt(rows[i], column))) return false;
    // The numbers follow: the next filled cell of the column fits.
    for (std::size_t next = i + 1; next < rows.size(); ++next) {
      const std::string_view cell = CellAt(rows[next], column);
      if (cell.empty()) continue;
      if (guess.fits(cell)) header = i + 1;
      break;
    }
    return header > 0;
  });
  if (header > 0) return header;
  // No numbers below any row: a first row without digits still names the columns.
  ForEachHeadRow(rows, [&](std::size_t i) {
    if (!HasDigit(CellAt(rows[i], column))) header = i + 1;
    return true;
  });
  return header;
}

TableColumns ProposeTableColumns(const std::vector<TableRow>& rows, const ColumnGuess& guess) {
  TableColumns proposed;
  const int column = ProposeColumn(rows, guess);
  proposed.column = column < 0 ? 0 : static_cast<std::size_t>(column);
  proposed.headerRow = ProposeHeaderRow(rows, proposed.column, guess);
  return proposed;
}

TableColumns ProposeTable(TableReader& reader, const ColumnGuess& guess,
                          std::vector<TableRow>* rows) {
  const std::size_t sheets = reader.SheetNames().size();
  std::size_t active = reader.ActiveSheet();
  if (active >= sheets || reader.SheetHidden(active)) {
    active = 0;
    while (active + 1 < sheets && reader.SheetHidden(active)) ++active;
  }
  reader.SelectSheet(active);
  std::vector<TableRow> first = ProposalRows(reader);
  std::size_t chosen = active, read = active;
  if (ProposeColumn(first, guess) < 0) {
    std::size_t most = 0;
    for (std::size_t sheet = 0; sheet < sheets; ++sheet) {
      if (sheet == active || reader.SheetHidden(sheet)) continue;
      reader.SelectSheet(sheet);
      std::vector<TableRow> candidate = ProposalRows(reader);
      read = sheet;
      const ColumnCounts counts = CountCells(candidate, guess.fits);
      std::size_t fitting = 0;
      for (const std::size_t n : counts.fitting) fitting += n;
      if (fitting > most) {
        most = fitting;
        chosen = sheet;
        first = std::move(candidate);
      }
    }
    if (chosen != read) {
      reader.SelectSheet(chosen);
      first = ProposalRows(reader);
    }
  }
  TableColumns proposed = ProposeTableColumns(first, guess);
  proposed.sheet = chosen;
  if (rows != nullptr) *rows = std::move(first);
  return proposed;
}

namespace {

// TableCellEntry of a cell in code page 936.
std::string CodePageCellEntry(std::string_view cell) {
  std::string entry;
  entry.reserve(cell.size());
  bool started = false, apostrophe = false;
  std::size_t kept = 0;  // the entry's size after its last character that is not blank
  for (std::size_t i = 0; i < cell.size();) {
    const auto lead = static_cast<unsigned char>(cell[i]);
    const std::size_t width = lead >= 0x81 && i + 1 < cell.size() ? 2 : 1;
    const std::string_view character = cell.substr(i, width);
    i += width;
    const bool blank = IsBlank(character);
    if (!started) {
      if (blank) continue;
      if (character == "'" && !apostrophe) {
        apostrophe = true;
        continue;
      }
      started = true;
    }
    if (width == 2 && lead == 0xA3) {
      // The full-width forms: digits at A3B0, Ｘ at A3D8, ｘ at A3F8.
      const auto trail = static_cast<unsigned char>(character[1]);
      if (trail >= 0xB0 && trail <= 0xB9) {
        entry += static_cast<char>('0' + (trail - 0xB0));
      } else if (trail == 0xD8) {
        entry += 'X';
      } else if (trail == 0xF8) {
        entry += 'x';
      } else {
        entry += character;
      }
    } else {
      entry += character;
    }
    if (!blank) kept = entry.size();
  }
  entry.resize(kept);
  return entry;
}

}  // namespace

std::string TableCellEntry(std::string_view cell) {
  if (IsAscii(cell)) return CodePageCellEntry(cell);
  // The entry is the core's text; a no-break space, which it lacks, reads as a space.
  thread_local CodePageStream stream(UnicodeForm::kUtf8, CodePageStream::Direction::kToCodePage,
                                     true);
  std::string cp936;
  stream.Convert(cell, cp936, true);
  return CodePageCellEntry(cp936);
}

namespace {

// IsAscii for a cell, which is most often a number of a dozen digits or so:
// read as a few overlapping words rather than word by word and byte by byte.
bool IsAsciiCell(std::string_view cell) {
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  const char* p = cell.data();
  const std::size_t size = cell.size();
  const auto word = [p](std::size_t at) {
    std::uint64_t bytes;
    std::memcpy(&bytes, p + at, sizeof bytes);
    return bytes;
  };
  if (size < 8) {
    unsigned bits = 0;
    for (std::size_t i = 0; i < size; ++i) bits |= static_cast<unsigned char>(p[i]);
    return bits < 0x80;
  }
  if (size <= 16) return ((word(0) | word(size - 8)) & kHigh) == 0;
  if (size <= 32) return ((word(0) | word(8) | word(size - 16) | word(size - 8)) & kHigh) == 0;
  return IsAscii(cell);
}

}  // namespace

bool CellNeedsCleaning(std::string_view cell) {
  if (cell.empty()) return false;
  // A UTF-8 cell's entry is its code page 936 text, made from it.
  if (!IsAsciiCell(cell)) return true;
  const char first = cell.front(), last = cell.back();
  const bool suspect =
      first == ' ' || first == '\t' || first == '\'' || last == ' ' || last == '\t';
  return suspect && TableCellEntry(cell) != cell;
}

std::string_view Utf8CellEntry(std::string_view utf8, std::string& scratch) {
  if (!CellNeedsCleaning(utf8)) return utf8;
  scratch = TableCellEntry(utf8);
  return scratch;
}

}  // namespace brisalo
