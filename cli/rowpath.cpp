#include "cli/rowpath.h"

#include "cli/records.h"
#include "formats/delimited.h"
#include "idtool/entrylist.h"
#include "idtool/spreadsheet.h"
#include "phonetool/listlookup.h"
#include "phonetool/phoneindex.h"
#include "phonetool/phonetable.h"
#include "phonetool/texts.h"
#include "text/codepage.h"
#include "text/shortcopy.h"
#include "text/textform.h"
#include "text/textlist.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

namespace brisalo::cli {
namespace {

// The output kinds (format and encoding) a thread keeps written forms for.
constexpr int kOutputKinds = 8;
int OutputKind(const Layout& layout) {
  return static_cast<int>(layout.format) * 2 + (layout.gbk ? 1 : 0);
}

// Whether a field goes into delimited text as it stands: ASCII above ',', so
// it needs neither conversion nor quotes (every byte to quote lies at ',' or
// below). Most cells are digits; eight bytes are judged at a time.
bool IsPlainField(std::string_view text) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  // A byte below ',' + 1 borrows into its top bit, as a byte above 0x7F has it set.
  const auto bad = [](auto word) {
    constexpr decltype(word) kOnes = static_cast<decltype(word)>(0x0101010101010101);
    return ((word - kOnes * (',' + 1)) | word) & kOnes * 0x80;
  };
  if (size < 4) {
    for (const char c : text)
      if (static_cast<unsigned char>(c - ',' - 1) > 0x7F - ',' - 1) return false;
    return true;
  }
  if (size < 8) {
    std::uint32_t head, tail;
    std::memcpy(&head, data, 4);
    std::memcpy(&tail, data + size - 4, 4);
    return (bad(head) | bad(tail)) == 0;
  }
  std::uint64_t found = 0, word;
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::memcpy(&word, data + i, 8);
    found |= bad(word);
  }
  std::memcpy(&word, data + size - 8, 8);
  return (found | bad(word)) == 0;
}

// A thread's converters, opened once and used cell after cell. The last text
// converted each way is kept with its form, as a column often repeats a text.
class CellCodec {
 public:
  static CellCodec& OfThread() {
    thread_local CellCodec codec;
    return codec;
  }

  // The forms are valid until the next conversion the same way.
  std::string_view ToUtf8(std::string_view cp936) { return toUtf8_.Convert(cp936); }
  std::string_view ToCodePage(std::string_view utf8) { return toCodePage_.Convert(utf8); }

 private:
  class Way {
   public:
    explicit Way(CodePageStream::Direction direction) : stream_(UnicodeForm::kUtf8, direction) {}
    std::string_view Convert(std::string_view text) {
      if (!known_ || text != from_) {
        known_ = false;
        to_.clear();
        stream_.Convert(text, to_, true);
        from_.assign(text);
        known_ = true;
      }
      return to_;
    }

   private:
    CodePageStream stream_;
    std::string from_, to_;
    bool known_ = false;
  };

  Way toUtf8_{CodePageStream::Direction::kFromCodePage};
  Way toCodePage_{CodePageStream::Direction::kToCodePage};
};

// The written forms of texts that live as long as the program, by their
// address, as the look-up comes once a cell: an open-addressed table whose
// slots hold the address and, where it fits, the form, so that a look-up
// mostly reads one cache line.
class LastingForms {
 public:
  // This thread's forms for one output kind.
  static LastingForms& OfThread(int kind) {
    thread_local LastingForms forms[kOutputKinds];
    return forms[kind];
  }

  // The form of the text at `text`, if it has one yet.
  bool Find(const char* text, std::string_view& form) const {
    if (slots_.empty()) return false;
    for (std::size_t at = SlotOf(text);; at = (at + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[at];
      if (slot.text == text) {
        form = FormOf(slot);
        return true;
      }
      if (slot.text == nullptr) return false;
    }
  }

  // Gives the text at `text` its form.
  void Add(const char* text, std::string_view form) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    Slot slot;
    slot.text = text;
    if (form.size() < kLonger) {
      slot.size = static_cast<std::uint8_t>(form.size());
      std::memcpy(slot.form, form.data(), form.size());
    } else {
      const auto index = static_cast<std::uint32_t>(longer_.size());
      longer_.emplace_back(form);
      slot.size = kLonger;
      std::memcpy(slot.form, &index, sizeof index);
    }
    ++used_;
    Insert(slot);
  }

