#include "cli/program.h"

#include "cli/localetext.h"
#include "cli/options.h"
#include "cli/pipeline.h"
#include "cli/rowpath.h"
#include "cli/streams.h"
#include "formats/delimited.h"
#include "formats/tables/tablereader.h"
#include "formats/workbook.h"
#include "idtool/listsession.h"
#include "lists/tablecolumns.h"
#include "phonetool/listsession.h"
#include "platform/backups.h"
#include "platform/cpus.h"
#include "platform/files.h"
#include "platform/workfolder.h"
#include "text/codepage.h"
#include "text/textform.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <new>
#include <optional>
#include <system_error>

namespace brisalo::cli {
namespace {

// Bytes read at a time, and the most a batch holds.
constexpr std::size_t kBlock = std::size_t{512} << 10;
// The longest record taken: a longer one (or an unclosed quote) ends the run.
constexpr std::size_t kLongestRecord = std::size_t{8} << 20;
// Rows of a table a batch takes, and the most memory they may hold: rows of
// large cells make smaller batches.
constexpr std::size_t kTableBatchRows = 4096;
constexpr std::size_t kTableBatchBytes = kBlock;
// The first rows of a text the number's column and the header are judged by.
constexpr std::size_t kFirstRows = 200;
// The most memory the batches hold at once, in flight and kept for reuse:
// with the reader's own and the program's, the run stays under 64 MB on any
// number of cores. A single batch larger than this (a record near the limit)
// is processed alone.
constexpr std::size_t kBatchesBytes = std::size_t{24} << 20;

// Bad input found midway: the message says what and where, in UTF-8.
class InputFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A record longer than kLongestRecord, after the rows read before it; `nul`
// when it holds a NUL byte, as a binary file does.
struct RecordTooLong {
  bool nul = false;
};

bool LocaleIsChinese() {
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  for (const char* name : std::initializer_list<const char*>{
           std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"), messages}) {
    if (name != nullptr && *name != '\0') return std::strncmp(name, "zh", 2) == 0;
  }
  return false;
}

// A line on standard error in the locale's encoding, the command line's
// words in it (`asTyped`) as they came.
void Say(const std::string& utf8, const std::vector<std::string>& asTyped = {}) {
  std::string line = ToLocale(utf8, LocaleCodeset(), asTyped) + "\n";
  try {
    WriteAll(2, line);
  } catch (...) {
    // Nowhere left to tell it.
  }
}

std::string Quoted(const std::string& text) { return "“" + text + "”"; }

bool IsDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number from 1 to `most` typed as digits; nothing for any other text, so
// that no count past every real table is ever taken as one.
std::optional<std::size_t> Ordinal(const std::string& text, std::size_t most) {
  if (!IsDigits(text)) return std::nullopt;
  std::size_t number = 0;
  for (const char c : text) {
    number = number * 10 + static_cast<std::size_t>(c - '0');
    if (number > most) return std::nullopt;
  }
  if (number < 1) return std::nullopt;
  return number;
}

// "第 N 行" of the input, counting from 1.
std::string RowText(std::uint64_t row) { return "第 " + std::to_string(row) + " 行"; }

// The progress line: on a terminal only, once the work has lasted half a second.
class ProgressLine {
 public:
  ProgressLine() : terminal_(::isatty(2) == 1), start_(Clock::now()) {}
  ~ProgressLine() {
    if (shown_) {
      try {
        WriteAll(2, "\r" + std::string(40, ' ') + "\r");
      } catch (...) {
      }
    }
  }
  void Rows(std::uint64_t rows) {
    if (!terminal_) return;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::milliseconds(500) ||
        now - last_ < std::chrono::milliseconds(200))
      return;
    last_ = now;
    shown_ = true;
    const std::string text = "已处理 " + std::to_string(rows) + " 行…";
    try {
      WriteAll(2, "\r" + ToLocale(text, LocaleCodeset()));
    } catch (...) {
    }
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool terminal_;
  bool shown_ = false;
  Clock::time_point start_, last_;
};

// Where the rows come from: a stream of text records, or a table's rows.
class Source {
 public:
  virtual ~Source() = default;
  // The first rows, to choose the column and the header by.
  virtual const std::vector<TableRow>& FirstRows() = 0;
  // The next batch's input; false at the end. Throws RecordTooLong.
  virtual bool Next(Batch& batch) = 0;
  // Delimited text: its separator; 0 for a plain list or a table.
  virtual char Separator() const { return 0; }
  // Delimited text known as a whole to be no UTF-8.
  virtual bool NotUtf8() const { return false; }
  // Delimited text known as a whole to be UTF-8.
  virtual bool Utf8() const { return false; }
  // After the last batch: an unterminated quote took the rest as one cell.
  virtual bool EndedInQuotes() const { return false; }
  // What to say after the rows, in UTF-8: a table's numbers that lost digits.
  virtual std::string Note() const { return {}; }
};

class TextSource : public Source {
 public:
  TextSource(InputFile& input, std::optional<char> separator) : input_(input) {
    Fill(kBlock);
    if (pending_.empty()) throw InputFault(Quoted(input_.Name()) + "是空的，没有可读的行。");
    // A UTF-16 text becomes UTF-8 as it is read, every character kept; a UTF-8 mark goes.
    const auto mark = [&](std::string_view bytes) { return pending_.rfind(bytes, 0) == 0; };
    const bool marked = mark("\xEF\xBB\xBF") || mark("\xFF\xFE") || mark("\xFE\xFF");
    if (mark("\xEF\xBB\xBF")) {
      pending_.erase(0, 3);
    } else if (mark("\xFF\xFE") || mark("\xFE\xFF")) {
      utf16_ =
          std::make_unique<CodePageStream>(mark("\xFF\xFE") ? "UTF-16LE" : "UTF-16BE", "UTF-8");
      std::string raw = pending_.substr(2);
      pending_.clear();
      utf16_->Convert(raw, pending_, end_);
    }
    separator_ =
        separator ? *separator : SniffSeparator(std::string_view(pending_).substr(0, kBlock));
    // A file's encoding is judged as a whole, as the table reader judges it;
    // standard input, read once, batch by batch.
    if (separator_ != 0 && !marked && !input_.IsStandardInput()) {
      utf8_ = DelimitedFileIsUtf8(input_.Path());
      notUtf8_ = !utf8_;
    }
    // The first rows, from as many blocks as they need, up to the longest record.
    while (!ReadFirstRows() && !end_ && pending_.size() < kLongestRecord) Fill(kBlock);
  }

  const std::vector<TableRow>& FirstRows() override { return first_; }
  char Separator() const override { return separator_; }
  bool EndedInQuotes() const override { return unclosedQuote_; }
  bool NotUtf8() const override { return notUtf8_; }
  bool Utf8() const override { return utf8_; }

  bool Next(Batch& batch) override {
    for (;;) {
      if (pending_.size() < kBlock && !end_) Fill(kBlock - pending_.size());
      if (pending_.empty()) return false;
      const std::size_t end = RecordsEnd(pending_, separator_, end_);
      if (end_ && end != std::string_view::npos) unclosedQuote_ = EndsInQuotes(pending_);
      if (end == std::string_view::npos) {
        if (pending_.size() >= kLongestRecord) {
          throw RecordTooLong{std::memchr(pending_.data(), '\0', pending_.size()) != nullptr};
        }
        Fill(kBlock);
        continue;
      }
      // The batch's old bytes become the pending ones: their room is used again.
      std::swap(batch.text, pending_);
      pending_.assign(batch.text, end);
      batch.text.resize(end);
      return true;
    }
  }

 private:
  // The first rows from the whole records pending; true when they are all
  // there (or the input holds no more).
  bool ReadFirstRows() {
    first_.clear();
    const std::size_t end = RecordsEnd(pending_, separator_, end_);
    const std::string_view whole =
        std::string_view(pending_).substr(0, end == std::string_view::npos ? 0 : end);
    DelimitedRecords records;
    // A NUL byte as text here: the batch that holds it names its row.
    records.Read(whole, separator_, true);
    for (std::size_t i = 0; i < records.Count() && first_.size() < kFirstRows; ++i) {
      TableRow& row = first_.emplace_back();
      for (std::size_t k = 0; k < records.CellCount(i); ++k) row.emplace_back(records.Cell(i, k));
      // A text that is no UTF-8 has none of its cells read as UTF-8.
      if (notUtf8_)
        for (std::string& cell : row)
          if (!IsAscii(cell)) cell = IsGb18030(cell) ? Gb18030ToUtf8(cell) : CodePageToUtf8(cell);
    }
    return first_.size() >= kFirstRows || end_;
  }

  // Reads until `wanted` more bytes are pending or the input ends.
  void Fill(std::size_t wanted) {
    const std::size_t goal = pending_.size() + wanted;
    while (!end_ && pending_.size() < goal) {
      if (!utf16_) {
        if (input_.ReadInto(pending_, goal - pending_.size()) == 0) end_ = true;
        continue;
      }
      raw_.clear();
      if (input_.ReadInto(raw_, goal - pending_.size()) == 0) end_ = true;
      utf16_->Convert(raw_, pending_, end_);
    }
  }

  // Whether the last record of the input's last bytes opens a quote it never closes.
  bool EndsInQuotes(std::string_view last) const {
    if (separator_ == 0 || last.find('"') == std::string_view::npos) return false;
    const std::size_t whole = RecordsEnd(last, separator_, false);
    DelimitedRecords records;
    records.Read(last.substr(whole == std::string_view::npos ? 0 : std::min(whole, last.size())),
                 separator_);
    return records.EndsInQuotes();
  }

  InputFile& input_;
  bool unclosedQuote_ = false, notUtf8_ = false, utf8_ = false;
  std::string pending_;
  std::string raw_;
  bool end_ = false;
  char separator_ = 0;
  std::unique_ptr<CodePageStream> utf16_;
  std::vector<TableRow> first_;
};

class TableSource : public Source {
 public:
  // Without a sheet named, the sheet is proposed by what `guess` looks for.
  TableSource(const InputFile& input, TableFormat format, const std::string& sheet,
              const ColumnGuess& guess)
      : reader_(TableReader::Open(input.Path(), format)) {
    std::size_t chosen = 0;
    if (sheet.empty()) {
      chosen = ProposeTable(*reader_, guess, &first_).sheet;
    } else {
      chosen = SheetIndex(sheet);
      reader_->SelectSheet(chosen);
      first_ = ProposalRows(*reader_);
    }
    // The first rows again, as the rest is read, so their long numbers are noted.
    reader_->SelectSheet(chosen);
    TableRow row;
    for (std::size_t i = 0; i < first_.size() && Read(row); ++i) {
    }
    if (first_.empty()) throw InputFault(Quoted(input.Name()) + "的工作表是空的，没有可读的行。");
  }

  const std::vector<TableRow>& FirstRows() override { return first_; }

  bool Next(Batch& batch) override {
    batch.table = true;
    batch.rows.clear();
    batch.rowBytes = 0;
    // The first rows go out first, moved: the layout has been chosen by now.
    while (firstAt_ < first_.size() && Room(batch)) Take(batch, first_[firstAt_++]);
    if (firstAt_ == first_.size() && !first_.empty()) std::vector<TableRow>().swap(first_);
    TableRow row;
    if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
    try {
      while (first_.empty() && Room(batch) && Read(row)) Take(batch, row);
    } catch (...) {
      // The rows read before a fault go out first, the fault after them.
      if (batch.rows.empty()) throw;
      pending_ = std::current_exception();
    }
    return !batch.rows.empty();
  }

  std::string Note() const override { return LongNumberNote(longNumbers_, longRows_); }

 private:
  // The next row, its numbers of 16 digits or more noted.
  bool Read(TableRow& row) {
    if (!reader_->NextRow(row)) return false;
    ++rows_;
    const std::size_t cells = reader_->LongNumberColumns().size();
    longNumbers_ += cells;
    if (cells > 0 && longRows_.size() < kLongNumberRowsNamed) longRows_.push_back(rows_);
    return true;
  }

  std::size_t SheetIndex(const std::string& sheet) {
    const std::vector<std::string> names = reader_->SheetNames();
    const std::string cp936 = Utf8ToCodePage(sheet);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == cp936 || names[i] == sheet) return i;
    }
    if (const std::optional<std::size_t> number = Ordinal(sheet, names.size())) return *number - 1;
    throw UsageError("工作簿中没有工作表" + Quoted(sheet) + "。");
  }

