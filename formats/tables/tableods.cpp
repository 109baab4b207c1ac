// OpenDocument spreadsheets: the tables of content.xml, streamed; a large
// table read in pieces over the cores (tablepieces.h).

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_set>

#include "formats/tables/tablepieces.h"

namespace brisalo::tables {
namespace {

// Cells that repeats make beyond the ones written: a real sheet's repeats are
// of empty cells; a handful of elements must not make billions of cells.
constexpr std::uint64_t kRepeatLimit = std::uint64_t{1} << 24;

std::size_t CountAttribute(const char* value, std::size_t limit) {
  if (value == nullptr) return 1;
  const long count = std::atol(value);
  return count < 1 ? 1 : std::min(static_cast<std::size_t>(count), limit);
}

constexpr std::array<bool, 256> ByteSet(std::string_view bytes) {
  std::array<bool, 256> in{};
  for (const char c : bytes) in[static_cast<unsigned char>(c)] = true;
  return in;
}
// The bytes that end a tag's name, and those a run through a tag stops at.
constexpr std::array<bool, 256> kNameEnds = ByteSet(" \t\n\r>/");
constexpr std::array<bool, 256> kTagStops = ByteSet("\n\r\"'>");

// The content part with the insides of its tables left out, all but the
// `keep`th table's: what the sheets' names and styles need, or one table's rows,
// without expat parsing every cell of the others. A scan, not a parse: it
// follows the markup only as far as needed to find where a table starts and
// ends (comments, CDATA, processing instructions and quoted attribute values
// stepped over). A table's line ends stay, so that expat's line numbers remain
// those of the part, and expat reads all that is kept; from the kept table on,
// and after markup the scan does not know, the bytes go to expat as they are.
class TableOutline : public ByteSource {
 public:
  TableOutline(std::unique_ptr<ByteSource> source, std::size_t keep)
      : source_(std::move(source)), keep_(keep) {}

  std::size_t Read(char* buffer, std::size_t size) override {
    out_ = buffer;
    room_ = size;
    made_ = 0;
    while (room_ > 0 && pendingAt_ < pending_.size()) Put(pending_[pendingAt_++]);
    if (pendingAt_ == pending_.size()) {
      pending_.clear();
      pendingAt_ = 0;
    }
    while (room_ > 0) {
      if (at_ == size_) {
        if (state_ == State::kVerbatim && made_ == 0) return source_->Read(buffer, size);
        if (made_ > 0 && state_ == State::kVerbatim) break;
        last_ = size_ > 0 ? in_[size_ - 1] : last_;
        at_ = 0;
        size_ = source_->Read(in_, sizeof in_);
        if (size_ == 0) break;
      }
      Scan();
    }
    return made_;
  }

 private:
  enum class State : std::uint8_t {
    kContent,    // between markup
    kOpen,       // after "<"
    kBang,       // after "<!"
    kComment,    // inside "<!--"
    kCData,      // inside "<![CDATA["
    kPi,         // inside "<?"
    kStartName,  // the name of a start tag
    kTag,        // the rest of a start tag
    kEndName,    // the name of an end tag
    kEndTag,     // the rest of an end tag
    kVerbatim,   // everything from here on as it is
  };

  void Put(char c) {
    if (room_ > 0) {
      *out_++ = c;
      --room_;
      ++made_;
    } else {
      pending_ += c;
    }
  }
  // The byte at `at_` of the input: kept, or only as a line end while a table's
  // inside is left out.
  void Keep(char c) {
    if (!skipping_) {
      Put(c);
    } else if (c == '\n' || c == '\r') {
      Break(in_ + at_);
    }
  }
  // A line end left out as one "\n", as many lines as expat counts: "\r\n" is one.
  void Break(const char* at) {
    const char before = at > in_ ? at[-1] : last_;
    if (*at == '\r' || before != '\r') Put('\n');
  }

