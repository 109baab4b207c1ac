#include "idtool/spreadsheet.h"

#include "formats/htmltable.h"
#include "rules/digitshape.h"
#include "text/codepage.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <unordered_map>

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

// The columns before the results: those of every table in the list, matched
// by their header text in the order the tables first come (a table's own
// order among its columns), a header not met before adding a column at the
// end; without a header a column keeps its place. The entries of every table
// share the first table's column of entries, where a row typed or read from
// text puts its entry too. Without tables, the entry's column alone.
class SourceColumns {
 public:
  explicit SourceColumns(const EntryList& entries) {
    const EntryList::TableSource* last = nullptr;
    for (std::size_t row = 0; row < entries.Size(); ++row) {
      const EntryList::TableSource* source = entries.SourceOf(row);
      if (source == nullptr || source == last) continue;
      last = source;
      if (places_.find(source) == places_.end()) Add(*source);
    }
    if (header_.empty()) header_.emplace_back();
  }

  // The union's header, in UTF-8; blank where no table named the column.
  const std::vector<std::string>& Header() const { return header_; }
  std::size_t Width() const { return header_.size(); }
  std::size_t EntryColumn() const { return column_; }
  bool Named() const { return named_; }
  // Where each column of a table stands in the union.
  const std::vector<std::size_t>& PlacesOf(const EntryList::TableSource* source) const {
    return places_.at(source);
  }

 private:
  void Add(const EntryList::TableSource& source) {
    const bool first = places_.empty();
    if (first) column_ = source.column;
    std::vector<std::size_t>& places = places_[&source];
    places.assign(source.width, 0);
    std::vector<bool> claimed(std::max(header_.size(), column_ + 1), false);
    const auto claim = [&](std::size_t at) {
      if (at >= header_.size()) header_.resize(at + 1);
      if (at >= claimed.size()) claimed.resize(at + 1, false);
      claimed[at] = true;
      return at;
    };
    const auto nameOf = [&](std::size_t c) {
      return c < source.header.size() ? std::string_view(source.header[c]) : std::string_view();
    };
    places[source.column] = claim(column_);
    if (header_[column_].empty() && !nameOf(source.column).empty()) {
      header_[column_] = std::string(nameOf(source.column));
      named_ = true;
    }
    for (std::size_t c = 0; c < source.width; ++c) {
      if (c == source.column) continue;
      const std::string_view name = nameOf(c);
      std::size_t at = header_.size();
      if (first) {
        at = c;
      } else if (!name.empty()) {
        for (std::size_t k = 0; k < header_.size(); ++k)
          if (!claimed[k] && header_[k] == name) {
            at = k;
            break;
          }
      } else if (c < header_.size() && !claimed[c] && header_[c].empty()) {
        at = c;
      }
      places[c] = claim(at);
      if (!name.empty()) {
        header_[at] = std::string(name);
        named_ = true;
      }
    }
  }

  std::vector<std::string> header_;
  std::size_t column_ = 0;
  bool named_ = false;
  std::unordered_map<const EntryList::TableSource*, std::vector<std::size_t>> places_;
};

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

std::string_view MaskIdCell(std::string_view cell, std::string& scratch) {
  // A number as people type it into a table: between blanks, after an apostrophe.
  const std::size_t start = cell.find_first_not_of(" \t");
  if (start == std::string_view::npos) return cell;
  const std::size_t end = cell.find_last_not_of(" \t") + 1;
  std::string_view number = cell.substr(start, end - start);
  if (!number.empty() && number.front() == '\'') number.remove_prefix(1);
  if (!HasDigitShape(number, 15) && !HasDigitShape(number, 18)) return cell;
  const std::size_t before = static_cast<std::size_t>(number.data() - cell.data());
  scratch.assign(cell.substr(0, before));
  scratch += MaskNumber(number);
  scratch += cell.substr(before + number.size());
  return scratch;
}

std::size_t ExportWorkbook(const EntryList& entries, const std::filesystem::path& file,
                           const WorkbookExport& options) {
  const SourceColumns sources(entries);
  constexpr std::size_t kResults = EntryList::kColumnCount - 1;
  const std::size_t width = sources.Width() + kResults;
  WorkbookLayout layout;
  // The tables' header, or without one the entry's caption over its column.
  layout.header = sources.Header();
  if (!sources.Named())
    layout.header[sources.EntryColumn()] = options.captions.at(EntryList::kEntry);
  layout.header.insert(layout.header.end(), options.captions.begin() + 1, options.captions.end());
  layout.sheetRows = options.sheetRows;
  // Chinese characters take three bytes in UTF-8 for two here; kept cells are UTF-8 already.
  layout.textBytes = options.textBytes / 2 * 3 + entries.KeptBytes();
  layout.rowCount = entries.Size();
  layout.progress = options.progress;
  return WriteTextWorkbook(file, layout, [&](const RowWriter& write) {
    std::string scratch;
    std::vector<std::string> utf8(width);
    std::vector<std::string_view> cells(width);
    // Places, dates, sexes and verdicts repeat: each is converted once.
    ConversionMemo memo;
    const EntryList::TableSource* lastSource = nullptr;
    const std::vector<std::size_t>* places = nullptr;
    for (std::size_t row = 0; row < entries.Size(); ++row) {
      memo.NextRow();
      std::fill(cells.begin(), cells.end(), std::string_view());
      const std::string_view entry =
          SpreadsheetCell(entries, row, EntryList::kEntry, options.masked, scratch);
      cells[sources.EntryColumn()] = memo.Fresh(entry, utf8[sources.EntryColumn()]);
      if (const EntryList::TableSource* source = entries.SourceOf(row)) {
        if (source != lastSource) {
          lastSource = source;
          places = &sources.PlacesOf(source);
        }
        const std::vector<std::string_view> kept = entries.KeptCells(row);
        for (std::size_t i = 0; i < kept.size(); ++i) {
          const std::size_t at = (*places)[i < source->column ? i : i + 1];
          cells[at] = options.masked ? MaskIdCell(kept[i], utf8[at]) : kept[i];
        }
        // The entry's column: the cell's own text (UTF-8) while it gave the entry, or the entry
        // masked.
        if (const std::string_view own = entries.SourceText(row); !own.empty() && !options.masked)
          cells[sources.EntryColumn()] = own;
      }
      for (std::size_t i = 0; i < kResults; ++i) {
        const int column = static_cast<int>(i) + 1;
        const std::string_view cell =
            SpreadsheetCell(entries, row, column, options.masked, scratch);
        std::string& out = utf8[sources.Width() + i];
        cells[sources.Width() + i] =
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