  static bool Room(const Batch& batch) {
    return batch.rows.size() < kTableBatchRows && batch.rowBytes < kTableBatchBytes;
  }
  static void Take(Batch& batch, TableRow& row) {
    batch.rowBytes += TableRowBytes(row);
    batch.rows.push_back(std::move(row));
  }

  std::unique_ptr<TableReader> reader_;
  std::exception_ptr pending_;  // a fault met after the rows of the last batch
  std::vector<TableRow> first_;
  std::size_t firstAt_ = 0;  // the first of first_ not yet handed out
  std::uint64_t rows_ = 0;
  std::size_t longNumbers_ = 0;
  std::vector<std::uint64_t> longRows_;
};

const ColumnGuess& GuessOf(Command command) {
  return command == Command::kId ? EntryListSession::EntryColumnGuess()
                                 : PhoneListSession::NumberColumnGuess();
}

// A cell of the first rows in UTF-8: table cells are UTF-8, text cells
// whatever the input holds.
std::string CellUtf8(const std::string& cell, bool table) {
  if (!table && !IsStrictUtf8(cell)) return CodePageToUtf8(cell);
  return cell;
}

// The first rows in UTF-8, as the proposal reads them: table cells already
// are, text cells that are not UTF-8 are code page 936.
std::vector<TableRow> Utf8Rows(const std::vector<TableRow>& rows, bool table) {
  if (table) return rows;
  std::vector<TableRow> converted = rows;
  for (TableRow& row : converted)
    for (std::string& cell : row)
      if (!IsAscii(cell) && !IsStrictUtf8(cell)) cell = CodePageToUtf8(cell);
  return converted;
}

// The header row (from 1) that holds a cell named `name`, among the first
// non-empty rows; 0 when none does.
std::size_t RowNaming(const std::vector<TableRow>& rows, const std::string& name, bool table,
                      std::size_t& column) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < rows.size() && seen < kHeaderRowsLooked; ++i) {
    const TableRow& row = rows[i];
    if (IsEmptyRow(row)) continue;
    ++seen;
    for (std::size_t at = 0; at < row.size(); ++at) {
      if (row[at] == name || CellUtf8(row[at], table) == name) {
        column = at;
        return i + 1;
      }
    }
  }
  return 0;
}

