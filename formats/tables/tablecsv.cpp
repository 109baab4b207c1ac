// Delimited text: RFC 4180 read from a stream of bytes, a piece at a time.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "formats/delimited.h"
#include "formats/tables/tableparts.h"
#include "platform/descriptor.h"
#include "platform/files.h"
#include "text/textform.h"

namespace brisalo::tables {
namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

// The encodings a delimited text is read in, by ICU's names; cells come out in UTF-8.
using TextEncodingName = const char*;
constexpr TextEncodingName kUtf8Name = "UTF-8";
constexpr TextEncodingName kCodePageName = "windows-936";

class FileBytes : public ByteSource {
 public:
  FileBytes(std::shared_ptr<files_detail::Descriptor> fd, std::filesystem::path file,
            std::uint64_t at)
      : fd_(std::move(fd)), file_(std::move(file)), at_(at) {}

  std::size_t Read(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t got = ::pread(fd_->get(), buffer, size, static_cast<off_t>(at_));
      if (got >= 0) {
        at_ += static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
      }
      if (errno != EINTR) throw OpenError(file_, errno);
    }
  }
  std::unique_ptr<ByteSource> From(std::uint64_t offset) const override {
    return std::make_unique<FileBytes>(fd_, file_, offset);
  }
  // The file's bytes from `offset` on, as they are now.
  std::uint64_t SizeFrom(std::uint64_t offset) const {
    struct stat info {};
    if (::fstat(fd_->get(), &info) != 0) throw OpenError(file_, errno);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    return size > offset ? size - offset : 0;
  }

 private:
  std::shared_ptr<files_detail::Descriptor> fd_;
  std::filesystem::path file_;
  std::uint64_t at_;
};

// Bytes at the end of `bytes` that begin a UTF-8 sequence the next piece may finish.
std::size_t OpenSequence(std::string_view bytes) {
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, bytes.size()); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

// The bytes of the whole well-formed UTF-8 sequences at the text's start.
std::size_t Utf8Prefix(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    if (at + length > bytes.size() || !IsStrictUtf8(bytes.substr(at, length))) break;
    at += length;
  }
  return at;
}

// Reads bytes a piece at a time as UTF-8: whether they are well formed.
class Utf8Scan {
 public:
  // False once the text is ill formed, whatever follows.
  bool Feed(std::string_view piece) {
    if (!valid_) return false;
    if (!carry_.empty()) {
      // The sequence the last piece left open, finished by this one's first bytes.
      const auto lead = static_cast<unsigned char>(carry_[0]);
      const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      const std::size_t need = std::min(length - carry_.size(), piece.size());
      carry_.append(piece.substr(0, need));
      piece.remove_prefix(need);
      if (carry_.size() < length) return true;
      valid_ = IsStrictUtf8(carry_);
      carry_.clear();
      if (!valid_) return false;
    }
    // Whole pieces are checked where they lie, without a copy.
    const std::size_t open = OpenSequence(piece);
    valid_ = IsStrictUtf8(piece.substr(0, piece.size() - open));
    carry_.assign(piece.substr(piece.size() - open));
    return valid_;
  }
  // After the last piece: a sequence left unfinished makes the text ill formed.
  bool Valid() const { return valid_ && carry_.empty(); }
  // The bytes that would finish the sequence the last piece left open.
  std::size_t Needs() const {
    if (carry_.empty()) return 0;
    const auto lead = static_cast<unsigned char>(carry_[0]);
    return (lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2) - carry_.size();
  }

 private:
  std::string carry_;
  bool valid_ = true;
};

// Feeds `scan` the bytes of `source` until it ends, `limit` bytes came, the
// scan finds them ill formed or `stop` is set.
void ScanSource(ByteSource* source, std::uint64_t limit, Utf8Scan& scan,
                const std::atomic<bool>& stop) {
  const std::unique_ptr<char[]> buffer(new char[kPiece]);  // not zeroed: reads fill it
  while (source != nullptr && limit > 0 && !stop.load(std::memory_order_relaxed)) {
    const std::size_t got = source->Read(buffer.get(), std::min<std::uint64_t>(kPiece, limit));
    if (got == 0 || !scan.Feed(std::string_view(buffer.get(), got))) return;
    limit -= got;
  }
}