 private:
  struct alignas(64) Slot {
    const char* text = nullptr;
    std::uint8_t size = 0;  // kLonger: the form holds its index in longer_
    char form[55];
  };
  static constexpr std::uint8_t kLonger = sizeof(Slot::form) + 1;

  std::string_view FormOf(const Slot& slot) const {
    if (slot.size != kLonger) return {slot.form, slot.size};
    std::uint32_t index;
    std::memcpy(&index, slot.form, sizeof index);
    return longer_[index];
  }
  std::size_t SlotOf(const char* text) const {
    const auto bits = reinterpret_cast<std::uintptr_t>(text);
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 40) & (slots_.size() - 1);
  }
  void Insert(const Slot& slot) {
    std::size_t at = SlotOf(slot.text);
    while (slots_[at].text != nullptr) at = (at + 1) & (slots_.size() - 1);
    slots_[at] = slot;
  }
  void Grow() {
    const std::vector<Slot> old =
        std::exchange(slots_, std::vector<Slot>(slots_.empty() ? 64 : slots_.size() * 2));
    for (const Slot& slot : old)
      if (slot.text != nullptr) Insert(slot);
  }

  std::vector<Slot> slots_;
  std::vector<std::string> longer_;
  std::size_t used_ = 0;
};

// Writes the cells of the output rows in the layout's format, straight into
// the room of the output text: a row is a dozen short pieces, and a library
// call for each would cost more than its bytes.
class RowWriter {
 public:
  RowWriter(const Layout& layout, Batch& batch)
      : layout_(layout),
        batch_(batch),
        delimited_(layout.format == OutputFormat::kCsv || layout.format == OutputFormat::kTsv),
        separator_(layout.format == OutputFormat::kTsv ? '\t' : ','),
        forms_(LastingForms::OfThread(OutputKind(layout))),
        codec_(CellCodec::OfThread()) {
    if (layout.format == OutputFormat::kNdjson) {
      for (const std::string& name : layout.names) {
        std::string key;
        PutJsonString(key, name);
        key.push_back(':');
        keys_.push_back(std::move(key));
      }
    }
    Open(batch.out, kRoomAhead);
  }
  ~RowWriter() { Close(); }
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  // A cell from the input or the core; `cp936` tells its encoding.
  void Cell(std::string_view text, bool cp936) {
    if (delimited_ && IsPlainField(text)) {
      PutField(text);
    } else {
      PutConverted(text, cp936);
    }
  }

  // A cell of the core's that lives as long as the program (a region name,
  // "男", a note), converted and escaped once per thread and output kind.
  void LastingCell(std::string_view cp936) {
    std::string_view form;
    if (cp936.empty() || !forms_.Find(cp936.data(), form)) return FirstLastingCell(cp936);
    if (delimited_) {
      PutField(form);
    } else {
      PutWritten(form);
    }
  }

  void EndRow() {
    PutRowEnd();
    index_ = 0;
    ++batch_.written;
  }

  // The cells of a row after its input cells can be kept as bytes (not for a
  // workbook): those put between BeginTail and EndTail go into `tail`, with
  // the row's end, and PutTail writes them out as the rest of a row.
  bool KeepsTails() const { return layout_.format != OutputFormat::kXlsx; }
  void BeginTail(ByteBuffer& tail) {
    Close();
    Open(tail, 0);
    tailStart_ = index_;
  }
  void EndTail() {
    PutRowEnd();
    Close();
    Open(batch_.out, kRoomAhead);
    index_ = tailStart_;
  }
  void PutTail(std::string_view tail) {
    Room(tail.size());
    at_ = CopyShort(at_, tail);
    index_ = 0;
    ++batch_.written;
  }