// The column, header row and names of the run, from the options and the first rows.
Layout ChooseLayout(const Options& options, Source& source, bool table) {
  Layout layout;
  layout.command = options.command;
  layout.format = options.format;
  layout.gbk = options.gbk;
  layout.history = options.history;
  layout.mask = options.mask;
  layout.invalid = options.invalid;
  layout.separator = source.Separator();
  layout.notUtf8 = source.NotUtf8();
  layout.utf8 = source.Utf8();
  const std::vector<TableRow>& first = source.FirstRows();
  const bool plainList = !table && layout.separator == 0;
  const ColumnGuess& guess = GuessOf(options.command);
  // Converted only when a proposal needs them.
  std::optional<std::vector<TableRow>> utf8;
  const auto proposalRows = [&]() -> const std::vector<TableRow>& {
    if (!utf8) utf8 = Utf8Rows(first, table);
    return *utf8;
  };

  std::optional<std::size_t> headerRow = options.headerRow;
  if (headerRow && *headerRow > first.size())
    throw UsageError("没有第 " + std::to_string(*headerRow) + " 行可作表头：开头只读入了 " +
                     std::to_string(first.size()) + " 行。");
  if (options.header) headerRow = *options.header ? 1 : 0;
  // The header row's cells; none where the first block held no whole record.
  static const TableRow kNoRow;
  const auto rowAt = [&](std::size_t row) -> const TableRow& {
    return row > 0 && row <= first.size() ? first[row - 1] : kNoRow;
  };
  if (options.column.empty()) {
    if (plainList) {
      layout.column = 0;
    } else {
      // With the header row given, the rows above it count for nothing.
      std::vector<TableRow> below;
      if (headerRow > std::size_t{1} && *headerRow <= first.size())
        below.assign(proposalRows().begin() + static_cast<std::ptrdiff_t>(*headerRow - 1),
                     proposalRows().end());
      const int proposed = ProposeColumn(below.empty() ? proposalRows() : below, guess);
      if (proposed < 0) throw UsageError("找不到号码所在的列，请用 --column 指明。");
      layout.column = static_cast<std::size_t>(proposed);
    }
  } else if (IsDigits(options.column)) {
    // Only a column some first row reaches: past them the table has none.
    std::size_t widest = 1;
    for (const TableRow& row : first) widest = std::max(widest, row.size());
    const std::optional<std::size_t> number = Ordinal(options.column, plainList ? 1 : widest);
    if (!number)
      throw UsageError("没有第 " + options.column + " 列" +
                       (plainList ? "：纯文本列表只有一列。" : "。"));
    layout.column = *number - 1;
  } else {
    // By name: the header row holds it.
    if (headerRow == std::size_t{0})
      throw UsageError(
          "--column 按名称选列时须有表头（不能与 --no-header 或 --header-row 0 同用）。");
    std::size_t at = 0;
    if (headerRow) {
      const TableRow& names = rowAt(*headerRow);
      while (at < names.size() && CellUtf8(names[at], table) != options.column &&
             names[at] != options.column)
        ++at;
      if (at == names.size()) at = std::string::npos;
    } else {
      headerRow = RowNaming(first, options.column, table, at);
      if (*headerRow == 0) at = std::string::npos;
    }
    if (at == std::string::npos)
      throw UsageError("表头中没有名为" + Quoted(options.column) + "的列。");
    layout.column = at;
  }
  if (!headerRow)
    headerRow = plainList ? 0 : ProposeHeaderRow(proposalRows(), layout.column, guess);
  const TableRow& top = rowAt(*headerRow);
  // Without a header, the first row sets the width, as it did; empty cells at
  // its end make no columns.
  const TableRow& widest = *headerRow > 0 || first.empty() ? top : first.front();
  std::size_t filled = widest.size();
  while (filled > 0 && widest[filled - 1].empty()) --filled;
  layout.width = std::max(filled, layout.column + 1);
  for (std::size_t k = 0; k < layout.width; ++k) {
    // A blank header cell stays blank; without a header only the number's column is named.
    std::string name;
    if (*headerRow > 0 && k < top.size()) {
      name = CellUtf8(top[k], table);
    } else if (*headerRow == 0 && k == layout.column) {
      name = ListColumnName(options.command);
    }
    layout.names.push_back(name);
  }
  for (std::string& answer : AnswerNames(options.command))
    layout.names.push_back(std::move(answer));
  layout.headerRow = *headerRow;
  return layout;
}