// Whether `head` and the `size` bytes after it are UTF-8, the second half of
// them looked at on a second thread: a text far past a piece is judged whole
// before its first row.
bool HalvesAreUtf8(std::string_view head, std::uint64_t size,
                   const std::function<std::unique_ptr<ByteSource>(std::uint64_t)>& rest) {
  const std::uint64_t half = size / 2;
  std::atomic<bool> bad{false};
  // The second half from its first byte that starts a sequence: the bytes
  // before it finish the first half's last.
  std::size_t skipped = 0;
  bool secondValid = false;
  std::exception_ptr secondError;
  std::thread second([&] {
    try {
      const auto source = rest(half);
      char lead[4];
      const std::size_t got = source != nullptr ? FillPiece(*source, lead, sizeof lead) : 0;
      while (skipped < got && (static_cast<unsigned char>(lead[skipped]) & 0xC0) == 0x80) ++skipped;
      Utf8Scan scan;
      if (skipped < 4 && scan.Feed(std::string_view(lead, got).substr(skipped))) {
        ScanSource(source.get(), std::numeric_limits<std::uint64_t>::max(), scan, bad);
      }
      secondValid = scan.Valid() && !bad.load();
    } catch (...) {
      secondError = std::current_exception();
    }
    if (!secondValid) bad.store(true);
  });
  bool firstValid = false;
  std::size_t finished = 0;
  try {
    Utf8Scan scan;
    if (scan.Feed(head)) {
      const auto source = rest(0);
      ScanSource(source.get(), half, scan, bad);
      // The sequence cut at the half, finished by the bytes the second half skipped.
      finished = scan.Needs();
      char tail[4];
      if (finished > 0 && !bad.load() && source != nullptr)
        scan.Feed(std::string_view(tail, FillPiece(*source, tail, finished)));
      firstValid = scan.Valid() && !bad.load();
    }
  } catch (...) {
    bad.store(true);
    second.join();
    throw;
  }
  if (!firstValid) bad.store(true);
  second.join();
  if (secondError) std::rethrow_exception(secondError);
  return firstValid && secondValid && finished == skipped;
}

// How a text that is not ASCII throughout is written, judged from its first
// other byte `head` on and the rest of the source after it, as the text import
// judges the whole: UTF-8 when well formed throughout, else GB 18030 when
// well formed as that (GBK is its part, which it reads alike but for the
// user-defined areas, where it has the characters since given), else code
// page 936 as it stands (a euro sign 0x80, stray bytes). `restSize` is the
// size of the rest when known, else 0; `rest(offset)` reads it from `offset`.
TextEncodingName JudgeRest(std::string_view head, std::uint64_t restSize,
                           const std::function<std::unique_ptr<ByteSource>(std::uint64_t)>& rest) {
  // Not zeroed: only what a read fills is looked at.
  const std::unique_ptr<char[]> buffer(new char[kPiece]);
  // Reads `head` and then the rest in pieces until `take` says it has seen enough.
  const auto read = [&](const std::function<bool(std::string_view)>& take) {
    if (!take(head)) return;
    const auto source = rest(0);
    for (;;) {
      const std::size_t got = source != nullptr ? source->Read(buffer.get(), kPiece) : 0;
      if (got == 0 || !take(std::string_view(buffer.get(), got))) return;
    }
  };
  // A long text is looked at in two halves at once.
  if (restSize >= 4 * kPiece) {
    if (HalvesAreUtf8(head, restSize, rest)) return kUtf8Name;
  } else {
    Utf8Scan utf8;
    read([&](std::string_view piece) { return utf8.Feed(piece); });
    if (utf8.Valid()) return kUtf8Name;
  }
  // Only a text that is no UTF-8 is read again, as GB 18030.
  Gb18030Scan gb18030;
  read([&](std::string_view piece) {
    gb18030.Feed(piece);
    return !gb18030.IllFormed();
  });
  return gb18030.Valid() ? kGb18030 : kCodePageName;
}

// How a text read before was decoded: read again, it is not judged again.
struct Judged {
  TextEncodingName encoding = nullptr;
  std::size_t markSize = 0;
  bool checkUtf8 = false;
};

class CsvTable : public TableReader {
 public:
  CsvTable(std::unique_ptr<ByteSource> source, std::string label, char separator,
           std::optional<TextForm> form, Judged judged = {})
      : source_(std::move(source)), label_(std::move(label)), separator_(separator) {
    if (form) Decide(*form);
    if (judged.encoding != nullptr) {
      markToSkip_ = judged.markSize;
      checkUtf8_ = judged.checkUtf8;
      Decide(judged.encoding);
    }
    while (buffer_.empty() && !ended_) ReadPiece();
    if (separator_ == 0) separator_ = FindSeparator(buffer_);
  }