 private:
  // A field of delimited text in its written form.
  void PutField(std::string_view field) {
    Room(field.size() + 1);
    if (index_++ > 0) *at_++ = separator_;
    at_ = CopyShort(at_, field);
  }

  void PutConverted(std::string_view text, bool cp936) {
    if (!IsAscii(text)) {
      if (layout_.gbk && !cp936) {
        text = codec_.ToCodePage(text);
      } else if (!layout_.gbk && cp936) {
        text = codec_.ToUtf8(text);
      }
    }
    Put(text);
  }

  void FirstLastingCell(std::string_view cp936) {
    if (cp936.empty()) return Put(cp936);
    const std::string text = layout_.gbk ? std::string(cp936) : CodePageToUtf8(cp936);
    std::string form;
    if (layout_.format == OutputFormat::kNdjson) {
      PutJsonString(form, text);
    } else if (layout_.format == OutputFormat::kXlsx) {
      form = text;
    } else {
      PutDelimitedField(form, text, separator_);
    }
    forms_.Add(cp936.data(), form);
    PutWritten(form);
  }

  // Writing goes to `bytes` from their end on, and Close sets their size.
  void Open(ByteBuffer& bytes, std::size_t ahead) {
    target_ = &bytes;
    ahead_ = ahead;
    at_ = bytes.Room(ahead);
    end_ = bytes.Start() + bytes.capacity();
  }
  void Close() {
    if (target_ != nullptr) target_->Commit(static_cast<std::size_t>(at_ - target_->Start()));
    target_ = nullptr;
  }
  void Room(std::size_t bytes) {
    if (static_cast<std::size_t>(end_ - at_) >= bytes) return;
    ByteBuffer& target = *target_;
    Close();
    at_ = target.Room(bytes + ahead_);
    end_ = target.Start() + target.capacity();
    target_ = &target;
  }
  void Append(std::string_view bytes) {
    Room(bytes.size());
    at_ = CopyShort(at_, bytes);
  }

  void PutRowEnd() {
    switch (layout_.format) {
      case OutputFormat::kCsv:
      case OutputFormat::kTsv:
        Append("\n");
        break;
      case OutputFormat::kNdjson:
        Append("}\n");
        break;
      case OutputFormat::kXlsx:
        break;
    }
  }

  // A cell in its written form is made in the scratch text first.
  void Put(std::string_view text) {
    if (layout_.format == OutputFormat::kXlsx) {
      batch_.cells.emplace_back(text);
      ++index_;
      return;
    }
    scratch_.clear();
    if (delimited_) {
      PutDelimitedField(scratch_, text, separator_);
    } else {
      PutJsonString(scratch_, text);
    }
    PutWritten(scratch_);
  }

  // A field already in its written form.
  void PutWritten(std::string_view field) {
    switch (layout_.format) {
      case OutputFormat::kCsv:
      case OutputFormat::kTsv:
        PutField(field);
        return;
      case OutputFormat::kNdjson:
        Append(index_ == 0 ? "{" : ",");
        Append(keys_[index_]);
        Append(field);
        break;
      case OutputFormat::kXlsx:
        batch_.cells.emplace_back(field);
        break;
    }
    ++index_;
  }

  // Room made ahead of the writing at a time.
  static constexpr std::size_t kRoomAhead = std::size_t{64} << 10;

  const Layout& layout_;
  Batch& batch_;
  bool delimited_;
  char separator_;
  std::vector<std::string> keys_;
  std::size_t index_ = 0;
  std::size_t tailStart_ = 0;
  LastingForms& forms_;
  CellCodec& codec_;
  std::string scratch_;
  ByteBuffer* target_ = nullptr;  // the batch's output, or a tail being made
  char* at_ = nullptr;
  char* end_ = nullptr;
  std::size_t ahead_ = 0;
};

