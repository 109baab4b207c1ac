// A sheet's XML read over the cores: cut at row starts into pieces that
// threads of their own parse while the rows are read, in order. Shared by the
// Office Open XML and OpenDocument readers, each with the handlers of its own
// XML; not for the rest of the project.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "formats/tables/tableparts.h"

namespace brisalo::tables {

// A sheet's XML handlers that can parse a piece of it alone: they keep where
// the start tags of the open elements lie, and how low the elements ended.
class PieceXml : public XmlStream {
 public:
  using XmlStream::XmlStream;
  // The fewest elements left open by an end since the last call.
  int TakeLowest() { return std::exchange(lowest_, std::numeric_limits<int>::max()); }
  // With `record`, the start tags of the open elements are kept: where each
  // lies among the bytes given, and its length.
  void RecordStarts(bool record) { recordStarts_ = record; }
  const std::vector<std::pair<std::uint64_t, std::size_t>>& OpenStarts() const { return starts_; }

 protected:
  // Called first by the handlers of every element's start and end.
  void NoteStart() {
    if (recordStarts_) starts_.emplace_back(EventOffset(), EventBytes());
  }
  void NoteEnd() {
    if (recordStarts_) starts_.pop_back();
    lowest_ = std::min(lowest_, Depth() - 1);
  }

 private:
  bool recordStarts_ = false;
  int lowest_ = std::numeric_limits<int>::max();
  std::vector<std::pair<std::uint64_t, std::size_t>> starts_;
};

// Line breaks as expat counts them: CR LF, CR and LF each one.
std::uint64_t LineBreaks(std::string_view bytes);
bool EndsTagName(char c);
// The first start tag in `bytes` of the local name `row`, and in `tag` its
// "<" and name; npos for none.
std::size_t FirstRowStart(std::string_view bytes, std::string_view row, std::string& tag);
// The first `tag` at or after `from` that the end of a name follows; npos for
// none whole in `bytes`.
std::size_t NextRowStart(std::string_view bytes, std::size_t from, const std::string& tag);

// What a sheet's format gives the reading in pieces (`Format`):
// - `Xml`, a PieceXml whose Records() are the rows its parse made, whose
//   More() parses on to the next row (false at the end) and whose Neutral()
//   says no row, cell or text is open: a place where the XML may be cut;
// - `Records`, what the parse of a piece gives, and `kRow`, the local name of
//   a row's element;
// - PieceParser(first): handlers of a piece, fed, without pauses (`first` for
//   the piece that starts the XML); RestParser(source, first): handlers that
//   read the rest from `source`, with the state the rows handed on so far
//   leave (`first` when the source is the whole XML);
// - Take(records): takes in the records of a whole piece after those before,
//   false when they must be parsed in one stream with the state before them;
// - Hand(records, row, longColumns): the next row of `records`, false when
//   they hold none.

// The next row that `xml` parses.
template <class Format>
bool NextParsed(Format& format, typename Format::Xml& xml, TableRow& row,
                std::vector<std::size_t>& longColumns) {
  for (;;) {
    if (format.Hand(xml.Records(), row, longColumns)) return true;
    if (!xml.More()) return format.Hand(xml.Records(), row, longColumns);
  }
}

// The sheet parsed on the thread that reads its rows, a row at a time.
template <class Format>
class SequentialRows : public SheetRows {
 public:
  SequentialRows(std::unique_ptr<ByteSource> source, Format format)
      : format_(std::move(format)), xml_(format_.RestParser(std::move(source), true)) {}

  bool Next(TableRow& row) override { return NextParsed(format_, *xml_, row, longColumns_); }

 private:
  Format format_;
  std::unique_ptr<typename Format::Xml> xml_;
};

// The sheet's XML read on a thread of its own and cut before row starts into
// pieces that workers parse, each after the start tags of the elements open
// where the first row starts (the root with its namespaces, the sheet data),
// the rows handed on in order. A piece is taken only when it is whole: it
// parses without fault, leaves nothing open that it opened and closes none
// of the elements it began in (the last one ends the document). From the
// first piece that is not, the rest is parsed here in one stream, taken up
// there with the state the pieces before left, so that rows, numbers and
// messages are those of one parse of the whole.
template <class Format>
class PiecedRows : public SheetRows {
 public:
  PiecedRows(std::unique_ptr<ByteSource> source, Format format, SheetSplit split)
      : source_(std::move(source)),
        format_(std::move(format)),
        split_(split),
        mostPieces_(std::size_t{split.workers} + 2) {
    split_.pieceBytes = std::max<std::size_t>(split_.pieceBytes, 1);
    try {
      producer_ = std::thread([this] { Produce(); });
      for (unsigned i = 0; i < split_.workers; ++i) workers_.emplace_back([this] { Work(); });
    } catch (...) {
      Stop();
      throw;
    }
  }
  ~PiecedRows() override { Stop(); }

