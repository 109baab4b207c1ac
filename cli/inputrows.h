// The input records of a batch, cut into rows and their cells.
#pragma once

#include "cli/rowwriter.h"
#include "lists/tablecolumns.h"

#include <optional>

namespace brisalo::cli::rows {

// The input records of a batch and how their bytes are written.
struct Records {
  std::vector<std::string_view> items;  // a plain list's records (text)
  // Delimited text's records, those from `first` to `count` the batch's: the
  // thread's own reader, whose room the next batch uses again.
  DelimitedRecords* delimited = nullptr;
  std::size_t first = 0, count = 0;
  bool cp936 = true;  // the cells' encoding
  // A plain list in code page 936 may be taken as its lines, records unsplit.
  bool whole = false;
  std::string_view lines;
};

using Fault = Batch::Fault;

// Cuts the text before the record that holds its first NUL byte.
inline std::string_view BeforeNul(std::string_view text, char separator, Batch& batch) {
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
inline std::string_view AfterLines(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (; count > 0 && at < text.size(); --count) {
    while (at < text.size() && text[at] != '\r' && text[at] != '\n') ++at;
    if (at < text.size() && text[at++] == '\r' && at < text.size() && text[at] == '\n') ++at;
  }
  return text.substr(at);
}

// Mixed bytes, the records from `first` to `count` (`at` gives one): the
// first that needs an encoding chooses it into `cp936`. Gives the first record
// of neither ASCII nor that encoding, or nothing when all past `first` are ASCII.
template <class RecordAt>
std::optional<std::size_t> MixedEncodingEnd(const Layout& layout, std::size_t first,
                                            std::size_t count, RecordAt at, bool& cp936) {
  std::size_t index = first;
  while (index < count && IsAscii(at(index))) ++index;
  // The other bytes were in the header left out.
  if (index == count) return std::nullopt;
  cp936 = layout.notUtf8 || !IsStrictUtf8(at(index));
  for (; index < count; ++index) {
    const std::string_view item = at(index);
    if (cp936 ? !IsCp936(item) : !IsStrictUtf8(item)) break;
  }
  return index;
}

// The records of a batch of delimited text, read once with their cells; the
// first one of bytes that are neither encoding, and those after it, are left out.
inline Records ReadDelimited(const Layout& layout, Batch& batch) {
  Records records;
  thread_local DelimitedRecords reader;
  records.delimited = &reader;
  DelimitedRecords& rows = reader;
  rows.Read(batch.text, layout.separator);
  std::string_view text = batch.text;
  if (rows.NulRecord() != std::string_view::npos) {
    batch.badRecord = rows.NulRecord();
    batch.fault = Fault::kNul;
    text = text.substr(0, rows.BytesRead());
  }
  const bool ascii = rows.Ascii() || IsAscii(text);
  bool utf8 = !ascii && !layout.notUtf8 && (layout.utf8 || IsStrictUtf8(text));
  const bool codePage = ascii || (!utf8 && IsCp936(text));
  if (!utf8 && !codePage && IsGb18030(text)) {
    // GB 18030 reaches characters code page 936 lacks: its records are read as UTF-8.
    // Its bytes of 0x30-0x39 inside a character split no record.
    batch.text = Gb18030ToUtf8(text);
    rows.Read(batch.text, layout.separator);
    utf8 = true;
  }
  records.count = rows.Count();
  records.first = std::min(batch.skip, records.count);
  if (batch.badRecord != std::string::npos)
    batch.badRecord -= std::min(batch.badRecord, batch.skip);
  if (codePage) return records;
  if (utf8) {
    records.cp936 = false;
    return records;
  }
  const std::optional<std::size_t> end = MixedEncodingEnd(
      layout, records.first, records.count, [&](std::size_t i) { return rows.Record(i); },
      records.cp936);
  if (!end) return records;
  batch.badRecord = *end - records.first;
  batch.fault = Fault::kEncoding;
  records.count = *end;
  return records;
}

// The records of a text batch; the first one of bytes that are neither
// encoding, and those after it, are left out. With `wholeLines`, a plain list
// in code page 936 throughout is left as its lines.
inline Records ReadRecords(const Layout& layout, Batch& batch, bool wholeLines) {
  if (layout.separator != 0) return ReadDelimited(layout, batch);
  Records records;
  std::string_view text = BeforeNul(batch.text, layout.separator, batch);
  const bool ascii = IsAscii(text);
  bool utf8 = !ascii && !layout.notUtf8 && IsStrictUtf8(text);
  const bool codePage = ascii || (!utf8 && IsCp936(text));
  if (!utf8 && !codePage && IsGb18030(text)) {
    // GB 18030 reaches characters code page 936 lacks: its records are read as UTF-8.
    // Its bytes of 0x30-0x39 inside a character split no record.
    batch.text = Gb18030ToUtf8(text);
    text = batch.text;
    utf8 = true;
  }
  if (wholeLines && batch.fault == Fault::kNone && codePage) {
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
  const std::optional<std::size_t> end = MixedEncodingEnd(
      layout, 0, records.items.size(), [&](std::size_t i) { return records.items[i]; },
      records.cp936);
  if (!end) return records;
  batch.badRecord = *end;
  batch.fault = Fault::kEncoding;
  records.items.resize(*end);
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
        records_(batch.table ? TableRecords() : ReadRecords(layout, batch, wholeLines)) {
    // Delimited text written with the separator it was read with, no cell
    // changed on the way: a record's bytes may be its written cells.
    const char written = layout.format == OutputFormat::kTsv ? '\t' : ',';
    recordsAsWritten_ =
        records_.delimited != nullptr && !layout.mask &&
        (layout.format == OutputFormat::kCsv || layout.format == OutputFormat::kTsv) &&
        layout.separator == written &&
        (layout.gbk == records_.cp936 || records_.delimited->Ascii());
    if (batch.table) {
      const std::size_t skip = std::min(batch.skip, batch.rows.size());
      batch.rows.erase(batch.rows.begin(), batch.rows.begin() + static_cast<std::ptrdiff_t>(skip));
    }
  }

  ~InputRows() {
    if (records_.delimited != nullptr) records_.delimited->Trim();
  }
  InputRows(const InputRows&) = delete;
  InputRows& operator=(const InputRows&) = delete;

  std::size_t Count() const {
    if (records_.whole) return CountTextLines(records_.lines);
    if (batch_.table) return batch_.rows.size();
    return layout_.separator != 0 ? records_.count - records_.first : records_.items.size();
  }
  bool Cp936() const { return records_.cp936; }
  bool WholeLines() const { return records_.whole; }
  // With WholeLines, the lines themselves: NumberLines without a copy.
  std::string_view Lines() const { return records_.lines; }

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
      records_.delimited->CellsOf(records_.first + index, cells_);
    }
    return cells_;
  }

  // Row `index`'s input cells in their written form, where its record's bytes
  // are just that: the width's cells, none to quote or convert otherwise.
  bool WrittenCells(std::size_t index, std::string_view& bytes) const {
    if (!recordsAsWritten_) return false;
    const std::size_t record = records_.first + index;
    if (records_.delimited->CellCount(record) != layout_.width ||
        !records_.delimited->AsWritten(record))
      return false;
    bytes = records_.delimited->Record(record);
    return true;
  }

  // The number's cell of row `index`, as read.
  std::string_view NumberCell(std::size_t index) {
    if (!batch_.table && layout_.separator != 0) {
      const std::size_t record = records_.first + index;
      return layout_.column < records_.delimited->CellCount(record)
                 ? records_.delimited->Cell(record, layout_.column)
                 : std::string_view();
    }
    const auto& cells = Cells(index);
    return layout_.column < cells.size() ? cells[layout_.column] : std::string_view();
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
    // A table's cell gives its entry without the blanks around it; a plain
    // list's lines are the entries as they are.
    const bool table = batch_.table || layout_.separator != 0;
    const std::size_t count = Count();
    // Room for an identity number a row, made once.
    lines.reserve(count * 20);
    for (std::size_t i = 0; i < count; ++i) {
      std::string_view cell = NumberCell(i);
      if (table) {
        // The cleaning reads a cell as a table gives it, in UTF-8, and gives code page 936.
        if (records_.cp936 && !IsAscii(cell)) cell = CellCodec::OfThread().ToUtf8(cell);
        if (IsPlainField(cell)) {
          // Most cells: digits and letters, nothing to clean, no line end.
          lines.append(cell);
          lines.push_back('\n');
          continue;
        }
        if (CellNeedsCleaning(cell)) {
          // A cell to clean often repeats (a placeholder): the last one's entry is kept.
          if (cell != cleanedCell_) {
            cleanedCell_.assign(cell);
            entry_ = TableCellEntry(cell);
          }
          cell = entry_;
        }
      } else if (!records_.cp936 && !IsAscii(cell)) {
        cell = CellCodec::OfThread().ToCodePage(cell);
      }
      const std::size_t start = lines.size();
      lines.append(cell);
      for (std::size_t k = start; k < lines.size(); ++k)
        if (lines[k] == '\r' || lines[k] == '\n') lines[k] = ' ';
      lines.push_back('\n');
    }
    return lines;
  }

 private:
  // A table's cells come from its reader, in UTF-8.
  static Records TableRecords() {
    Records records;
    records.cp936 = false;
    return records;
  }

  const Layout& layout_;
  Batch& batch_;
  Records records_;
  bool recordsAsWritten_ = false;
  std::vector<std::string_view> cells_;
  std::string entry_, cleanedCell_;  // the last cell cleaned and its entry
};

// A cell as `id --mask` writes it: the number's masked, any other that holds
// an identity number masked the same way.
inline std::string_view MaskedInput(const Layout& layout, std::string_view cell,
                                    std::string& scratch) {
  return layout.mask && layout.command == Command::kId ? MaskIdCell(cell, scratch) : cell;
}

// Writes the input cells of a row within the layout's width, the number's
// masked when asked; a row is not padded past its last filled cell where the
// format does without (NDJSON), and the answers then follow in their columns.
inline void PutInputCells(const Layout& layout, const std::vector<std::string_view>& cells,
                          bool cp936, std::string_view maskedNumber, RowWriter& writer,
                          std::string& scratch) {
  std::size_t end = std::min(cells.size(), layout.width);
  while (end > layout.column + 1 && cells[end - 1].empty()) --end;
  end = std::max(end, layout.column + 1);
  for (std::size_t k = 0; k < end; ++k) {
    if (k == layout.column && layout.mask) {
      writer.Cell(maskedNumber, true);
    } else {
      writer.Cell(MaskedInput(layout, k < cells.size() ? cells[k] : std::string_view(), scratch),
                  cp936);
    }
  }
  writer.SkipTo(layout.width);
}

// Whether a row has filled cells past the layout's width.
inline bool HasExtraCells(const Layout& layout, const std::vector<std::string_view>& cells) {
  for (std::size_t k = layout.width; k < cells.size(); ++k)
    if (!cells[k].empty()) return true;
  return false;
}

// Writes the cells of a row past the layout's width after its answers, to
// its last filled cell: no cell is left out.
inline void PutExtraCells(const Layout& layout, const std::vector<std::string_view>& cells,
                          bool cp936, RowWriter& writer, std::string& scratch) {
  std::size_t end = cells.size();
  while (end > layout.width && cells[end - 1].empty()) --end;
  for (std::size_t k = layout.width; k < end; ++k)
    writer.ExtraCell(k, MaskedInput(layout, cells[k], scratch), cp936);
}

// The answers of each job for a batch's rows, written after their input cells.
void ProcessId(const Layout& layout, Batch& batch);
void ProcessPhone(const Layout& layout, Batch& batch);

}  // namespace brisalo::cli::rows