// The input records of a batch and how their bytes are written.
struct Records {
  std::vector<std::string_view> items;  // whole records (text), or nothing for a table
  bool cp936 = true;                    // the cells' encoding
  // A plain list in code page 936 may be taken as its lines, records unsplit.
  bool whole = false;
  std::string_view lines;
};

using Fault = Batch::Fault;

// Cuts the text before the record that holds its first NUL byte.
std::string_view BeforeNul(std::string_view text, char separator, Batch& batch) {
  const void* nul = std::memchr(text.data(), '\0', text.size());
  if (nul == nullptr) return text;
  std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nul) - text.data());
  // The record's start: after the last record end before the NUL.
  const std::size_t start = at == 0 ? 0 : RecordsEnd(text.substr(0, at), separator, false);
  const std::string_view before = text.substr(0, start == std::string_view::npos ? 0 : start);
  std::size_t count = 0;
  ForEachRecord(before, separator, [&](std::string_view) { ++count; });
  batch.badRecord = count;
  batch.fault = Fault::kNul;
  return before;
}

// The text after its first `count` lines.
std::string_view AfterLines(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (; count > 0 && at < text.size(); --count) {
    while (at < text.size() && text[at] != '\r' && text[at] != '\n') ++at;
    if (at < text.size() && text[at++] == '\r' && at < text.size() && text[at] == '\n') ++at;
  }
  return text.substr(at);
}

// The records of a text batch; the first one of bytes that are neither
// encoding, and those after it, are left out. With `wholeLines`, a plain list
// in code page 936 throughout is left as its lines.
Records ReadRecords(const Layout& layout, Batch& batch, bool wholeLines) {
  Records records;
  const std::string_view text = BeforeNul(batch.text, layout.separator, batch);
  const bool ascii = IsAscii(text);
  const bool utf8 = !ascii && IsStrictUtf8(text);
  const bool codePage = ascii || (!utf8 && IsCp936(text));
  if (wholeLines && layout.separator == 0 && batch.fault == Fault::kNone && codePage) {
    records.whole = true;
    records.lines = AfterLines(text, batch.skip);
    return records;
  }
  std::size_t skip = batch.skip;
  ForEachRecord(text, layout.separator, [&](std::string_view record) {
    if (skip > 0) {
      --skip;
      return;
    }
    records.items.push_back(record);
  });
  if (batch.badRecord != std::string::npos)
    batch.badRecord -= std::min(batch.badRecord, batch.skip);
  if (codePage) return records;
  if (utf8) {
    records.cp936 = false;
    return records;
  }
  // Mixed bytes: the first record that needs an encoding chooses it.
  std::size_t index = 0;
  while (index < records.items.size() && IsAscii(records.items[index])) ++index;
  // The other bytes were in the header left out.
  if (index == records.items.size()) return records;
  records.cp936 = !IsStrictUtf8(records.items[index]);
  for (; index < records.items.size(); ++index) {
    const std::string_view item = records.items[index];
    if (records.cp936 ? !IsCp936(item) : !IsStrictUtf8(item)) break;
  }
  batch.badRecord = index;
  batch.fault = Fault::kEncoding;
  records.items.resize(index);
  return records;
}

// Walks the input rows of a batch: their cells, and the number's cell in code
// page 936. With `wholeLines`, a plain list in code page 936 may be left as its
// lines (WholeLines): NumberLines gives them as they are, and each row's one
// cell is then the entry the list made of its line.
class InputRows {
 public:
  InputRows(const Layout& layout, Batch& batch, bool wholeLines = false)
      : layout_(layout),
        batch_(batch),
        records_(batch.table ? Records{} : ReadRecords(layout, batch, wholeLines)) {
    if (batch.table) {
      const std::size_t skip = std::min(batch.skip, batch.rows.size());
      batch.rows.erase(batch.rows.begin(), batch.rows.begin() + static_cast<std::ptrdiff_t>(skip));
    }
  }