  // Names are followed as far as whether their local part is "table".
  void NameStart() {
    local_ = 0;
    qualified_.clear();
  }
  void NameByte(char c) {
    if (!skipping_ && qualified_.size() <= kQualifiedLimit) qualified_ += c;
    if (c == ':') {
      local_ = 0;
    } else if (local_ < 6) {
      localText_[local_++] = c;
    }
  }
  bool NameIsTable() const { return local_ == 5 && std::string_view(localText_, 5) == "table"; }
  static bool EndsName(char c) { return kNameEnds[static_cast<unsigned char>(c)]; }

  // Consumes the input up to its end or until the output is full.
  void Scan() {
    while (at_ < size_ && room_ > 0) {
      if (skipping_ && state_ == State::kContent) {
        SkipRun();
        continue;
      }
      const char c = in_[at_];
      switch (state_) {
        case State::kVerbatim:
          Put(c);
          ++at_;
          continue;
        case State::kContent:
          if (c == '<') {
            state_ = State::kOpen;
            if (!skipping_) Put(c);
          } else {
            Keep(c);
          }
          ++at_;
          continue;
        case State::kOpen:
          if (c == '/') {
            state_ = State::kEndName;
            NameStart();
            if (!skipping_) Put(c);
            ++at_;
          } else if (c == '!') {
            state_ = State::kBang;
            bang_.clear();
            Keep(c);
            ++at_;
          } else if (c == '?') {
            state_ = State::kPi;
            previous_ = 0;
            Keep(c);
            ++at_;
          } else {
            state_ = State::kStartName;
            NameStart();
          }
          continue;
        case State::kBang:
          bang_ += c;
          if (!skipping_) Put(c);
          ++at_;
          if (bang_ == "--") {
            state_ = State::kComment;
            previous_ = 0;
            run_ = 0;
          } else if (bang_ == "[CDATA[") {
            state_ = State::kCData;
            run_ = 0;
          } else if (!std::string_view("--").starts_with(bang_) &&
                     !std::string_view("[CDATA[").starts_with(bang_)) {
            GiveUp();
          }
          continue;
        case State::kComment:
        case State::kCData: {
          const char mark = state_ == State::kComment ? '-' : ']';
          Keep(c);
          ++at_;
          if (c == '>' && run_ >= 2) state_ = State::kContent;
          run_ = c == mark ? run_ + 1 : 0;
          continue;
        }
        case State::kPi:
          Keep(c);
          ++at_;
          if (c == '>' && previous_ == '?') state_ = State::kContent;
          previous_ = c;
          continue;
        case State::kStartName:
        case State::kEndName:
          if (EndsName(c)) {
            if (state_ == State::kEndName) {
              state_ = State::kEndTag;
            } else {
              state_ = State::kTag;
              quote_ = 0;
              previous_ = 0;
            }
            continue;  // the byte is the tag's, read again there
          }
          NameByte(c);
          if (!skipping_) Put(c);
          ++at_;
          continue;
        case State::kTag:
          Keep(c);
          ++at_;
          if (quote_ != 0) {
            if (c == quote_) quote_ = 0;
          } else if (c == '"' || c == '\'') {
            quote_ = c;
          } else if (c == '>') {
            state_ = State::kContent;
            if (NameIsTable()) StartTable(previous_ == '/');
          }
          previous_ = c;
          continue;
        case State::kEndTag:
          ++at_;
          if (c != '>') {
            Keep(c);
            continue;
          }
          state_ = State::kContent;
          if (!skipping_) {
            Put(c);
          } else if (NameIsTable() && depth_-- == 0) {
            EndSkipped();
          }
          continue;
      }
    }
  }

  // Inside a table left out, text and whole tags are stepped over in runs,
  // their line ends kept; markup that is not a tag, or one that the buffer
  // does not hold whole, is left to Scan.
  void SkipRun() {
    const char* p = in_ + at_;
    const char* const end = in_ + size_;
    while (skipping_) {
      const void* found = std::memchr(p, '<', static_cast<std::size_t>(end - p));
      const char* const lt = found != nullptr ? static_cast<const char*>(found) : end;
      for (; p < lt; ++p)
        if (*p == '\n' || *p == '\r') Break(p);
      if (lt == end) break;
      p = SkipTag(lt, end);
      if (p == nullptr) {
        state_ = State::kOpen;
        p = lt + 1;
        break;
      }
    }
    at_ = static_cast<std::size_t>(p - in_);
  }

