// An Office Open XML worksheet's rows: the handlers of its XML, read in
// pieces over the cores (tablepieces.h), and the cutting of a sheet's XML at
// row starts that the pieces share.

#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <utility>

#include "formats/tables/tablepieces.h"
#include "platform/cpus.h"

namespace brisalo::tables {
namespace {

// A row as the sheet's XML gives it: the number its r attribute says (0 for
// none), its cells and the columns of its numbers of 16 digits or more.
struct SheetRecord {
  long given = 0;
  TableRow cells;
  std::vector<std::size_t> longColumns;
};

// The number of a row given as `given`, after the row numbered `before`: a
// row without a number, or with one not after it, is the next.
long RowNumber(long given, long before) {
  return given > before && static_cast<std::size_t>(given) <= kRowLimit ? given : before + 1;
}

// Column of a cell reference such as "AB12", from 0; -1 for none.
long ColumnOf(const char* reference) {
  long column = 0;
  int letters = 0;
  for (; *reference >= 'A' && *reference <= 'Z' && letters < 4; ++reference, ++letters)
    column = column * 26 + (*reference - 'A' + 1);
  return letters == 0 ? -1 : column - 1;
}

// A shared string's index as a cell holds it; npos for anything else.
std::size_t SharedIndex(std::string_view text) {
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
  return error == std::errc() && end == text.data() + text.size() && !text.empty()
             ? index
             : std::string::npos;
}

// A date cell's ISO 8601 text (t="d"): the date, and its time where it has one.
void AppendIsoDate(std::string_view iso, NumberKind kind, std::string& out) {
  const std::size_t t = iso.find('T');
  std::string_view date = iso.substr(0, t), time;
  if (t != std::string_view::npos) time = iso.substr(t + 1, 8);
  if (time.size() == 8 && time == "00:00:00" && kind != NumberKind::kDateTime) time = {};
  if (kind == NumberKind::kTime && !time.empty()) {
    out += time;
    return;
  }
  out += date;
  if (!time.empty()) (out += ' ') += time;
}

// The handlers of a worksheet's XML: its rows as records, in order. Parsed
// from a source, it pauses at the end of each row; fed, it runs on.
class SheetXml : public PieceXml {
 public:
  // `rowNumber`: the number of the row before the first one given, for messages.
  SheetXml(std::unique_ptr<ByteSource> source, const SharedStrings& shared, std::string label,
           const CellStyles* styles, bool pause, long rowNumber = 0)
      : PieceXml(std::move(source), std::move(label)),
        shared_(shared),
        styles_(styles),
        text_(Label()),
        rowNumber_(rowNumber),
        pause_(pause) {}

  std::deque<SheetRecord>& Records() { return records_; }

  // Whether no row, cell or text is open: a place where the XML may be cut.
  bool Neutral() const {
    return rowDepth_ == 0 && cellDepth_ == 0 && !inValue_ && !inInline_ && !inText_ &&
           phonetic_ == 0;
  }
  bool More() { return Advance(); }

 private:
  void Start(std::string_view name, const char** attributes) override {
    NoteStart();
    if (name == "row") {
      if (rowDepth_ != 0) return;  // a row inside a row is no row of its own
      rowDepth_ = Depth();
      const char* r = Attribute(attributes, "r");
      given_ = r != nullptr ? std::atol(r) : 0;
      rowNumber_ = RowNumber(given_, rowNumber_);
      open_.clear();
      room_ = 0;
      rowBytes_ = 0;
      column_ = -1;
    } else if (name == "c") {
      if (rowDepth_ == 0 || cellDepth_ != 0) return;  // a cell belongs to a row, alone
      cellDepth_ = Depth();
      // The attributes in one pass: a sheet has millions of cells.
      const char *r = nullptr, *type = nullptr, *style = nullptr;
      for (const char** a = attributes; a[0] != nullptr; a += 2) {
        const std::string_view attribute = LocalName(a[0]);
        if (attribute == "r") r = a[1];
        if (attribute == "t") type = a[1];
        if (attribute == "s") style = a[1];
      }
      const long column = r != nullptr ? ColumnOf(r) : -1;
      column_ = column > column_ ? column : column_ + 1;
      if (static_cast<std::size_t>(column_) >= kColumnLimit) FailTooWide(Label(), rowNumber_);
      type_ = type != nullptr ? type : "n";
      kind_ = NumberKind::kNumber;
      if (style != nullptr && styles_ != nullptr) {
        const std::size_t index = SharedIndex(style);
        if (index < styles_->kinds.size()) kind_ = styles_->kinds[index];
      }
      text_.Clear();
    } else if (name == "v") {
      inValue_ = true;
    } else if (name == "is") {
      inInline_ = true;
    } else if (name == "t") {
      inText_ = true;
    } else if (name == "rPh") {
      ++phonetic_;
    }
  }