  std::size_t Count() const {
    if (records_.whole) return CountTextLines(records_.lines);
    return batch_.table ? batch_.rows.size() : records_.items.size();
  }
  bool Cp936() const { return records_.cp936; }
  bool WholeLines() const { return records_.whole; }

  // A plain list's cell of row `index`, empty for other input: for hints
  // only, as it does not split a record.
  std::string_view PlainCell(std::size_t index) const {
    return !batch_.table && layout_.separator == 0 ? records_.items[index] : std::string_view();
  }

  // The cells of row `index`, valid until the next call.
  const std::vector<std::string_view>& Cells(std::size_t index) {
    cells_.clear();
    if (batch_.table) {
      for (const std::string& cell : batch_.rows[index]) cells_.push_back(cell);
    } else if (layout_.separator == 0) {
      cells_.push_back(records_.items[index]);
    } else {
      SplitRecord(records_.items[index], layout_.separator, cells_, scratch_);
    }
    return cells_;
  }

  // Every row's number cell in code page 936, each followed by LF, line ends
  // within a cell made blanks: the text the entry list reads one row a line.
  std::string NumberLines() {
    if (records_.whole) return std::string(records_.lines);
    // A plain list's lines are already that text.
    if (!batch_.table && layout_.separator == 0 && records_.cp936 && !records_.items.empty()) {
      const std::string_view last = records_.items.back();
      // The last line's end comes along, so that an empty last line still counts.
      const char* end = last.data() + last.size();
      const char* const textEnd = batch_.text.data() + batch_.text.size();
      if (end < textEnd && *end == '\r') ++end;
      if (end < textEnd && *end == '\n') ++end;
      return std::string(records_.items.front().data(), end);
    }
    std::string lines;
    for (std::size_t i = 0; i < Count(); ++i) {
      const auto& cells = Cells(i);
      std::string_view cell = layout_.column < cells.size() ? cells[layout_.column] : "";
      if (!records_.cp936 && !IsAscii(cell)) cell = CellCodec::OfThread().ToCodePage(cell);
      const std::size_t start = lines.size();
      lines.append(cell);
      for (std::size_t k = start; k < lines.size(); ++k)
        if (lines[k] == '\r' || lines[k] == '\n') lines[k] = ' ';
      lines.push_back('\n');
    }
    return lines;
  }

 private:
  const Layout& layout_;
  Batch& batch_;
  Records records_;
  std::vector<std::string_view> cells_;
  std::string scratch_;
};

// Writes the input cells of a row, the number's masked when asked; false
// when the row has cells past the layout's width.
bool PutInputCells(const Layout& layout, const std::vector<std::string_view>& cells, bool cp936,
                   std::string_view maskedNumber, RowWriter& writer) {
  for (std::size_t k = 0; k < layout.width; ++k) {
    if (k == layout.column && layout.mask) {
      writer.Cell(maskedNumber, true);
    } else {
      writer.Cell(k < cells.size() ? cells[k] : std::string_view(), cp936);
    }
  }
  return cells.size() <= layout.width;
}

void ProcessId(const Layout& layout, Batch& batch) {
  InputRows input(layout, batch, true);
  EntryList entries;
  const std::size_t count = input.Count();
  if (count > 0 && entries.AppendText(input.NumberLines()) != count)
    throw std::logic_error("Rows lost between the records and the entry list");
  RunOptions options;
  options.regionHistory = layout.history;
  entries.Run(options);
  RowWriter writer(layout, batch);
  std::string scratch;
  std::vector<std::string_view> entry(1);
  for (std::size_t row = 0; row < count; ++row) {
    if (layout.invalid && entries.Cell(row, EntryList::kValidity) == "true") continue;
    // A plain list's lines are the entries as they were read.
    if (input.WholeLines()) entry[0] = entries.Cell(row, EntryList::kEntry);
    const auto& cells = input.WholeLines() ? entry : input.Cells(row);
    std::string_view masked;
    if (layout.mask) masked = SpreadsheetCell(entries, row, EntryList::kEntry, true, scratch);
    if (!PutInputCells(layout, cells, input.Cp936(), masked, writer)) ++batch.wider;
    for (int column = EntryList::kRegion; column < EntryList::kColumnCount; ++column) {
      const std::string_view cell = layout.mask
                                        ? SpreadsheetCell(entries, row, column, true, scratch)
                                        : entries.Cell(row, column);
      // Region names and the sexes live on; the rest is ASCII.
      if (column == EntryList::kRegion || column == EntryList::kSex) {
        writer.LastingCell(cell);
      } else {
        writer.Cell(cell, true);
      }
    }
    writer.EndRow();
  }
  batch.records = count;
}