// Takes the processed batches, in input order.
using BatchSink = std::function<void(const Batch&)>;

struct RunCounts {
  std::uint64_t rows = 0;  // data rows read
};

// The memory a batch holds: its input, and its output once processed.
std::size_t HeldBytes(const Batch& batch) {
  std::size_t bytes = sizeof(Batch) + batch.text.capacity() + batch.out.capacity() +
                      batch.rows.capacity() * sizeof(TableRow) + batch.rowBytes +
                      batch.cells.capacity() * sizeof(std::string);
  for (const std::string& cell : batch.cells)
    if (cell.capacity() >= sizeof(std::string)) bytes += cell.capacity() + 1;
  return bytes;
}

// The bytes of input a batch holds, which its output is reckoned from.
std::size_t InputBytes(const Batch& batch) {
  return batch.table ? batch.rowBytes : batch.text.size();
}

// Keeps the memory of the batches in flight and of those kept for reuse under
// kBatchesBytes. A batch's output is not known before it is processed, so it
// is reckoned from its input by the most output a byte of input has made so far.
class BatchBudget {
 public:
  // What a batch about to be submitted will hold once processed. Its output
  // gets that room here, so that it does not grow by doubling on a worker.
  std::size_t Reckon(Batch& batch) const {
    const std::size_t output =
        static_cast<std::size_t>(static_cast<double>(InputBytes(batch)) * growth_ * 1.125);
    if (output > batch.out.capacity()) {
      batch.out.clear();
      // A little more, so that the next batches like it fit too.
      batch.out.Reserve(output + output / 16);
    }
    return HeldBytes(batch);
  }
  // Whether a batch reckoned at `bytes` may go in flight beside those there.
  bool Fits(std::size_t bytes) const { return flight_ + spare_ + bytes <= kBatchesBytes; }
  void Submitted(std::size_t bytes) {
    reckoned_.push_back(bytes);
    flight_ += bytes;
  }
  // The oldest batch in flight came back processed.
  void Returned(const Batch& batch) {
    flight_ -= reckoned_.front();
    reckoned_.pop_front();
    const std::size_t input = InputBytes(batch);
    // Small batches (a last one, a header) tell little of the rest.
    if (input >= kBlock / 8) {
      const double output = static_cast<double>(batch.out.size() + CellBytes(batch));
      growth_ = std::max(growth_, output / static_cast<double>(input));
    }
  }
  // Whether a written batch is worth keeping for its room, and if so counts it.
  bool Keep(const Batch& batch) {
    const std::size_t bytes = HeldBytes(batch);
    if (bytes > kBatchesBytes / 4 || !Fits(bytes)) return false;
    spare_ += bytes;
    return true;
  }
  void Reused(const Batch& batch) { spare_ -= std::min(spare_, HeldBytes(batch)); }