  void End(std::string_view name) override {
    NoteEnd();
    // Each end acts only on the element whose start set the state it ends.
    if (name == "c") {
      if (Depth() != cellDepth_) return;
      cellDepth_ = 0;
      EndCell();
    } else if (name == "v") {
      inValue_ = false;
    } else if (name == "is") {
      inInline_ = false;
    } else if (name == "t") {
      inText_ = false;
    } else if (name == "rPh") {
      --phonetic_;
    } else if (name == "row") {
      if (Depth() != rowDepth_) return;
      rowDepth_ = 0;
      // The row made once, with the room it would have had grown cell by
      // cell (what its memory is reckoned by), the cells moved in.
      TableRow row;
      row.reserve(room_);
      row.resize(open_.size());
      for (std::size_t i = 0; i < open_.size(); ++i) row[i].swap(open_[i]);
      records_.push_back({given_, std::move(row), std::move(rowLong_)});
      rowLong_ = {};
      if (pause_) Pause();
    }
  }

  void Text(std::string_view text) override {
    // An inline string is its <is> text alone, any other cell its <v>.
    if (cellDepth_ != 0 &&
        (type_ == "inlineStr" ? inInline_ && inText_ && phonetic_ == 0 : inValue_))
      text_.Add(text, static_cast<std::uint64_t>(rowNumber_));
  }

  void EndCell() {
    if (text_.Empty()) return;
    cell_.clear();
    std::string& value = text_.Utf8();
    if (type_ == "s") {
      const std::size_t index = SharedIndex(value);
      if (index >= shared_.Size())
        FailDamaged(Label(), "第 " + std::to_string(rowNumber_) + " 行的单元格引用的共享字符串" +
                                 (shared_.Size() == 0 ? "（缺少共享字符串部分）" : "") + "不存在");
      cell_ = shared_.At(index);
    } else if (type_ == "b") {
      cell_ = value == "1" || value == "true" ? "TRUE" : "FALSE";
    } else if (type_ == "n") {
      double serial = 0;
      if (kind_ != NumberKind::kNumber &&
          std::from_chars(value.data(), value.data() + value.size(), serial).ec == std::errc() &&
          AppendSerialDate(serial, kind_, styles_->date1904, cell_)) {
      } else if (AppendNumber(value, cell_)) {
        rowLong_.push_back(static_cast<std::size_t>(column_));
      }
    } else if (type_ == "d") {
      AppendIsoDate(value, kind_, cell_);
    } else {  // inline strings, formulas' strings, errors, dates as text
      UnescapeText(value);
      cells_.Append(value, cell_);
    }
    if (cell_.empty()) return;
    rowBytes_ += cell_.size();
    if (rowBytes_ > kRowByteLimit) FailTooWide(Label(), static_cast<std::uint64_t>(rowNumber_));
    const std::size_t width = static_cast<std::size_t>(column_) + 1;
    // As a vector grows when resized past its room.
    if (width > room_) room_ = std::max(2 * open_.size(), width);
    open_.resize(width);
    open_.back().swap(cell_);
  }

  const SharedStrings& shared_;
  const CellStyles* styles_;
  TextCollector text_;
  CellText cells_;
  std::string type_, cell_;
  NumberKind kind_ = NumberKind::kNumber;
  TableRow open_;         // the cells of the open row, its room kept from row to row
  std::size_t room_ = 0;  // the room the row's own vector would have now
  std::vector<std::size_t> rowLong_;
  std::deque<SheetRecord> records_;
  std::size_t rowBytes_ = 0;
  long rowNumber_, given_ = 0, column_ = -1;
  int rowDepth_ = 0, cellDepth_ = 0;  // of the open row and cell, 0 for none
  bool inValue_ = false, inInline_ = false, inText_ = false;
  int phonetic_ = 0;
  bool pause_;
};

// Hands out the records of a sheet in order, each after the empty rows that
// the sheet leaves out before it.
class RowPlaces {
 public:
  explicit RowPlaces(std::size_t& longNumbers) : longNumbers_(&longNumbers) {}

  // The number of the row handed out last.
  long Last() const { return last_; }

  // The next row from `records`, which holds at least one.
  void Hand(std::deque<SheetRecord>& records, TableRow& row,
            std::vector<std::size_t>& longColumns) {
    SheetRecord& next = records.front();
    longColumns.clear();
    if (!begun_) {
      begun_ = true;
      const long number = RowNumber(next.given, last_);
      empty_ = static_cast<std::size_t>(std::max(number - last_ - 1, 0L));
      last_ = number;
      *longNumbers_ += next.longColumns.size();
    }
    if (empty_ > 0) {
      --empty_;
      row.clear();
      return;
    }
    row.swap(next.cells);
    longColumns.swap(next.longColumns);
    records.pop_front();
    begun_ = false;
  }