  std::vector<std::string> SheetNames() const override { return {""}; }

  void SelectSheet(std::size_t index) override {
    if (index != 0) Fail("表格中没有第 " + std::to_string(index + 1) + " 个工作表。");
    if (rows_ == 0) return;
    StopAhead();
    try {
      // Read again from the start of the text.
      auto again = source_->From(0);
      if (!again) Fail("表格不能再从头读取。");
      source_ = std::move(again);
      const Judged judged{decided_, markToSkip_, checkUtf8_};
      *this = CsvTable(std::move(source_), std::move(label_), separator_, std::nullopt, judged);
    } catch (...) {
      // The records read ahead are gone: the rows end with what stopped them.
      own_ = Batch{};
      own_.error = std::current_exception();
      own_.last = true;
      batch_ = &own_;
      throw;
    }
  }

  bool NextRow(TableRow& row) override;

  ~CsvTable() override { StopAhead(); }

 private:
  CsvTable& operator=(CsvTable&&) = default;

  // What ends the text after a batch's usable records: a NUL byte or bad bytes in the next one.
  enum class Stop { kNone, kNul, kBadBytes };
  // Whole records read from the text, with the bytes they lie in; a batch's
  // room is used again for a later one.
  struct Batch {
    std::string text;
    DelimitedRecords records;
    std::size_t usable = 0;
    Stop stop = Stop::kNone;
    bool last = false;         // no batch follows
    std::string remark;        // an unterminated quote in its last record
    std::exception_ptr error;  // what reading it threw
  };
  // A worker thread that reads the next batch while the rows of one are taken,
  // no more, so that memory stays bounded.
  struct Ahead {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Batch*> ready, spare;
    Batch batches[2];
    bool stopping = false;
    std::thread thread;
  };

  enum class Mode { kUndecided, kAsIs, kConvert };

  void Decide(const TextForm& form) {
    markToSkip_ = form.markSize;
    // A UTF-8 mark decides the encoding before the text is seen: its bytes are checked as read.
    checkUtf8_ = form.encoding == TextEncoding::kUtf8 && form.markSize > 0;
    Decide(form.encoding == TextEncoding::kUtf8      ? kUtf8Name
           : form.encoding == TextEncoding::kUtf16Le ? "UTF-16LE"
           : form.encoding == TextEncoding::kUtf16Be ? "UTF-16BE"
                                                     : kCodePageName);
  }
  void Decide(TextEncodingName encoding) {
    decided_ = encoding;
    if (std::string_view(encoding) == kUtf8Name) {
      mode_ = Mode::kAsIs;
      return;
    }
    stream_ = std::make_unique<CodePageStream>(encoding, kUtf8Name);
    mode_ = Mode::kConvert;
    // Only code page 936 is taken without a look at the whole text first.
    checkCodePage_ = std::string_view(encoding) == kCodePageName;
  }

  // Cuts `piece` before its first byte that is no code page 936, and sets
  // `badBytes_` there: the rows before it are read, the one holding it is refused.
  void CheckCodePage(std::string_view& piece, bool last) {
    std::size_t from = 0;
    if (leadOpen_ && !piece.empty()) {
      leadOpen_ = false;
      const auto trail = static_cast<unsigned char>(piece[0]);
      if (trail < 0x40 || trail == 0x7F || trail == 0xFF) {
        badBytes_ = true;
        piece = piece.substr(0, 0);
        return;
      }
      from = 1;
    }
    const std::size_t whole = from + Cp936Prefix(piece.substr(from));
    if (whole + 1 == piece.size() && IsCp936Lead(piece.back()) && !last) {
      leadOpen_ = true;  // the next piece brings its trail byte
    } else if (whole < piece.size() || (last && leadOpen_)) {
      badBytes_ = true;
      piece = piece.substr(0, whole);
    }
  }