  // The tag at `lt` stepped over: where it ends, or null when Scan must read it.
  const char* SkipTag(const char* lt, const char* end) {
    const bool closing = lt + 1 < end && lt[1] == '/';
    const char* name = lt + (closing ? 2 : 1);
    if (name >= end || *name == '!' || *name == '?') return nullptr;
    const char* p = name;
    while (p < end && !kNameEnds[static_cast<unsigned char>(*p)]) ++p;
    const std::size_t length = static_cast<std::size_t>(p - name);
    const bool table =
        length >= 5 && std::memcmp(p - 5, "table", 5) == 0 && (length == 5 || p[-6] == ':');
    bool breaks = false;
    for (;;) {
      while (p < end && !kTagStops[static_cast<unsigned char>(*p)]) ++p;
      if (p == end || *p == '>') break;
      const char c = *p++;
      if (c == '\n' || c == '\r') {
        breaks = true;
      } else if (!closing) {  // a quoted value, stepped over whole
        while (p < end && *p != c) {
          breaks = breaks || *p == '\n' || *p == '\r';
          ++p;
        }
        if (p == end) break;
        ++p;
      }
    }
    if (p == end) return nullptr;
    if (breaks)
      for (const char* k = lt; k < p; ++k)
        if (*k == '\n' || *k == '\r') Break(k);
    if (table && closing && depth_-- == 0) EndSkipped();
    if (table && !closing && p[-1] != '/') ++depth_;
    return p + 1;
  }

  // The end of the table left out: its end tag as its start tag named it.
  void EndSkipped() {
    skipping_ = false;
    Put('<');
    Put('/');
    for (const char k : table_) Put(k);
    Put('>');
  }

  // A table's start tag; `empty` when it ends the table too.
  void StartTable(bool empty) {
    if (skipping_) {
      if (!empty) ++depth_;
      return;
    }
    if (tables_++ == keep_) {
      state_ = State::kVerbatim;  // the reader stops at this table's end
    } else if (!empty && qualified_.size() <= kQualifiedLimit) {
      skipping_ = true;
      depth_ = 0;
      table_ = qualified_;
    }
  }

  // Markup the scan does not know (a document type, say): expat sees the rest as it is.
  void GiveUp() {
    if (skipping_) {
      Put('<');
      Put('!');
      for (const char k : bang_) Put(k);
    }
    state_ = State::kVerbatim;
  }