 private:
  std::size_t* longNumbers_;
  long last_ = 0;
  std::size_t empty_ = 0;  // rows left out before the front record, not yet handed out
  bool begun_ = false;     // whether the front record's place has been taken
};

// What the reading in pieces needs of a worksheet (see tablepieces.h).
class XlsxPieces {
 public:
  using Xml = SheetXml;
  using Records = std::deque<SheetRecord>;
  static constexpr std::string_view kRow = "row";

  XlsxPieces(const SharedStrings& shared, std::string label, std::size_t& longNumbers,
             const CellStyles* styles)
      : shared_(shared), label_(std::move(label)), styles_(styles), places_(longNumbers) {}

  std::unique_ptr<SheetXml> PieceParser(bool) const {
    return std::make_unique<SheetXml>(nullptr, shared_, label_, styles_, false);
  }
  std::unique_ptr<SheetXml> RestParser(std::unique_ptr<ByteSource> source, bool) {
    return std::make_unique<SheetXml>(std::move(source), shared_, label_, styles_, true,
                                      places_.Last());
  }
  static bool Take(Records&) { return true; }
  bool Hand(Records& records, TableRow& row, std::vector<std::size_t>& longColumns) {
    if (records.empty()) return false;
    places_.Hand(records, row, longColumns);
    return true;
  }

 private:
  const SharedStrings& shared_;
  std::string label_;
  const CellStyles* styles_;
  RowPlaces places_;
};

}  // namespace

// Line breaks as expat counts them: CR LF, CR and LF each one.
std::uint64_t LineBreaks(std::string_view bytes) {
  std::uint64_t lines = 0;
  // In blocks whose count fits a narrow sum, which the compiler vectorises.
  constexpr std::size_t kBlock = 4096;
  std::size_t at = 0;
  for (; at + kBlock <= bytes.size(); at += kBlock) {
    unsigned block = 0;
    for (std::size_t i = 0; i < kBlock; ++i) block += bytes[at + i] == '\n' ? 1u : 0u;
    lines += block;
  }
  for (; at < bytes.size(); ++at) lines += bytes[at] == '\n' ? 1u : 0u;
  for (std::size_t cr = bytes.find('\r'); cr != std::string_view::npos;
       cr = bytes.find('\r', cr + 1))
    if (cr + 1 == bytes.size() || bytes[cr + 1] != '\n') ++lines;
  return lines;
}

bool EndsTagName(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
}

// The first start tag of a row in `bytes` (its local name "row"), and in
// `tag` its "<" and name; npos for none.
std::size_t FirstRowStart(std::string_view bytes, std::string_view row, std::string& tag) {
  for (std::size_t at = bytes.find('<'); at != std::string_view::npos;
       at = bytes.find('<', at + 1)) {
    std::size_t end = at + 1;
    while (end < bytes.size() && !EndsTagName(bytes[end]) && bytes[end] != '<') ++end;
    if (end == bytes.size()) return std::string_view::npos;
    const std::string_view name = bytes.substr(at + 1, end - at - 1);
    if (name == row || (name.size() > row.size() && name.ends_with(row) &&
                        name[name.size() - row.size() - 1] == ':')) {
      tag = std::string(bytes.substr(at, end - at));
      return at;
    }
  }
  return std::string_view::npos;
}

// The first `tag` at or after `from` that the end of a name follows; npos for
// none whole in `bytes`.
std::size_t NextRowStart(std::string_view bytes, std::size_t from, const std::string& tag) {
  for (std::size_t at = bytes.find(tag, from); at != std::string_view::npos;
       at = bytes.find(tag, at + 1)) {
    if (at + tag.size() >= bytes.size()) return std::string_view::npos;
    if (EndsTagName(bytes[at + tag.size()])) return at;
  }
  return std::string_view::npos;
}

std::unique_ptr<SheetRows> XlsxSheetRows(std::unique_ptr<ByteSource> source,
                                         const SharedStrings& shared, const std::string& label,
                                         std::size_t& longNumbers, const CellStyles* styles,
                                         SheetSplit split) {
  return PieceRows(std::move(source), XlsxPieces(shared, label, longNumbers, styles), split);
}

SheetSplit SplitFor(std::uint64_t packedBytes) {
  // From this packed size on, and with at most so many workers: past a few,
  // the inflating thread is the bound.
  constexpr std::uint64_t kSplitPackedBytes = std::uint64_t{64} << 10;
  constexpr unsigned kMostWorkers = 4;
  SheetSplit split;
  if (UsableCpus() > 1 && packedBytes >= kSplitPackedBytes)
    split.workers = std::min(UsableCpus(), kMostWorkers);
  return split;
}

}  // namespace brisalo::tables