  // Appends `piece` up to its first byte that is no UTF-8, and sets
  // `badBytes_` there; a sequence the next piece finishes waits for it.
  void AppendUtf8(std::string_view piece, bool last) {
    const std::size_t from = buffer_.size();
    buffer_.append(utf8Open_);
    buffer_.append(piece);
    const std::size_t open = last ? 0 : OpenSequence(std::string_view(buffer_).substr(from));
    utf8Open_.assign(buffer_, buffer_.size() - open, open);
    buffer_.resize(buffer_.size() - open);
    const std::string_view fresh = std::string_view(buffer_).substr(from);
    if (IsStrictUtf8(fresh)) return;
    buffer_.resize(from + Utf8Prefix(fresh));
    badBytes_ = true;
  }

  // Bad bytes end the text: the row that holds them is refused by its line.
  [[noreturn]] void FailBadBytes(std::uint64_t line) const {
    Fail(label_ + "第 " + std::to_string(line) +
         " 行既不是有效的 UTF-8 文本，也不是有效的 GBK 文本。");
  }

  // As the command line refuses it: a NUL byte is no text.
  [[noreturn]] void FailNul(std::uint64_t line) const {
    Fail(label_ + "第 " + std::to_string(line) + " 行含有 NUL 字节，不是文本。");
  }

  // Reads the next whole records into `batch`, the bytes after them kept in
  // the buffer, taking more pieces of the source as they need; false at the end.
  bool ReadRecords(Batch& batch);
  // Fills `batch` as ReadRecords does, what it throws kept in the batch.
  void ReadBatch(Batch& batch);
  // The next batch of records, read here or taken from the worker.
  Batch* TakeBatch();
  void ReadAhead();
  void StopAhead();
  // Record `index` of `records` as a row, its cells within the limits.
  void TakeRow(const DelimitedRecords& records, std::size_t index, std::uint64_t line,
               TableRow& row) const;

  void ReadPiece() {
    std::size_t got = source_->Read(raw_.get(), kPiece);
    std::string_view piece(raw_.get(), got);
    if (first_) {
      first_ = false;
      // Enough bytes to see a byte-order mark.
      while (got > 0 && got < 3) {
        const std::size_t more = source_->Read(raw_.get() + got, kPiece - got);
        if (more == 0) break;
        got += more;
      }
      piece = std::string_view(raw_.get(), got);
      if (mode_ == Mode::kUndecided) {
        const TextForm form = DetectTextForm(piece.substr(0, 3));
        if (form.markSize > 0) Decide(form);
      }
      piece.remove_prefix(std::min(markToSkip_, piece.size()));
    }
    read_ += got;
    if (mode_ == Mode::kUndecided) {
      // ASCII reads the same either way: only the first other byte decides,
      // by the rest of the text as the text import decides by the whole.
      const std::size_t ascii = AsciiPrefix(piece);
      buffer_.append(piece.substr(0, ascii));
      piece.remove_prefix(ascii);
      if (!piece.empty()) {
        const auto* file = dynamic_cast<const FileBytes*>(source_.get());
        Decide(JudgeRest(piece, file != nullptr ? file->SizeFrom(read_) : 0,
                         [&](std::uint64_t offset) { return source_->From(read_ + offset); }));
      }
    }
    if (checkCodePage_) CheckCodePage(piece, got == 0);
    if (mode_ == Mode::kConvert)
      stream_->Convert(piece, buffer_, got == 0 || badBytes_);
    else if (checkUtf8_)
      AppendUtf8(piece, got == 0);
    else
      buffer_.append(piece);
    if (got == 0 || badBytes_) ended_ = true;
  }

  std::unique_ptr<ByteSource> source_;
  std::string label_;
  char separator_;
  Mode mode_ = Mode::kUndecided;
  TextEncodingName decided_ = nullptr;
  std::unique_ptr<CodePageStream> stream_;
  std::size_t markToSkip_ = 0;
  std::unique_ptr<char[]> raw_{new char[kPiece]};  // not zeroed: reads fill it
  std::string buffer_;                             // UTF-8 bytes not yet in a batch
  std::uint64_t read_ = 0;                         // bytes taken from the source
  bool first_ = true, ended_ = false;
  bool checkCodePage_ = false, leadOpen_ = false, badBytes_ = false, checkUtf8_ = false;
  std::string utf8Open_;  // the start of a UTF-8 sequence the next piece finishes
  // The record being read, from 1: rows are named as a spreadsheet numbers
  // them, a quoted line end inside a cell starting no row.
  std::uint64_t line_ = 1, rows_ = 0;
  std::uint64_t readLine_ = 1;  // the first record of the next batch read
  Batch own_;                   // the batch read here when no worker reads ahead
  Batch* batch_ = nullptr;      // the rows being given
  std::size_t next_ = 0;        // the next of its records to give
  std::unique_ptr<Ahead> ahead_;
};

