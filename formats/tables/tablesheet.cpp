// An Office Open XML worksheet's rows: the handlers of its XML, and its
// reading over the cores, the XML cut at row starts into pieces that threads
// of their own parse while the rows are read, in order.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "formats/tables/tableparts.h"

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
class SheetXml : public XmlStream {
 public:
  // `rowNumber`: the number of the row before the first one given, for messages.
  SheetXml(std::unique_ptr<ByteSource> source, const SharedStrings& shared, std::string label,
           const CellStyles* styles, bool pause, long rowNumber = 0)
      : XmlStream(std::move(source), std::move(label)),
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
  // The fewest elements left open by an end since the last call.
  int TakeLowest() { return std::exchange(lowest_, std::numeric_limits<int>::max()); }
  // With `record`, the start tags of the open elements are kept: where each
  // lies among the bytes given, and its length.
  void RecordStarts(bool record) { recordStarts_ = record; }
  const std::vector<std::pair<std::uint64_t, std::size_t>>& OpenStarts() const { return starts_; }

 private:
  void Start(std::string_view name, const char** attributes) override {
    if (recordStarts_) starts_.emplace_back(EventOffset(), EventBytes());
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
    if (recordStarts_) starts_.pop_back();
    lowest_ = std::min(lowest_, Depth() - 1);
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
  bool pause_, recordStarts_ = false;
  int lowest_ = std::numeric_limits<int>::max();
  std::vector<std::pair<std::uint64_t, std::size_t>> starts_;
};

// Hands out the records of a sheet in order, each after the empty rows that
// the sheet leaves out before it.
class RowPlaces {
 public:
  RowPlaces(std::size_t& longNumbers, std::vector<std::size_t>& longColumns)
      : longNumbers_(longNumbers), longColumns_(longColumns) {}

  // The number of the row handed out last.
  long Last() const { return last_; }

  // The next row from `records`, which holds at least one.
  void Hand(std::deque<SheetRecord>& records, TableRow& row) {
    SheetRecord& next = records.front();
    longColumns_.clear();
    if (!begun_) {
      begun_ = true;
      const long number = RowNumber(next.given, last_);
      empty_ = static_cast<std::size_t>(std::max(number - last_ - 1, 0L));
      last_ = number;
      longNumbers_ += next.longColumns.size();
    }
    if (empty_ > 0) {
      --empty_;
      row.clear();
      return;
    }
    row.swap(next.cells);
    longColumns_.swap(next.longColumns);
    records.pop_front();
    begun_ = false;
  }

 private:
  std::size_t& longNumbers_;
  std::vector<std::size_t>& longColumns_;
  long last_ = 0;
  std::size_t empty_ = 0;  // rows left out before the front record, not yet handed out
  bool begun_ = false;     // whether the front record's place has been taken
};

// The sheet parsed on the thread that reads its rows, a row at a time.
class SequentialSheet : public SheetRows {
 public:
  SequentialSheet(std::unique_ptr<ByteSource> source, const SharedStrings& shared,
                  std::string label, std::size_t& longNumbers, const CellStyles* styles)
      : xml_(std::move(source), shared, std::move(label), styles, true),
        places_(longNumbers, longColumns_) {}

  bool Next(TableRow& row) override {
    std::deque<SheetRecord>& records = xml_.Records();
    while (records.empty())
      if (!xml_.Advance() && records.empty()) return false;
    places_.Hand(records, row);
    return true;
  }

