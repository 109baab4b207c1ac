#include "idtool/spreadsheet.h"

#include "formats/htmltable.h"
#include "idtool/entryparts.h"
#include "idtool/handoff.h"
#include "rules/digitshape.h"
#include "text/codepage.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <span>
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

namespace {

// The cells of the list's rows as the workbook shows them, in UTF-8.
class WorkbookRows {
 public:
  WorkbookRows(const EntryList& entries, const SourceColumns& sources, bool masked)
      : entries_(entries), sources_(sources), masked_(masked), utf8_(Width()), cells_(Width()) {}

  std::size_t Width() const { return sources_.Width() + kResults; }

  // The row's cells; valid until the next call.
  std::span<const std::string_view> Row(std::size_t row) {
    memo_.NextRow();
    std::fill(cells_.begin(), cells_.end(), std::string_view());
    const std::size_t entryColumn = sources_.EntryColumn();
    const std::string_view entry =
        SpreadsheetCell(entries_, row, EntryList::kEntry, masked_, scratch_);
    cells_[entryColumn] = memo_.Fresh(entry, utf8_[entryColumn]);
    if (const EntryList::TableSource* source = entries_.SourceOf(row)) {
      if (source != lastSource_) {
        lastSource_ = source;
        places_ = &sources_.PlacesOf(source);
      }
      const std::vector<std::string_view> kept = entries_.KeptCells(row);
      for (std::size_t i = 0; i < kept.size(); ++i) {
        const std::size_t at = (*places_)[i < source->column ? i : i + 1];
        cells_[at] = masked_ ? MaskIdCell(kept[i], utf8_[at]) : kept[i];
      }
      // The entry's column: the cell's own text (UTF-8) while it gave the entry, or the entry
      // masked.
      if (const std::string_view own = entries_.SourceText(row); !own.empty() && !masked_)
        cells_[entryColumn] = own;
    }
    for (std::size_t i = 0; i < kResults; ++i) {
      const int column = static_cast<int>(i) + 1;
      const std::string_view cell = SpreadsheetCell(entries_, row, column, masked_, scratch_);
      std::string& out = utf8_[sources_.Width() + i];
      cells_[sources_.Width() + i] =
          column == EntryList::kNumber18 ? memo_.Fresh(cell, out) : memo_.Kept(cell, out);
    }
    return cells_;
  }

 private:
  static constexpr std::size_t kResults = EntryList::kColumnCount - 1;

  const EntryList& entries_;
  const SourceColumns& sources_;
  const bool masked_;
  std::string scratch_;
  std::vector<std::string> utf8_;
  std::vector<std::string_view> cells_;
  // Places, dates, sexes and verdicts repeat: each is converted once.
  ConversionMemo memo_;
  const EntryList::TableSource* lastSource_ = nullptr;
  const std::vector<std::size_t>* places_ = nullptr;
};

// The cells of some rows, one after the other, and where each ends.
struct RowBatch {
  std::string bytes;
  std::vector<std::size_t> ends;
  std::size_t rows = 0;
};
struct BatchItem {
  std::unique_ptr<RowBatch> batch;  // none at the end
  std::exception_ptr failed;        // at the end: what stopped the making
};
// One batch being filled, one being written and one waiting between them.
using BatchPipe = Handoff<BatchItem, std::unique_ptr<RowBatch>>;
constexpr int kBatches = 3;
// A batch is handed on once it holds this many bytes or rows.
constexpr std::size_t kBatchBytes = std::size_t{256} << 10;
constexpr std::size_t kBatchRows = 4096;

std::unique_ptr<RowBatch> EmptyBatch(BatchPipe& pipe) {
  std::unique_ptr<RowBatch> batch = pipe.Free();
  if (!batch) return std::make_unique<RowBatch>();
  batch->bytes.clear();
  batch->ends.clear();
  batch->rows = 0;
  return batch;
}

// Makes the rows on another core, in batches handed over in their order, while
// this thread writes them: the making (the conversions, the mask, the table's
// cells) then costs the writing nothing, and a few batches bound the memory.
void WriteRowsBeside(WorkbookRows& rows, std::size_t count, const RowWriter& write) {
  BatchPipe pipe(kBatches);
  const auto make = [&rows, count](BatchPipe& batches) {
    std::unique_ptr<RowBatch> batch = EmptyBatch(batches);
    for (std::size_t row = 0; row < count; ++row) {
      for (const std::string_view cell : rows.Row(row)) {
        batch->bytes += cell;
        batch->ends.push_back(batch->bytes.size());
      }
      if (++batch->rows < kBatchRows && batch->bytes.size() < kBatchBytes) continue;
      batches.Push({std::move(batch), nullptr});
      batch = EmptyBatch(batches);
    }
    if (batch->rows > 0) batches.Push({std::move(batch), nullptr});
  };
  const auto last = [](std::exception_ptr failed) { return BatchItem{nullptr, std::move(failed)}; };
  MakeBeside(pipe, make, last, [&rows, &write](BatchPipe& batches) {
    const std::size_t width = rows.Width();
    std::vector<std::string_view> cells(width);
    for (;;) {
      BatchItem item = batches.Next();
      if (!item.batch) {
        if (item.failed) std::rethrow_exception(item.failed);
        return;
      }
      const RowBatch& batch = *item.batch;
      std::size_t start = 0;
      for (std::size_t row = 0; row < batch.rows; ++row) {
        for (std::size_t column = 0; column < width; ++column) {
          const std::size_t end = batch.ends[row * width + column];
          cells[column] = std::string_view(batch.bytes).substr(start, end - start);
          start = end;
        }
        write(cells);
      }
      batches.GiveBack(std::move(item.batch));
    }
  });
}

}  // namespace

std::size_t ExportWorkbook(const EntryList& entries, const std::filesystem::path& file,
                           const WorkbookExport& options) {
  const SourceColumns sources(entries);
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
    WorkbookRows rows(entries, sources, options.masked);
    using namespace entryparts;
    if (WorkThreads() >= 2 && (entries.Size() >= kParallelRunRows || threadsSet != 0)) {
      WriteRowsBeside(rows, entries.Size(), write);
      return;
    }
    for (std::size_t row = 0; row < entries.Size(); ++row) write(rows.Row(row));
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