  bool Next(TableRow& row) override {
    for (;;) {
      if (format_.Hand(records_, row, longColumns_)) return true;
      if (sequential_) return NextParsed(format_, *sequential_, row, longColumns_);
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
      }
      if (!piece->whole || !format_.Take(piece->records)) {
        TakeUp(*piece);
        continue;
      }
      {
        std::unique_lock lock(mutex_);
        Pop(lock);
      }
      std::swap(records_, piece->records);
      linesBefore_ += piece->lines;
      ended_ = piece->last;
    }
  }

 private:
  using Xml = typename Format::Xml;
  using Records = typename Format::Records;

  struct Piece {
    std::uint64_t index = 0, offset = 0;  // its place among the pieces, and in the XML
    std::string bytes;
    bool last = false;
    bool parse = true;           // false: read by the stream that takes up the rest
    std::exception_ptr failure;  // what the source threw after these bytes
    // Set by the worker that parsed it.
    bool taken = false, done = false, whole = false;
    std::uint64_t lines = 0;
    Records records;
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
    Rest(PiecedRows& sheet, std::string starts) : sheet_(sheet), starts_(std::move(starts)) {}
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
    PiecedRows& sheet_;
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
    sequential_ = format_.RestParser(std::make_unique<Rest>(*this, std::move(starts)), first);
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
        const std::size_t at = FirstRowStart(buffer, Format::kRow, tag);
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
    bool whole = false;
    std::unique_ptr<Xml> xml;
    try {
      xml = format_.PieceParser(context == nullptr);
      xml->RecordStarts(context == nullptr);
      if (context != nullptr) xml->Feed(context->starts, false);
      xml->TakeLowest();
      xml->Feed(piece.bytes, piece.last);
      if (piece.last) {
        whole = true;
      } else {
        const int depth = context != nullptr ? context->depth : xml->OpenDepth();
        whole = depth > 0 && xml->OpenDepth() == depth && xml->Neutral() &&
                (context == nullptr || xml->TakeLowest() >= depth);
        if (whole && context == nullptr) {
          for (const auto& [offset, length] : xml->OpenStarts()) {
            const std::string_view start = std::string_view(piece.bytes).substr(offset, length);
            found.starts += start;
            std::size_t name = 1;
            while (name < start.size() && !EndsTagName(start[name])) ++name;
            found.ends.insert(0, "</" + std::string(start.substr(1, name - 1)) + ">");
          }
          found.depth = depth;
          found.lines = LineBreaks(found.starts);
          context = &found;
          // The start tags alone must leave what the cut leaves, nothing open:
          // an element of text among them that ended inside it (a stray <v>
          // around a cell's) would be open again after them.
          const std::unique_ptr<Xml> replay = format_.PieceParser(false);
          replay->Feed(found.starts, false);
          whole = replay->Neutral();
        }
        if (whole) xml->Feed(context->ends, true);
      }
    } catch (...) {
      whole = false;
    }
    piece.whole = whole;
    if (!whole) return;
    piece.lines = LineBreaks(piece.bytes);
    piece.records = std::move(xml->Records());
  }

  std::unique_ptr<ByteSource> source_;
  Format format_;  // its parsers made by the workers; the rest the reading thread's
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
  Records records_;
  std::uint64_t linesBefore_ = 0;
  bool ended_ = false;
  std::size_t restAt_ = 0;  // of the front piece, read by the rest's stream
  std::unique_ptr<Xml> sequential_;

  std::thread producer_;
  std::vector<std::thread> workers_;
};

// A sheet read in pieces by `split.workers` threads, or with none on the
// thread that reads its rows.
template <class Format>
std::unique_ptr<SheetRows> PieceRows(std::unique_ptr<ByteSource> source, Format format,
                                     SheetSplit split) {
  if (split.workers == 0)
    return std::make_unique<SequentialRows<Format>>(std::move(source), std::move(format));
  return std::make_unique<PiecedRows<Format>>(std::move(source), std::move(format), split);
}

}  // namespace brisalo::tables