// The built-in phone table, indexed once for every batch.
const PhoneIndex& PhoneRows() {
  static const std::unique_ptr<const PhoneIndex> index = BuiltInPhoneIndex();
  return *index;
}

// A thread's list look-up, kept from batch to batch so that each answer is
// interned once, and written once for each output kind.
// The bytes of a row after its input cells, by answer id, made at the
// answer's first row: each in a cache line of its own where it fits, as the
// ids of a list come in no order.
class TailTable {
 public:
  // The tail of `id`; empty until kept.
  std::string_view Of(std::uint32_t id) const {
    if (id >= lines_.size()) return {};
    const Line& line = lines_[id];
    if (line.size != kLong) return {line.bytes, line.size};
    std::uint32_t index;
    std::memcpy(&index, line.bytes, sizeof index);
    return longer_[index];
  }
  void Keep(std::uint32_t id, std::string_view tail) {
    if (lines_.size() <= id) lines_.resize(id + 1);
    Line& line = lines_[id];
    if (tail.size() < kLong) {
      line.size = static_cast<std::uint8_t>(tail.size());
      std::memcpy(line.bytes, tail.data(), tail.size());
      return;
    }
    const auto index = static_cast<std::uint32_t>(longer_.size());
    longer_.emplace_back(tail);
    line.size = kLong;
    std::memcpy(line.bytes, &index, sizeof index);
  }
  void Clear() {
    lines_.clear();
    longer_.clear();
  }

 private:
  struct alignas(64) Line {
    std::uint8_t size = 0;  // kLong: the bytes hold its index in longer_
    char bytes[63];
  };
  static constexpr std::uint8_t kLong = sizeof(Line::bytes) + 1;

  std::vector<Line> lines_;
  std::vector<std::string> longer_;
};

// A thread's list look-up, kept from batch to batch so that each answer is
// interned once, and written once for each output kind.
struct PhoneAnswers {
  ListLookup lookup{PhoneRows()};
  // By output kind: the tails, and the answers' names they were made with.
  TailTable tails[kOutputKinds];
  std::vector<std::string> tailNames[kOutputKinds];
  ByteBuffer newTail;
  // A workbook's place and carrier cells in UTF-8, by answer id.
  std::vector<std::array<std::string, 2>> cells;

  static PhoneAnswers& OfThread() {
    thread_local PhoneAnswers answers;
    return answers;
  }
};