bool CsvTable::ReadRecords(Batch& batch) {
  DelimitedRecords& records = batch.records;
  batch.usable = 0;
  batch.stop = Stop::kNone;
  batch.remark.clear();
  // A record with no end in sight: no cell bytes of a row within the limits
  // take this many bytes, doubled quotes and separators counted.
  constexpr std::size_t kLongest = 2 * kRowByteLimit + 3 * kColumnLimit;
  for (;;) {
    if (ended_) {
      if (buffer_.empty()) {
        if (badBytes_) batch.stop = Stop::kBadBytes;
        return badBytes_;
      }
      batch.text.swap(buffer_);
      buffer_.clear();
      records.Read(batch.text, separator_);
      break;
    }
    const std::size_t cut = RecordsEnd(buffer_, separator_, false);
    if (cut != std::string_view::npos) {
      // The batch takes the buffer; the bytes after its records start the next.
      batch.text.swap(buffer_);
      buffer_.assign(batch.text, cut);
      batch.text.resize(cut);
      records.Read(batch.text, separator_);
      break;
    }
    if (buffer_.size() > kLongest) {
      // The record's cells break a limit: its checks name it.
      records.Read(buffer_, separator_);
      if (records.NulRecord() == 0) FailNul(readLine_);
      TableRow row;
      TakeRow(records, 0, readLine_, row);
      FailTooWide(label_, readLine_);
    }
    ReadPiece();
  }
  batch.usable = records.Count();
  if (records.NulRecord() != std::string_view::npos) {
    batch.stop = Stop::kNul;
  } else if (ended_ && badBytes_) {
    // The bytes before the bad ones: a record they cut short is the one refused.
    batch.stop = Stop::kBadBytes;
    if (records.EndsOpen()) --batch.usable;
  } else if (ended_ && records.EndsInQuotes()) {
    batch.remark = "第 " + std::to_string(readLine_ + batch.usable - 1) +
                   " 行的引号没有结束，其后的内容都读作了一个单元格。";
  }
  readLine_ += batch.usable;
  return batch.usable > 0 || batch.stop != Stop::kNone;
}

void CsvTable::ReadBatch(Batch& batch) {
  try {
    batch.last = !ReadRecords(batch);
  } catch (...) {
    batch.error = std::current_exception();
    batch.usable = 0;
  }
  if (batch.stop != Stop::kNone || batch.error) batch.last = true;
}

void CsvTable::ReadAhead() {
  for (;;) {
    Batch* batch = nullptr;
    {
      std::unique_lock lock(ahead_->mutex);
      ahead_->changed.wait(lock, [&] { return ahead_->stopping || !ahead_->spare.empty(); });
      if (ahead_->stopping) return;
      batch = ahead_->spare.front();
      ahead_->spare.pop_front();
    }
    ReadBatch(*batch);
    {
      const std::lock_guard lock(ahead_->mutex);
      ahead_->ready.push_back(batch);
    }
    ahead_->changed.notify_all();
    if (batch->last) return;
  }
}

void CsvTable::StopAhead() {
  if (!ahead_) return;
  {
    const std::lock_guard lock(ahead_->mutex);
    ahead_->stopping = true;
  }
  ahead_->changed.notify_all();
  ahead_->thread.join();
  ahead_.reset();
}

CsvTable::Batch* CsvTable::TakeBatch() {
  if (!ahead_) {
    // A text read whole with its first piece is read here; a longer one on a
    // worker thread, while the rows are taken (from whichever thread calls).
    if (!ended_ && batch_ == nullptr && read_ < kPiece) ReadPiece();  // perhaps the end
    if (ended_ || batch_ != nullptr) {
      ReadBatch(own_);
      return &own_;
    }
    auto ahead = std::make_unique<Ahead>();
    for (Batch& batch : ahead->batches) ahead->spare.push_back(&batch);
    ahead_ = std::move(ahead);
    try {
      ahead_->thread = std::thread([this] { ReadAhead(); });
    } catch (const std::system_error&) {
      ahead_.reset();  // no thread to be had: read here
      ReadBatch(own_);
      return &own_;
    }
  }
  std::unique_lock lock(ahead_->mutex);
  if (batch_ != nullptr) {
    ahead_->spare.push_back(batch_);
    ahead_->changed.notify_all();
  }
  ahead_->changed.wait(lock, [&] { return !ahead_->ready.empty(); });
  Batch* batch = ahead_->ready.front();
  ahead_->ready.pop_front();
  return batch;
}