 private:
  SheetXml xml_;
  RowPlaces places_;
};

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

bool EndsName(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
}

// The first start tag of a row in `bytes` (its local name "row"), and in
// `tag` its "<" and name; npos for none.
std::size_t FirstRowStart(std::string_view bytes, std::string& tag) {
  for (std::size_t at = bytes.find('<'); at != std::string_view::npos;
       at = bytes.find('<', at + 1)) {
    std::size_t end = at + 1;
    while (end < bytes.size() && !EndsName(bytes[end]) && bytes[end] != '<') ++end;
    if (end == bytes.size()) return std::string_view::npos;
    const std::string_view name = bytes.substr(at + 1, end - at - 1);
    if (name == "row" || (name.size() > 4 && name.ends_with(":row"))) {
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
    if (EndsName(bytes[at + tag.size()])) return at;
  }
  return std::string_view::npos;
}

// The sheet's XML read on a thread of its own and cut before row starts into
// pieces that workers parse, each after the start tags of the elements open
// where the first row starts (the root with its namespaces, the sheet data),
// the rows handed on in order. A piece is taken only when it is whole: it
// parses without fault, leaves nothing open that it opened and closes none
// of the elements it began in (the last one ends the document). From the
// first piece that is not, the rest is parsed here in one stream, taken up
// there with the state the pieces before left, so that rows, numbers and
// messages are those of one parse of the whole.
class ParallelSheet : public SheetRows {
 public:
  ParallelSheet(std::unique_ptr<ByteSource> source, const SharedStrings& shared, std::string label,
                std::size_t& longNumbers, const CellStyles* styles, SheetSplit split)
      : source_(std::move(source)),
        shared_(shared),
        label_(std::move(label)),
        styles_(styles),
        split_(split),
        mostPieces_(std::size_t{split.workers} + 2),
        places_(longNumbers, longColumns_) {
    split_.pieceBytes = std::max<std::size_t>(split_.pieceBytes, 1);
    try {
      producer_ = std::thread([this] { Produce(); });
      for (unsigned i = 0; i < split_.workers; ++i) workers_.emplace_back([this] { Work(); });
    } catch (...) {
      Stop();
      throw;
    }
  }
  ~ParallelSheet() override { Stop(); }

  bool Next(TableRow& row) override {
    for (;;) {
      if (!records_.empty()) {
        places_.Hand(records_, row);
        return true;
      }
      if (sequential_) {
        std::deque<SheetRecord>& records = sequential_->Records();
        while (records.empty())
          if (!sequential_->Advance() && records.empty()) return false;
        places_.Hand(records, row);
        return true;
      }
      if (ended_) return false;
      std::shared_ptr<Piece> piece;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] {
          return pieces_.empty() ? failure_ != nullptr
                                 : pieces_.front()->done || !pieces_.front()->parse;
        });
        if (pieces_.empty()) std::rethrow_exception(failure_);
        piece = pieces_.front();
        if (piece->whole) Pop(lock);
      }
      if (!piece->whole) {
        TakeUp(*piece);
        continue;
      }
      records_.swap(piece->records);
      linesBefore_ += piece->lines;
      ended_ = piece->last;
    }
  }

 private:
  struct Piece {
    std::uint64_t index = 0, offset = 0;  // its place among the pieces, and in the XML
    std::string bytes;
    bool last = false;
    bool parse = true;           // false: read by the stream that takes up the rest
    std::exception_ptr failure;  // what the source threw after these bytes
    // Set by the worker that parsed it.
    bool taken = false, done = false, whole = false;
    std::uint64_t lines = 0;
    std::deque<SheetRecord> records;
  };

  // The start tags before the pieces after the first, and the end tags after them.
  struct Context {
    std::string starts, ends;
    int depth = 0;
    std::uint64_t lines = 0;
  };

  // The rest of the XML from the piece where parsing in pieces stopped, after
  // the start tags of the elements open there.
  class Rest : public ByteSource {
   public:
    Rest(ParallelSheet& sheet, std::string starts) : sheet_(sheet), starts_(std::move(starts)) {}
    std::size_t Read(char* buffer, std::size_t size) override {
      if (at_ < starts_.size()) {
        const std::size_t n = std::min(size, starts_.size() - at_);
        std::memcpy(buffer, starts_.data() + at_, n);
        at_ += n;
        return n;
      }
      return sheet_.ReadRest(buffer, size);
    }

   private:
    ParallelSheet& sheet_;
    std::string starts_;
    std::size_t at_ = 0;
  };

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    room_.notify_all();
    work_.notify_all();
    if (producer_.joinable()) producer_.join();
    for (std::thread& worker : workers_)
      if (worker.joinable()) worker.join();
  }

  void Pop(std::unique_lock<std::mutex>&) {
    std::string& bytes = pieces_.front()->bytes;
    bytesInFlight_ -= bytes.size();
    // Its room serves again: pieces of this size would otherwise each be
    // mapped and unmapped anew.
    if (spare_.size() < mostPieces_) spare_.push_back(std::move(bytes));
    pieces_.pop_front();
    room_.notify_one();
  }

  // An empty string with the room of a piece read before, where there is one.
  std::string Spare() {
    std::lock_guard lock(mutex_);
    if (spare_.empty()) return {};
    std::string bytes = std::move(spare_.back());
    spare_.pop_back();
    bytes.clear();
    return bytes;
  }

  // Makes a piece of what `buffer` holds before `at`, the rest staying there.
  void DispatchBefore(std::string& buffer, std::size_t at) {
    std::string rest = Spare();
    rest.assign(buffer, at);
    buffer.resize(at);
    Dispatch(std::move(buffer), false, true);
    buffer = std::move(rest);
  }

  // From `piece` on, the XML is parsed here, as one stream.
  void TakeUp(const Piece& piece) {
    {
      std::lock_guard lock(mutex_);
      inOneStream_ = true;
    }
    work_.notify_all();
    const bool first = piece.index == 0;
    std::string starts = first ? std::string() : context_.starts;
    const std::int64_t lines = static_cast<std::int64_t>(linesBefore_) -
                               static_cast<std::int64_t>(first ? 0 : context_.lines);
    const std::size_t firstPiece = starts.size() + kXmlPieceBytes - piece.offset % kXmlPieceBytes;
    sequential_ = std::make_unique<SheetXml>(std::make_unique<Rest>(*this, std::move(starts)),
                                             shared_, label_, styles_, true, places_.Last());
    sequential_->TakeUpAt(lines, firstPiece);
  }

  // The next bytes of the rest, piece after piece; what the source threw
  // after the last of them comes out here.
  std::size_t ReadRest(char* buffer, std::size_t size) {
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock, [&] {
        return pieces_.empty() ? failure_ != nullptr
                               : !pieces_.front()->taken || pieces_.front()->done;
      });
      if (pieces_.empty()) std::rethrow_exception(failure_);
      Piece& piece = *pieces_.front();
      if (restAt_ < piece.bytes.size()) {
        const std::size_t n = std::min(size, piece.bytes.size() - restAt_);
        std::memcpy(buffer, piece.bytes.data() + restAt_, n);
        restAt_ += n;
        return n;
      }
      if (piece.failure) std::rethrow_exception(piece.failure);
      if (piece.last) return 0;
      restAt_ = 0;
      Pop(lock);
    }
  }

  void Dispatch(std::string bytes, bool last, bool parse, std::exception_ptr failure = {}) {
    auto piece = std::make_shared<Piece>();
    piece->index = nextIndex_++;
    piece->offset = offset_;
    offset_ += bytes.size();
    piece->bytes = std::move(bytes);
    piece->last = last;
    piece->parse = parse && !failure;
    piece->failure = std::move(failure);
    {
      std::lock_guard lock(mutex_);
      bytesInFlight_ += piece->bytes.size();
      pieces_.push_back(std::move(piece));
    }
    work_.notify_one();
    ready_.notify_one();
  }

  void Produce() {
    try {
      Cut();
    } catch (...) {
      // No room for the pieces: the reading stops there, after the pieces made.
      {
        std::lock_guard lock(mutex_);
        failure_ = std::current_exception();
      }
      ready_.notify_one();
    }
  }

  // Reads the XML as the stream of one parse would (pieces of the same size)
  // and cuts it before row starts.
  void Cut() {
    std::string buffer;        // read and not yet in a piece
    std::size_t searched = 0;  // of buffer, looked through for a row start in vain
    std::string tag;           // "<row", or with the prefix the sheet gives it
    bool head = true, cut = true;
    std::size_t target = std::min<std::size_t>(split_.pieceBytes, 16u << 10);
    const std::size_t most = 8 * split_.pieceBytes;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] {
          return stopping_ || pieces_.empty() ||
                 (pieces_.size() < mostPieces_ && bytesInFlight_ < mostPieces_ * split_.pieceBytes);
        });
        if (stopping_) return;
        cut = cut && !inOneStream_;
      }
      std::exception_ptr failure;
      const std::size_t had = buffer.size();
      std::size_t got = 0;
      try {
        buffer.resize(had + kXmlPieceBytes);
        got = FillPiece(*source_, buffer.data() + had, kXmlPieceBytes);
      } catch (...) {
        failure = std::current_exception();
      }
      buffer.resize(had + got);
      const bool ended = got == 0;
      if (cut && head) {
        const std::size_t at = FirstRowStart(buffer, tag);
        if (at != std::string::npos) {
          DispatchBefore(buffer, at);
          head = false;
        } else if (buffer.size() >= most) {
          cut = false;
        }
      }
      while (cut && !head && buffer.size() > target) {
        const std::size_t at = NextRowStart(buffer, std::max(searched, target), tag);
        if (at == std::string::npos) {
          searched = buffer.size() - std::min(buffer.size(), tag.size());
          if (buffer.size() >= most) cut = false;
          break;
        }
        DispatchBefore(buffer, at);
        searched = 0;
        target = std::min(2 * target, split_.pieceBytes);
      }
      if (ended) {
        Dispatch(std::move(buffer), true, cut, std::move(failure));
        return;
      }
      if (!cut && buffer.size() >= split_.pieceBytes) {
        Dispatch(std::move(buffer), false, false);
        buffer = Spare();
        searched = 0;
      }
    }
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      std::shared_ptr<Piece> piece;
      work_.wait(lock, [&] {
        if (stopping_) return true;
        if (inOneStream_) return false;
        for (const std::shared_ptr<Piece>& candidate : pieces_)
          if (candidate->parse && !candidate->taken && (candidate->index == 0 || contextReady_)) {
            piece = candidate;
            return true;
          }
        return false;
      });
      if (stopping_) return;
      piece->taken = true;
      const Context* context = piece->index == 0 ? nullptr : &context_;
      lock.unlock();
      Context found;
      Parse(*piece, context, found);
      lock.lock();
      if (piece->index == 0 && piece->whole && !piece->last) {
        context_ = std::move(found);
        contextReady_ = true;
      }
      piece->done = true;
      ready_.notify_one();
      if (contextReady_ && piece->index == 0) work_.notify_all();
    }
  }

  // Parses a piece after `context` (none for the first), and for the first
  // finds the context of the others.
  void Parse(Piece& piece, const Context* context, Context& found) {
    SheetXml xml(nullptr, shared_, label_, styles_, false);
    bool whole = false;
    try {
      xml.RecordStarts(context == nullptr);
      if (context != nullptr) xml.Feed(context->starts, false);
      xml.TakeLowest();
      xml.Feed(piece.bytes, piece.last);
      if (piece.last) {
        whole = true;
      } else {
        const int depth = context != nullptr ? context->depth : xml.OpenDepth();
        whole = depth > 0 && xml.OpenDepth() == depth && xml.Neutral() &&
                (context == nullptr || xml.TakeLowest() >= depth);
        if (whole && context == nullptr) {
          for (const auto& [offset, length] : xml.OpenStarts()) {
            const std::string_view start = std::string_view(piece.bytes).substr(offset, length);
            found.starts += start;
            std::size_t name = 1;
            while (name < start.size() && !EndsName(start[name])) ++name;
            found.ends.insert(0, "</" + std::string(start.substr(1, name - 1)) + ">");
          }
          found.depth = depth;
          found.lines = LineBreaks(found.starts);
          context = &found;
        }
        if (whole) xml.Feed(context->ends, true);
      }
    } catch (...) {
      whole = false;
    }
    piece.whole = whole;
    if (!whole) return;
    piece.lines = LineBreaks(piece.bytes);
    piece.records = std::move(xml.Records());
  }

  std::unique_ptr<ByteSource> source_;
  const SharedStrings& shared_;
  const std::string label_;
  const CellStyles* styles_;
  SheetSplit split_;
  const std::size_t mostPieces_;

  // Shared with the threads, under mutex_.
  std::mutex mutex_;
  // For the reading thread, the producer and the workers.
  std::condition_variable ready_, room_, work_;
  std::deque<std::shared_ptr<Piece>> pieces_;  // made and not yet read here, in order
  std::size_t bytesInFlight_ = 0;
  bool stopping_ = false, inOneStream_ = false, contextReady_ = false;
  std::exception_ptr failure_;      // what stopped the reading before its last piece
  std::vector<std::string> spare_;  // the room of pieces read, for the next ones
  Context context_;

  // The producer's.
  std::uint64_t nextIndex_ = 0, offset_ = 0;

  // The reading thread's.
  std::deque<SheetRecord> records_;
  std::uint64_t linesBefore_ = 0;
  bool ended_ = false;
  std::size_t restAt_ = 0;  // of the front piece, read by the rest's stream
  std::unique_ptr<SheetXml> sequential_;
  RowPlaces places_;

  std::thread producer_;
  std::vector<std::thread> workers_;
};

}  // namespace

std::unique_ptr<SheetRows> XlsxSheetRows(std::unique_ptr<ByteSource> source,
                                         const SharedStrings& shared, const std::string& label,
                                         std::size_t& longNumbers, const CellStyles* styles,
                                         SheetSplit split) {
  if (split.workers == 0)
    return std::make_unique<SequentialSheet>(std::move(source), shared, label, longNumbers, styles);
  return std::make_unique<ParallelSheet>(std::move(source), shared, label, longNumbers, styles,
                                         split);
}

}  // namespace brisalo::tables