void ProcessPhone(const Layout& layout, Batch& batch) {
  InputRows input(layout, batch);
  PhoneAnswers& answers = PhoneAnswers::OfThread();
  ListLookup& lookup = answers.lookup;
  RowWriter writer(layout, batch);
  CellCodec& codec = CellCodec::OfThread();
  const int kind = OutputKind(layout);
  TailTable& tails = answers.tails[kind];
  const auto answerNames = layout.names.end() - static_cast<std::ptrdiff_t>(
                                                    std::min<std::size_t>(3, layout.names.size()));
  if (!std::equal(answerNames, layout.names.end(), answers.tailNames[kind].begin(),
                  answers.tailNames[kind].end())) {
    tails.Clear();
    answers.tailNames[kind].assign(answerNames, layout.names.end());
  }
  // Far enough ahead that a row's answer is in the cache when its turn comes.
  constexpr std::size_t kPrefetchRows = 8;
  const std::size_t count = input.Count();
  for (std::size_t row = 0; row < count; ++row) {
    if (row + kPrefetchRows < count) lookup.Prefetch(input.PlainCell(row + kPrefetchRows));
    const auto& cells = input.Cells(row);
    std::string_view cell = layout.column < cells.size() ? cells[layout.column] : "";
    if (!input.Cp936() && !IsAscii(cell)) cell = codec.ToCodePage(cell);
    const std::uint32_t id = lookup.LookCell(cell);
    const ListAnswer& answer = lookup.Answer(id);
    if (!PutInputCells(layout, cells, input.Cp936(), {}, writer)) ++batch.wider;
    if (writer.KeepsTails()) {
      std::string_view tail = tails.Of(id);
      if (tail.empty()) {
        answers.newTail.clear();
        writer.BeginTail(answers.newTail);
        writer.Cell(answer.place, true);
        writer.Cell(answer.carrier, true);
        writer.LastingCell(answer.NoteText());
        writer.EndTail();
        tails.Keep(id, answers.newTail);
        tail = answers.newTail;
      }
      writer.PutTail(tail);
      continue;
    }
    if (answers.cells.size() <= id) answers.cells.resize(id + 1);
    std::array<std::string, 2>& utf8 = answers.cells[id];
    if (utf8[0].empty() && utf8[1].empty()) {
      utf8[0] = CodePageToUtf8(answer.place);
      utf8[1] = CodePageToUtf8(answer.carrier);
    }
    writer.Cell(utf8[0], false);
    writer.Cell(utf8[1], false);
    writer.LastingCell(answer.NoteText());
    writer.EndRow();
  }
  batch.records = count;
}

}  // namespace

char* ByteBuffer::Room(std::size_t more) {
  if (capacity_ - size_ < more) {
    const std::size_t capacity = std::max(2 * capacity_, size_ + more);
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }
  return bytes_.get() + size_;
}

std::vector<std::string> AnswerNames(Command command) {
  if (command == Command::kPhone) {
    return {CodePageToUtf8(phonetool_text::kColumnPlace),
            CodePageToUtf8(phonetool_text::kColumnCarrier),
            CodePageToUtf8(phonetool_text::kColumnNote)};
  }
  return {"归属地", "生日", "性别", "18位身份证号码", "效验"};
}

std::string_view ListColumnName(Command command) {
  return command == Command::kPhone ? "号码" : "原身份证号码";
}

void ProcessBatch(const Layout& layout, Batch& batch) {
  batch.out.clear();
  batch.cells.clear();
  batch.records = batch.written = batch.wider = 0;
  batch.badRecord = std::string::npos;
  batch.fault = Fault::kNone;
  if (layout.command == Command::kPhone) {
    ProcessPhone(layout, batch);
  } else {
    ProcessId(layout, batch);
  }
}

std::string HeaderLine(const Layout& layout) {
  if (layout.format == OutputFormat::kNdjson || layout.format == OutputFormat::kXlsx) return {};
  const char separator = layout.format == OutputFormat::kTsv ? '\t' : ',';
  std::string line;
  for (std::size_t i = 0; i < layout.names.size(); ++i) {
    if (i > 0) line.push_back(separator);
    PutDelimitedField(line, layout.gbk ? Utf8ToCodePage(layout.names[i]) : layout.names[i],
                      separator);
  }
  line.push_back('\n');
  return line;
}

bool IsCp936(std::string_view bytes) {
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i < size;) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      // Runs of ASCII are passed eight bytes at a time.
      i += AsciiPrefix(bytes.substr(i));
      if (i == size) break;
      byte = static_cast<unsigned char>(bytes[i]);
    }
    if (byte == 0x80) {  // the euro sign
      ++i;
      continue;
    }
    if (byte == 0xFF || i + 1 >= size) return false;
    const auto trail = static_cast<unsigned char>(bytes[i + 1]);
    if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
    i += 2;
  }
  return true;
}

}  // namespace brisalo::cli