void CsvTable::TakeRow(const DelimitedRecords& records, std::size_t index, std::uint64_t line,
                       TableRow& row) const {
  const std::size_t count = records.CellCount(index);
  row.resize(count);
  // Within every limit when the record's own bytes are: its cells take no more.
  if (count < kColumnLimit && records.Record(index).size() <= kCellByteLimit) {
    for (std::size_t k = 0; k < count; ++k) row[k].assign(records.Cell(index, k));
    while (!row.empty() && row.back().empty()) row.pop_back();
    return;
  }
  std::size_t rowBytes = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (k == kColumnLimit) FailTooWide(label_, line);
    const std::string_view cell = records.Cell(index, k);
    if (cell.size() > kCellByteLimit) FailCellTooLarge(label_, line, true);
    rowBytes += cell.size();
    if (rowBytes > kRowByteLimit) FailTooWide(label_, line);
    row[k].assign(cell);
  }
  while (!row.empty() && row.back().empty()) row.pop_back();
}

bool CsvTable::NextRow(TableRow& row) {
  while (batch_ == nullptr || next_ == batch_->usable) {
    if (batch_ != nullptr) {
      if (batch_->error) std::rethrow_exception(batch_->error);
      if (batch_->stop == Stop::kNul) FailNul(line_);
      if (batch_->stop == Stop::kBadBytes) FailBadBytes(line_);
      if (batch_->last) {
        row.clear();
        return false;
      }
    }
    batch_ = TakeBatch();
    next_ = 0;
    if (!batch_->remark.empty()) remark_ = batch_->remark;
  }
  TakeRow(batch_->records, next_++, line_++, row);
  ++rows_;
  return true;
}

}  // namespace

std::unique_ptr<ByteSource> FileSource(const std::filesystem::path& file) {
  auto fd = std::make_shared<files_detail::Descriptor>(
      ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd->get() < 0) throw OpenError(file, errno);
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) throw OpenError(file, errno);
  if (S_ISDIR(info.st_mode)) throw OpenError(file, EISDIR);
  if (!S_ISREG(info.st_mode)) throw OpenError(file, EINVAL);
  return std::make_unique<FileBytes>(std::move(fd), file, 0);
}

std::size_t MemorySource::Read(char* buffer, std::size_t size) {
  const std::size_t n = std::min(size, bytes_->size() - at_);
  std::memcpy(buffer, bytes_->data() + at_, n);
  at_ += n;
  return n;
}

std::unique_ptr<ByteSource> MemorySource::From(std::uint64_t offset) const {
  return std::unique_ptr<ByteSource>(new MemorySource(
      bytes_, static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_->size()))));
}

std::unique_ptr<TableReader> CsvReader(std::unique_ptr<ByteSource> source, std::string label,
                                       char separator) {
  std::optional<TextForm> form;
  // Without a mark, a text that is not UTF-8 is judged as it is read, GB 18030 apart from GBK.
  if (const auto* memory = dynamic_cast<const MemorySource*>(source.get())) {
    const TextForm found = DetectTextForm(memory->Bytes());
    if (found.encoding != TextEncoding::kCodePage) form = found;
  }
  return std::make_unique<CsvTable>(std::move(source), std::move(label), separator, form);
}

}  // namespace brisalo::tables

namespace brisalo {

bool DelimitedFileIsUtf8(const std::filesystem::path& file) {
  const auto source = tables::FileSource(file);
  // A long file is looked at in two halves at once, as the table reader looks at one.
  std::error_code error;
  const std::uint64_t size = std::filesystem::file_size(file, error);
  if (!error && size >= 4 * tables::kPiece) {
    return tables::HalvesAreUtf8({}, size,
                                 [&source](std::uint64_t offset) { return source->From(offset); });
  }
  const std::unique_ptr<char[]> buffer(new char[tables::kPiece]);
  tables::Utf8Scan utf8;
  for (;;) {
    const std::size_t got = source->Read(buffer.get(), tables::kPiece);
    if (got == 0) return utf8.Valid();
    if (!utf8.Feed(std::string_view(buffer.get(), got))) return false;
  }
}

}  // namespace brisalo