  static constexpr std::size_t kQualifiedLimit = 256;
  std::unique_ptr<ByteSource> source_;
  std::size_t keep_;
  char in_[std::size_t{64} << 10];
  std::size_t at_ = 0, size_ = 0;
  char* out_ = nullptr;
  std::size_t room_ = 0, made_ = 0;
  std::string pending_;
  std::size_t pendingAt_ = 0;
  State state_ = State::kContent;
  std::string bang_, qualified_, table_;
  char localText_[6] = {};
  std::size_t local_ = 0;
  char quote_ = 0, previous_ = 0;
  char last_ = 0;  // the input's byte before in_
  int run_ = 0;
  bool skipping_ = false;
  std::size_t depth_ = 0, tables_ = 0;
};

// A row with text as a table gives it: the empty rows before it, and its copies.
struct OdsRow {
  std::size_t emptyBefore;
  TableRow row;
  std::size_t copies;
  std::size_t longNumbers;  // in each copy
  std::vector<std::size_t> longColumns;
};

// The rows a parse made, in order; for a piece parsed alone, its rows are as
// the piece gives them (the empty rows before each since the one before, the
// copies its repeat asks for), those after its last row with text, and the
// cells its cells' repeats made.
struct OdsRecords {
  std::deque<OdsRow> rows;
  TableRow spare;  // the room of the row handed on before last
  std::size_t emptyAfter = 0;
  std::uint64_t repeated = 0;
};

// How far a table's reading has come: the rows placed, the empty rows that
// count once a row with text follows them, the cells that repeats made.
struct OdsCount {
  std::size_t rows = 0, emptyRows = 0;
  std::uint64_t repeated = 0;
};

enum class Placing : std::uint8_t { kPlaced, kRowLimit, kRepeatLimit };

// Places a row with text after the rows counted: the empty rows before it and
// its copies cut to the row limit, `count` on past it. At either limit
// nothing is placed.
Placing Place(OdsCount& count, OdsRow& next) {
  const std::size_t empty = std::min(count.emptyRows + next.emptyBefore, kRowLimit);
  const std::size_t room = kRowLimit - std::min(count.rows, kRowLimit);
  const std::size_t before = std::min(empty, room);
  const std::size_t copies = std::min(next.copies, room - before);
  if (copies == 0) return Placing::kRowLimit;
  const std::uint64_t repeated =
      count.repeated + static_cast<std::uint64_t>(copies - 1) * next.row.size();
  if (repeated > kRepeatLimit) return Placing::kRepeatLimit;
  count = {count.rows + before + copies, 0, repeated};
  next.emptyBefore = before;
  next.copies = copies;
  return Placing::kPlaced;
}

[[noreturn]] void FailRepeats(const std::string& label) {
  Fail(label + "中重复的单元格过多（超过 " + std::to_string(kRepeatLimit) +
       " 个），不能作为表格读取。");
}

class OdsContentXml : public PieceXml {
 public:
  // `sheet` npos reads the tables' names only. Its rows are read after
  // `count`; with `piece`, fed a piece alone, its rows are left to be placed.
  OdsContentXml(std::unique_ptr<ByteSource> source, std::size_t sheet, std::string label,
                OdsCount count = {}, bool piece = false)
      : PieceXml(std::move(source), std::move(label)),
        sheet_(sheet),
        text_(Label()),
        count_(count),
        piece_(piece) {}

  OdsRecords& Records() {
    records_.emptyAfter = count_.emptyRows;
    records_.repeated = count_.repeated;
    return records_;
  }
  bool More() { return !finished_ && Advance(); }
  // Whether no row, cell or text of the table read is open.
  bool Neutral() const {
    return Reading() && !finished_ && rowDepth_ == 0 && cellDepth_ == 0 && annotation_ == 0 &&
           inParagraph_ == 0;
  }

  std::vector<std::string> Names() {
    while (Advance()) {
    }
    return std::move(names_);
  }
  // After Names: whether each table's style keeps it from display.
  std::vector<bool> Hidden() const {
    std::vector<bool> hidden;
    for (const std::string& style : tableStyles_) hidden.push_back(hiddenStyles_.contains(style));
    return hidden;
  }

 private:
  bool Reading() const { return inTarget_ && nested_ == 0; }

