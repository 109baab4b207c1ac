// The writer of output rows and the caches of written forms it keeps per thread.
#pragma once

#include "cli/rowpath.h"
#include "formats/delimited.h"
#include "formats/json.h"
#include "idtool/entrylist.h"
#include "idtool/spreadsheet.h"
#include "phonetool/listlookup.h"
#include "phonetool/phoneindex.h"
#include "phonetool/phonetable.h"
#include "phonetool/texts.h"
#include "text/cellcodec.h"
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

// Inline: a row is a dozen short pieces, and the writer is called for each.
namespace brisalo::cli::rows {

// The output kinds (format and encoding) a thread keeps written forms for.
constexpr int kOutputKinds = 8;
inline int OutputKind(const Layout& layout) {
  return static_cast<int>(layout.format) * 2 + (layout.gbk ? 1 : 0);
}

// Whether a field goes into delimited text as it stands: ASCII above ',', so
// it needs neither conversion nor quotes (every byte to quote lies at ',' or
// below). Most cells are digits; eight bytes are judged at a time.
inline bool IsPlainField(std::string_view text) {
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
  if (size <= 24) {
    // An identity number's size: two or three words, without a loop.
    std::uint64_t head, middle, tail;
    std::memcpy(&head, data, 8);
    std::memcpy(&middle, data + (size > 16 ? 8 : 0), 8);
    std::memcpy(&tail, data + size - 8, 8);
    return (bad(head) | bad(middle) | bad(tail)) == 0;
  }
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::memcpy(&word, data + i, 8);
    found |= bad(word);
  }
  std::memcpy(&word, data + size - 8, 8);
  return (found | bad(word)) == 0;
}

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
      for (std::size_t k = 0; k < layout.names.size(); ++k)
        keys_.push_back(KeyOf(k, layout.names[k]));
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
    } else if (delimited_ && IsUnquotedAscii(text)) {
      // Blanks and the like: written as they are too.
      PutField(text);
    } else if (delimited_ && cp936 == lastCp936_ && text == lastText_ && !text.empty()) {
      // Cells that need writing out often repeat (a placeholder, a name): the last one is kept.
      PutField(lastForm_);
    } else if (delimited_ && !text.empty()) {
      scratch_.clear();
      PutDelimitedField(scratch_, Converted(text, cp936), separator_);
      lastText_.assign(text);
      lastCp936_ = cp936;
      lastForm_.swap(scratch_);
      PutField(lastForm_);
    } else {
      PutConverted(text, cp936);
    }
  }

  // The written form of a text of the core's that lives as long as the
  // program (a region name), as LastingCell writes it.
  std::string LastingForm(std::string_view cp936) const {
    const std::string text = layout_.gbk ? std::string(cp936) : CodePageToUtf8(cp936);
    std::string form;
    if (layout_.format == OutputFormat::kNdjson) {
      PutJsonString(form, text);
    } else if (layout_.format == OutputFormat::kXlsx) {
      form = text;
    } else {
      PutDelimitedField(form, text, separator_);
    }
    return form;
  }

  char Separator() const { return separator_; }

  // Delimited text only: room for `bytes` of the rest of a row (its cells in
  // their written form, each after its separator, and its end) put straight
  // in; EndDirectRow then ends the row at `end`. The row has a cell before them.
  char* DirectRoom(std::size_t bytes) {
    Room(bytes);
    return at_;
  }
  void EndDirectRow(char* end) {
    at_ = end;
    index_ = 0;
    opened_ = false;
    ++batch_.written;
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

  // Moves on to the row's cell `index`: text formats write the empty cells
  // between, NDJSON leaves their keys out.
  void SkipTo(std::size_t index) {
    if (layout_.format == OutputFormat::kNdjson) {
      index_ = std::max(index_, index);
      return;
    }
    while (index_ < index) Cell({}, true);
  }

  // An input cell past the width, in input column `column` (from 0), after
  // the answers; NDJSON keys it "第 N 列" and leaves an empty one out.
  void ExtraCell(std::size_t column, std::string_view text, bool cp936) {
    if (layout_.format == OutputFormat::kNdjson) {
      if (text.empty()) return;
      extraKey_ = KeyOf(column, {});
    }
    Cell(text, cp936);
  }

  void EndRow() {
    PutRowEnd();
    if (layout_.format == OutputFormat::kXlsx) batch_.rowSizes.push_back(index_);
    index_ = 0;
    opened_ = false;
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
    opened_ = false;
    ++batch_.written;
  }

 private:
  // An NDJSON key with its colon: the column's name, or for a column without
  // one "第 N 列" as Kadrimo's tip names it.
  static std::string KeyOf(std::size_t column, std::string_view name) {
    std::string key;
    PutJsonString(key,
                  name.empty() ? "第 " + std::to_string(column + 1) + " 列" : std::string(name));
    key.push_back(':');
    return key;
  }

  // A field of delimited text in its written form.
  void PutField(std::string_view field) {
    Room(field.size() + 1);
    if (index_++ > 0) *at_++ = separator_;
    at_ = CopyShort(at_, field);
  }

  // Whether ASCII text goes into delimited text as it stands, as
  // PutDelimitedField writes it: nothing in it to quote.
  bool IsUnquotedAscii(std::string_view text) const {
    for (const char c : text) {
      if (static_cast<unsigned char>(c) >= 0x80 || c == separator_ || c == '"' || c == '\n' ||
          c == '\r')
        return false;
    }
    return true;
  }

  // A text in the output's encoding.
  std::string_view Converted(std::string_view text, bool cp936) {
    if (!IsAscii(text)) {
      if (layout_.gbk && !cp936) return codec_.ToGbkText(text);
      if (!layout_.gbk && cp936) return codec_.ToUtf8(text);
    }
    return text;
  }
  void PutConverted(std::string_view text, bool cp936) { Put(Converted(text, cp936)); }

  void FirstLastingCell(std::string_view cp936) {
    if (cp936.empty()) return Put(cp936);
    const std::string form = LastingForm(cp936);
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
        Append(opened_ ? "," : "{");
        opened_ = true;
        Append(index_ < keys_.size() ? std::string_view(keys_[index_]) : extraKey_);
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
  std::string extraKey_;  // the key of the cell past the width being written
  std::size_t index_ = 0;
  bool opened_ = false;  // NDJSON: the row's "{" is written
  std::size_t tailStart_ = 0;
  LastingForms& forms_;
  CellCodec& codec_;
  std::string scratch_;
  // The last cell Cell wrote out in a form of its own, and that form.
  std::string lastText_, lastForm_;
  bool lastCp936_ = false;
  ByteBuffer* target_ = nullptr;  // the batch's output, or a tail being made
  char* at_ = nullptr;
  char* end_ = nullptr;
  std::size_t ahead_ = 0;
};

}  // namespace brisalo::cli::rows