 private:
  static std::size_t CellBytes(const Batch& batch) {
    std::size_t bytes = batch.cells.capacity() * sizeof(std::string);
    for (const std::string& cell : batch.cells)
      if (cell.capacity() >= sizeof(std::string)) bytes += cell.capacity() + 1;
    return bytes;
  }

  std::deque<std::size_t> reckoned_;  // of each batch in flight, oldest first
  std::size_t flight_ = 0;
  std::size_t spare_ = 0;
  // Output bytes a byte of input makes, at least: answers added to short numbers.
  double growth_ = 4;
};

// Reads the batches, has them processed on every usable CPU and hands them to
// the sink in order, with as many in flight as keep the CPUs busy and the
// memory bounded. Throws InputFault after the rows before the fault went out.
void Pump(Source& source, const Layout& layout, const InputFile& input, const BatchSink& sink,
          RunCounts& counts) {
  const unsigned threads = UsableCpus();
  // Enough batches in flight to keep every CPU busy while one is written.
  const std::size_t most = 2 * std::size_t{threads} + 2;
  const std::uint64_t headerRows = layout.headerRow;
  // Made at the second batch: a single one is done here, without waking threads.
  std::unique_ptr<BatchPool> pool;
  std::unique_ptr<Batch> held;  // the first batch, until a second one comes
  BatchBudget budget;
  ProgressLine progress;
  // Batches written, kept for their room.
  std::vector<std::unique_ptr<Batch>> spare;
  auto done = [&](std::unique_ptr<Batch> batch) {
    budget.Returned(*batch);
    sink(*batch);
    const std::uint64_t before = counts.rows;
    counts.rows += batch->records;
    progress.Rows(counts.rows);
    if (batch->fault == Batch::Fault::kNone) {
      batch->skip = 0;
      if (spare.size() < most && budget.Keep(*batch)) spare.push_back(std::move(batch));
      return;
    }
    const std::string where =
        Quoted(input.Name()) + RowText(headerRows + before + batch->badRecord + 1);
    if (batch->fault == Batch::Fault::kNul) throw InputFault(where + "含有 NUL 字节，不是文本。");
    throw InputFault(where + "既不是有效的 UTF-8 文本，也不是有效的 GBK 文本。");
  };
  auto inFlight = [&] { return (pool ? pool->InFlight() : std::size_t{0}) + (held ? 1 : 0); };
  auto take = [&] {
    if (held) {
      ProcessBatch(layout, *held);
      done(std::move(held));
      return;
    }
    done(pool->Next());
  };
  auto finish = [&] {
    while (inFlight() > 0) take();
  };
  // Whether a batch that will hold about `bytes` fits beside those in flight,
  // taking the room of a kept one.
  auto room = [&](std::size_t bytes) {
    const std::size_t reused = spare.empty() ? 0 : HeldBytes(*spare.back());
    return budget.Fits(bytes > reused ? bytes - reused : 0);
  };
  std::size_t expected = 0;  // what the last batch held
  std::size_t toSkip = layout.headerRow;
  for (;;) {
    // Room first, before the next is read: the oldest goes out, and its room is
    // kept for the next, until another batch like the last fits.
    while (inFlight() > 0 && (inFlight() >= most || !room(expected))) take();
    std::unique_ptr<Batch> batch;
    if (spare.empty()) {
      batch = std::make_unique<Batch>();
    } else {
      batch = std::move(spare.back());
      spare.pop_back();
      budget.Reused(*batch);
    }
    try {
      if (!source.Next(*batch)) break;
    } catch (const RecordTooLong& tooLong) {
      finish();
      const std::string where = Quoted(input.Name()) + RowText(headerRows + counts.rows + 1);
      if (tooLong.nul) throw InputFault(where + "含有 NUL 字节，不是文本。");
      throw InputFault(where + "长于 8 MB" +
                       (source.Separator() != 0 ? "（或有未闭合的引号）" : "") + "，无法读取。");
    } catch (...) {
      // A damaged table or a failed read: the rows before it go out first.
      finish();
      throw;
    }
    // The rows above the data (a title, the header) are left out; a table's
    // first rows may come in more than one batch when their cells are large.
    batch->skip = batch->table ? std::min(toSkip, batch->rows.size()) : toSkip;
    toSkip -= batch->skip;
    std::size_t reckoned = budget.Reckon(*batch);
    // A larger batch than the last: kept ones are let go, then the oldest go
    // out, until it fits or none is left in flight.
    while (inFlight() > 0 && !budget.Fits(reckoned)) {
      if (spare.empty()) {
        take();
        continue;
      }
      budget.Reused(*spare.back());
      spare.pop_back();
    }
    if (!pool && !held) {
      budget.Submitted(reckoned);
      held = std::move(batch);
      continue;
    }
    if (held) {
      // A second batch: the first is done here, and tells how much output a
      // byte of input makes before more of them go in flight.
      take();
      reckoned = budget.Reckon(*batch);
      pool = std::make_unique<BatchPool>(layout, threads);
    }
    budget.Submitted(reckoned);
    expected = reckoned;
    pool->Submit(std::move(batch));
    while (pool->NextReady()) take();
  }
  finish();
}