  void Start(std::string_view name, const char** attributes) override {
    NoteStart();
    if (name == "table") {
      if (cellDepth_ > 0 || inTable_) {
        ++nested_;
        return;
      }
      inTable_ = true;
      if (++tables_ > kSheetLimit) FailTooManySheets(Label());
      if (sheet_ == std::string::npos) {
        const char* tableName = Attribute(attributes, "name");
        names_.emplace_back(tableName != nullptr ? tableName : "");
        const char* style = Attribute(attributes, "style-name");
        tableStyles_.emplace_back(style != nullptr ? style : "");
      }
      inTarget_ = tables_ - 1 == sheet_;
      return;
    }
    if (sheet_ == std::string::npos && !inTable_) {
      // The automatic styles before the tables: a table style may hide its table.
      if (name == "style") {
        const char* family = Attribute(attributes, "family");
        const char* styleName = Attribute(attributes, "name");
        style_ = family != nullptr && std::string_view(family) == "table" && styleName != nullptr
                     ? styleName
                     : "";
      } else if (name == "table-properties" && !style_.empty()) {
        const char* display = Attribute(attributes, "display");
        // No more styles than tables are worth keeping: they cost memory alone.
        if (display != nullptr && std::string_view(display) == "false" &&
            hiddenStyles_.size() < kSheetLimit)
          hiddenStyles_.insert(style_);
      }
    }
    if (!Reading()) return;
    if (name == "table-row") {
      if (rowDepth_ != 0) return;  // a row inside a row is no row of its own
      rowDepth_ = Depth();
      rowRepeat_ = CountAttribute(Attribute(attributes, "number-rows-repeated"), kRowLimit);
      row_.clear();
      emptyCells_ = 0;
      rowBytes_ = 0;
      rowLongNumbers_ = 0;
      rowLong_.clear();
    } else if (name == "table-cell" || name == "covered-table-cell") {
      if (rowDepth_ == 0 || cellDepth_ != 0) return;  // a cell belongs to a row, alone
      cellDepth_ = Depth();
      // The attributes in one pass: a sheet has millions of cells.
      const char *repeated = nullptr, *type = nullptr, *number = nullptr, *boolean = nullptr,
                 *date = nullptr, *time = nullptr;
      bool error = false;
      for (const char** at = attributes; at[0] != nullptr; at += 2) {
        const std::string_view attribute = LocalName(at[0]);
        if (attribute == "number-columns-repeated") {
          repeated = at[1];
        } else if (attribute == "value-type") {
          // LibreOffice marks a formula's error beside the value type; the
          // error is the cell's text.
          if (type == nullptr) type = at[1];
          error = error || std::string_view(at[1]) == "error";
        } else if (attribute == "value") {
          number = at[1];
        } else if (attribute == "boolean-value") {
          boolean = at[1];
        } else if (attribute == "date-value") {
          date = at[1];
        } else if (attribute == "time-value") {
          time = at[1];
        }
      }
      cellRepeat_ = CountAttribute(repeated, kColumnLimit + 1);
      kind_ = error ? Kind::kText : KindOf(type != nullptr ? type : "");
      const char* value = kind_ == Kind::kBoolean ? boolean
                          : kind_ == Kind::kDate  ? date
                          : kind_ == Kind::kTime  ? time
                                                  : number;
      value_ = value != nullptr ? value : "";
      text_.Clear();
      paragraphs_ = 0;
    } else if (cellDepth_ > 0 && annotation_ == 0) {
      if (name == "p") {
        if (paragraphs_++ > 0) text_.Add("\n", count_.rows + 1);
        ++inParagraph_;
      } else if (name == "s") {
        const std::size_t spaces = CountAttribute(Attribute(attributes, "c"), kCellByteLimit);
        for (std::size_t i = 0; i < spaces; ++i) text_.Add(" ", count_.rows + 1);
      } else if (name == "tab") {
        text_.Add("\t", count_.rows + 1);
      } else if (name == "line-break") {
        text_.Add("\n", count_.rows + 1);
      } else if (name == "annotation") {
        ++annotation_;
      }
    } else if (name == "annotation") {
      ++annotation_;
    }
  }

  void End(std::string_view name) override {
    NoteEnd();
    if (name == "table") {
      if (nested_ > 0) {
        --nested_;
        return;
      }
      inTable_ = false;
      if (inTarget_) {
        inTarget_ = false;
        finished_ = true;  // the rest of the document is other tables
        if (!piece_) Pause();
      }
      return;
    }
    if (!Reading()) return;
    // Each end acts only on the element whose start set the state it ends.
    if (name == "table-cell" || name == "covered-table-cell") {
      if (Depth() != cellDepth_) return;
      cellDepth_ = 0;
      EndCell();
    } else if (name == "p" && annotation_ == 0) {
      --inParagraph_;
    } else if (name == "annotation") {
      --annotation_;
    } else if (name == "table-row") {
      if (Depth() != rowDepth_) return;
      rowDepth_ = 0;
      EndRow();
    }
  }

  void Text(std::string_view text) override {
    if (Reading() && cellDepth_ > 0 && inParagraph_ > 0 && annotation_ == 0)
      text_.Add(text, count_.rows + 1);
  }

  void EndCell() {
    cell_.clear();
    if (kind_ == Kind::kNumber) {
      if (AppendNumber(value_, cell_)) {
        rowLongNumbers_ += cellRepeat_;
        for (std::size_t i = 0; i < cellRepeat_; ++i)
          rowLong_.push_back(row_.size() + emptyCells_ + i);
      }
    } else if (kind_ == Kind::kBoolean) {
      cell_ = value_ == "true" ? "TRUE" : "FALSE";
    } else if (kind_ == Kind::kDate && !value_.empty()) {
      AppendDate(value_, cell_);
    } else if (kind_ == Kind::kTime && !value_.empty()) {
      AppendDuration(value_, cell_);
    } else {
      cells_.Append(text_.Utf8(), cell_);
    }
    if (cell_.empty()) {
      // Empty cells count only when a cell with text follows them.
      emptyCells_ = std::min(emptyCells_ + cellRepeat_, kColumnLimit);
      return;
    }
    if (row_.size() + emptyCells_ + cellRepeat_ > kColumnLimit)
      FailTooWide(Label(), count_.rows + 1);
    rowBytes_ += cell_.size() * cellRepeat_;
    if (rowBytes_ > kRowByteLimit) FailTooWide(Label(), count_.rows + 1);
    Repeated(cellRepeat_ - 1);
    row_.resize(row_.size() + emptyCells_);
    emptyCells_ = 0;
    if (cellRepeat_ == 1) {
      row_.push_back(std::move(cell_));
      cell_.clear();
    } else {
      row_.insert(row_.end(), cellRepeat_, cell_);
    }
  }

  // "2021-06-24" or "2021-06-24T10:30:00.5" as YYYY-MM-DD[ HH:MM:SS]; a time
  // of another form leaves the text as it stands.
  static void AppendDate(std::string_view iso, std::string& out) {
    const std::size_t t = iso.find('T');
    const std::string_view time = t == std::string_view::npos ? "" : iso.substr(t + 1);
    if (t == std::string_view::npos || time.size() < 8 || time[2] != ':' || time[5] != ':') {
      out += iso;
      return;
    }
    out += iso.substr(0, t);
    std::string hms;
    AppendDuration("PT" + std::string(time.substr(0, 2)) + "H" + std::string(time.substr(3, 2)) +
                       "M" + std::string(time.substr(6)) + "S",
                   hms);
    (out += ' ') += hms;
  }

  // An ISO 8601 duration, "PT10H30M00S" or "P1DT2H0M0.25S", as the time of
  // day it shows, to the nearest second; text of another form as it stands.
  static void AppendDuration(std::string_view iso, std::string& out) {
    double seconds = 0;
    double number = 0;
    const char* at = iso.data();
    const char* end = iso.data() + iso.size();
    if (at != end && *at == '-') ++at;
    if (at == end || *at != 'P') {
      out += iso;
      return;
    }
    for (++at; at != end;) {
      if (*at == 'T') {
        ++at;
        continue;
      }
      const auto parsed = std::from_chars(at, end, number);
      if (parsed.ec != std::errc() || parsed.ptr == end) {
        out += iso;
        return;
      }
      const char unit = *parsed.ptr;
      seconds += number * (unit == 'D' ? 86400 : unit == 'H' ? 3600 : unit == 'M' ? 60 : 1);
      at = parsed.ptr + 1;
    }
    const long long whole = std::llround(seconds) % 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
    out += text;
  }

  void Repeated(std::uint64_t cells) {
    count_.repeated += cells;
    if (count_.repeated > kRepeatLimit) FailRepeats(Label());
  }

  void EndRow() {
    if (row_.empty()) {
      // Empty rows count only when a row with text follows them: a sheet's
      // trailing run of a million empty rows is no rows.
      count_.emptyRows = std::min(count_.emptyRows + rowRepeat_, kRowLimit);
      return;
    }
    OdsRow next{0, std::move(row_), rowRepeat_, rowLongNumbers_, std::move(rowLong_)};
    if (piece_) {
      next.emptyBefore = std::exchange(count_.emptyRows, 0);
    } else {
      const Placing placing = Place(count_, next);
      if (placing == Placing::kRepeatLimit) FailRepeats(Label());
      if (placing == Placing::kRowLimit) {
        finished_ = true;
        Pause();
        return;
      }
    }
    records_.rows.push_back(std::move(next));
    rowLongNumbers_ = 0;
    rowLong_ = {};
    // The row handed on before last lends its room to the next.
    row_ = std::move(records_.spare);
    records_.spare = {};
    row_.clear();
    if (!piece_) Pause();
  }