// Hands the rows of a processed batch to the workbook.
void PutWorkbookRows(const Batch& batch, const RowWriter& write) {
  std::vector<std::string_view> row;
  std::size_t at = 0;
  for (const std::size_t size : batch.rowSizes) {
    row.assign(batch.cells.begin() + static_cast<std::ptrdiff_t>(at),
               batch.cells.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
    write(row);
  }
}

std::unique_ptr<Source> OpenSource(InputFile& input, const Options& options, bool& table) {
  table = false;
  if (input.IsStandardInput()) return std::make_unique<TextSource>(input, std::nullopt);
  const TableFormat format = TableFormatOf(input.Path(), input.FirstBytes());
  if (format == TableFormat::kXlsx || format == TableFormat::kOds || format == TableFormat::kXls) {
    table = true;
    return std::make_unique<TableSource>(input, format, options.sheet, GuessOf(options.command));
  }
  if (format == TableFormat::kCsv) {
    std::string extension = input.Path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (extension == ".tsv") return std::make_unique<TextSource>(input, '\t');
  }
  return std::make_unique<TextSource>(input, std::nullopt);
}

int RunOn(const Options& options, InputFile& input);

// What killed runs left: their working files go, and a backup of a file a
// killed save may have torn is named, each once.
void SweepLeftFiles() {
  const int removed = RemoveLeftWorkFolders() + RemoveLeftTempFiles();
  std::string text;
  for (const std::filesystem::path& backup : ClaimLeftBackups())
    text += (text.empty() ? "" : "、") + Quoted(backup.string());
  if (!text.empty())
    Say("注意：上次保存文件时程序意外中止，文件可能已损坏，原来的内容已备份到" + text + "。");
  if (removed > 0)
    Say("注意：已删除上次意外中止时留下的 " + std::to_string(removed) + " 份临时文件。");
}

int Run(const Options& options) {
  SweepLeftFiles();
  InputFile input(options.input);
  try {
    return RunOn(options, input);
  } catch (const std::bad_alloc&) {
    throw InputFault("处理" + Quoted(input.Name()) + "时内存不足。");
  }
}

int RunOn(const Options& options, InputFile& input) {
  bool table = false;
  std::unique_ptr<Source> source = OpenSource(input, options, table);
  const Layout layout = ChooseLayout(options, *source, table);
  RunCounts counts;
  if (options.output.empty()) {
    WriteAll(1, HeaderLine(layout));
    Pump(
        *source, layout, input, [](const Batch& batch) { WriteAll(1, batch.out); }, counts);
  } else if (layout.format == OutputFormat::kXlsx) {
    WorkbookLayout book;
    book.header = layout.names;
    // Cells grow by about half from their input in UTF-8 with the answers added.
    book.textBytes = input.Size().value_or(0) * 4;
    book.rowCount = input.Size().value_or(0) / 8;
    WriteTextWorkbook(options.output, book, [&](const RowWriter& write) {
      Pump(
          *source, layout, input, [&](const Batch& batch) { PutWorkbookRows(batch, write); },
          counts);
    });
  } else {
    WriteStreamAtomically(options.output, [&](const ByteWriter& write) {
      write(HeaderLine(layout));
      Pump(
          *source, layout, input, [&](const Batch& batch) { write(batch.out); }, counts);
    });
  }
  // As the windows' reader says it.
  if (source->EndedInQuotes())
    Say("注意：" + Quoted(input.Name()) + RowText(layout.headerRow + counts.rows) +
        "的引号没有结束，其后的内容都读作了一个单元格。");
  if (const std::string note = source->Note(); !note.empty()) Say("注意：" + note);
  return kExitDone;
}

}  // namespace