  std::size_t sheet_;
  TextCollector text_;
  CellText cells_;
  std::vector<std::string> names_;
  std::vector<std::string> tableStyles_;
  std::unordered_set<std::string> hiddenStyles_;
  std::string style_;
  // What a cell's value type makes of its value.
  enum class Kind : std::uint8_t { kNumber, kBoolean, kDate, kTime, kText };
  static Kind KindOf(std::string_view type) {
    if (type == "float" || type == "percentage" || type == "currency") return Kind::kNumber;
    if (type == "boolean") return Kind::kBoolean;
    if (type == "date") return Kind::kDate;
    if (type == "time") return Kind::kTime;
    return Kind::kText;
  }

  Kind kind_ = Kind::kText;
  std::string value_, cell_;
  TableRow row_;
  std::vector<std::size_t> rowLong_;
  OdsRecords records_;
  OdsCount count_;
  std::size_t tables_ = 0, rowRepeat_ = 1, cellRepeat_ = 1;
  std::size_t emptyCells_ = 0, rowBytes_ = 0, paragraphs_ = 0;
  std::size_t rowLongNumbers_ = 0;
  int rowDepth_ = 0, cellDepth_ = 0;  // of the open row and cell, 0 for none
  int nested_ = 0, inParagraph_ = 0, annotation_ = 0;
  bool inTable_ = false, inTarget_ = false, finished_ = false;
  bool piece_;
};

// What the reading in pieces needs of a table (see tablepieces.h). A piece's
// rows are placed here, after those before; one that reaches a limit is
// parsed in one stream instead, so that the message or the last row is that
// of one parse.
class OdsPieces {
 public:
  using Xml = OdsContentXml;
  using Records = OdsRecords;
  static constexpr std::string_view kRow = "table-row";

  OdsPieces(std::size_t sheet, std::string label, std::size_t& longNumbers)
      : sheet_(sheet), label_(std::move(label)), longNumbers_(&longNumbers) {}

  // The pieces after the first begin inside the table read, its start the
  // only one before them.
  std::unique_ptr<Xml> PieceParser(bool first) const {
    return std::make_unique<Xml>(nullptr, first ? sheet_ : 0, label_, OdsCount{}, true);
  }
  std::unique_ptr<Xml> RestParser(std::unique_ptr<ByteSource> source, bool first) {
    return std::make_unique<Xml>(std::move(source), first ? sheet_ : 0, label_, count_);
  }

  bool Take(Records& records) {
    OdsCount count = count_;
    count.repeated += records.repeated;
    if (count.repeated > kRepeatLimit) return false;
    for (OdsRow& next : records.rows)
      if (Place(count, next) != Placing::kPlaced) return false;
    count.emptyRows = std::min(count.emptyRows + records.emptyAfter, kRowLimit);
    count_ = count;
    return true;
  }

  bool Hand(Records& records, TableRow& row, std::vector<std::size_t>& longColumns) {
    if (records.rows.empty()) return false;
    OdsRow& next = records.rows.front();
    if (next.emptyBefore > 0) {
      --next.emptyBefore;
      row.clear();
      longColumns.clear();
      return true;
    }
    *longNumbers_ += next.longNumbers;
    longColumns = next.longColumns;
    if (next.copies > 1) {
      --next.copies;
      row = next.row;
    } else {
      row.swap(next.row);
      records.spare.swap(next.row);
      records.rows.pop_front();
    }
    return true;
  }

 private:
  std::size_t sheet_;
  std::string label_;
  std::size_t* longNumbers_;
  OdsCount count_;  // of the rows placed from the pieces
};

class OdsTable : public TableReader {
 public:
  explicit OdsTable(const std::filesystem::path& file) : zip_(file, Quote(file.string())) {
    if (!zip_.Has("content.xml")) Fail(zip_.Label() + "不是有效的工作簿。");
    if (zip_.Has("META-INF/manifest.xml")) {
      bool encrypted = false;
      ReadElements(zip_.Open("META-INF/manifest.xml"), zip_.Label(),
                   [&](std::string_view name, const char**) {
                     encrypted = encrypted || name == "encryption-data";
                   });
      if (encrypted) Fail(EncryptedMessage(zip_.Label()));
    }
    const std::vector<std::string> utf8 =
        OdsSheetNames(ReadAhead(zip_.Open("content.xml")), zip_.Label(), &hidden_);
    for (const std::string& name : utf8) names_.push_back(Utf8ToCodePage(name));
    if (names_.empty()) Fail(zip_.Label() + "中没有工作表。");
    if (zip_.Has("settings.xml")) {
      const std::string shown = OdsActiveTable(zip_.Open("settings.xml"), zip_.Label());
      const auto at = std::find(utf8.begin(), utf8.end(), shown);
      if (!shown.empty() && at != utf8.end()) active_ = static_cast<std::size_t>(at - utf8.begin());
    }
    SelectSheet(0);
  }

  std::vector<std::string> SheetNames() const override { return names_; }

  void SelectSheet(std::size_t index) override {
    if (index >= names_.size())
      Fail(zip_.Label() + "中没有第 " + std::to_string(index + 1) + " 个工作表。");
    rows_.reset();
    const SheetSplit split = SplitFor(zip_.PackedSize("content.xml"));
    std::unique_ptr<ByteSource> content = zip_.Open("content.xml");
    // Read in pieces, the thread that cuts them inflates too.
    if (split.workers == 0) content = ReadAhead(std::move(content));
    rows_ = OdsSheetRows(std::move(content), index, zip_.Label(), longNumbers_, split);
  }

  bool NextRow(TableRow& row) override {
    if (!rows_->Next(row)) return false;
    longColumns_ = rows_->LongColumns();
    return true;
  }

 private:
  ZipArchive zip_;
  std::vector<std::string> names_;
  std::unique_ptr<SheetRows> rows_;
};

}  // namespace

std::unique_ptr<SheetRows> OdsSheetRows(std::unique_ptr<ByteSource> source, std::size_t sheet,
                                        const std::string& label, std::size_t& longNumbers,
                                        SheetSplit split) {
  return PieceRows(std::make_unique<TableOutline>(std::move(source), sheet),
                   OdsPieces(sheet, label, longNumbers), split);
}

std::vector<std::string> OdsSheetNames(std::unique_ptr<ByteSource> source, const std::string& label,
                                       std::vector<bool>* hidden) {
  OdsContentXml xml(std::make_unique<TableOutline>(std::move(source), std::string::npos),
                    std::string::npos, label);
  std::vector<std::string> names = xml.Names();
  if (hidden != nullptr) *hidden = xml.Hidden();
  return names;
}

namespace {

// The text of the view settings' config-item named ActiveTable.
class OdsSettingsXml : public XmlStream {
 public:
  using XmlStream::XmlStream;
  std::string ActiveTable() {
    while (Advance()) {
    }
    return std::move(active_);
  }

 private:
  void Start(std::string_view name, const char** attributes) override {
    const char* item = Attribute(attributes, "name");
    inActive_ = name == "config-item" && item != nullptr && std::string_view(item) == "ActiveTable";
  }
  void End(std::string_view name) override {
    if (inActive_ && name == "config-item") {
      inActive_ = false;
      found_ = true;
    }
  }
  void Text(std::string_view text) override {
    // The first view's table; the name is bounded by a sheet name's length.
    if (inActive_ && !found_ && active_.size() + text.size() <= 4096) active_ += text;
  }

  std::string active_;
  bool inActive_ = false, found_ = false;
};

}  // namespace

std::string OdsActiveTable(std::unique_ptr<ByteSource> source, const std::string& label) {
  return OdsSettingsXml(std::move(source), label).ActiveTable();
}

std::unique_ptr<TableReader> OdsReader(const std::filesystem::path& file) {
  return std::make_unique<OdsTable>(file);
}

}  // namespace brisalo::tables