int RunProgram(const std::vector<std::string>& arguments) {
  std::signal(SIGPIPE, SIG_IGN);
  // Blocks and batches are megabytes: each its own mapping, given back to the
  // system when freed. Left to itself, malloc raises this bound to the largest
  // block freed and keeps such blocks in every thread's arena.
  ::mallopt(M_MMAP_THRESHOLD, 256 << 10);
  // The cells of a workbook's rows are made on the workers: in an arena each,
  // the freed ones would stay apart in every one. Two serve every core as fast.
  ::mallopt(M_ARENA_MAX, 2);
  try {
    Options options = ParseArguments(arguments);
    // Names typed under a GB locale come in its code page.
    options.column = FromLocale(options.column, LocaleCodeset());
    options.sheet = FromLocale(options.sheet, LocaleCodeset());
    if (options.help) {
      const std::string help = HelpText(options.command, LocaleIsChinese());
      WriteAll(1, ToLocale(help, LocaleCodeset()));
      return kExitDone;
    }
    return Run(options);
  } catch (const UsageError& error) {
    Say(std::string("brisalo: ") + error.what(), arguments);
    Say(std::string(UsageLine()));
    return kExitUsage;
  } catch (const OutputClosed&) {
    return kExitDone;
  } catch (const InputFault& error) {
    Say(error.what(), arguments);
  } catch (const FileOpenError& error) {
    Say(error.what(), arguments);
  } catch (const FileCreateError& error) {
    Say(error.what(), arguments);
  } catch (const TableError& error) {
    Say(error.what(), arguments);
  } catch (const std::system_error& error) {
    // The reason as the file errors word it, after their "无法创建文件“”。".
    std::string reason = FileCreateErrorFor({}, error.code().value()).what();
    reason.erase(0, reason.find("”。") + std::string_view("”。").size());
    Say("无法写入标准输出。" + reason);
  } catch (const std::bad_alloc&) {
    Say("内存不足。");
  }
  return kExitFile;
}

}  // namespace brisalo::cli
