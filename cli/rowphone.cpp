// The row path of `brisalo phone`: a batch's cells looked up and written with their answers.
#include "cli/inputrows.h"

namespace brisalo::cli::rows {
namespace {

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

}  // namespace

void ProcessPhone(const Layout& layout, Batch& batch) {
  InputRows input(layout, batch, true);
  // A plain list's lines, in room kept from batch to batch.
  thread_local std::vector<std::string_view> lines;
  lines.clear();
  // After the batch, room past a usual batch's goes: many short lines leave no more behind.
  struct TrimAtEnd {
    ~TrimAtEnd() {
      if (lines.capacity() > std::size_t{1} << 16) std::vector<std::string_view>().swap(lines);
    }
  } trimAtEnd;
  if (input.WholeLines())
    ForEachTextLine(input.Lines(), [](std::string_view line) { lines.push_back(line); });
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
  const std::size_t count = input.Count();
  if (input.WholeLines() && lines.size() != count)
    throw std::logic_error("Lines lost between the count and the list");
  // The answers' cells and the row's end, made once an answer and output kind.
  const auto tailOf = [&](std::uint32_t id) {
    std::string_view tail = tails.Of(id);
    if (!tail.empty()) return tail;
    const ListAnswer& answer = lookup.Answer(id);
    answers.newTail.clear();
    writer.BeginTail(answers.newTail);
    writer.Cell(answer.place, true);
    writer.Cell(answer.carrier, true);
    writer.LastingCell(answer.NoteText());
    writer.EndTail();
    tails.Keep(id, answers.newTail);
    return std::string_view(answers.newTail);
  };
  std::string scratch, masked;
  if (input.WholeLines() && writer.KeepsTails()) {
    // A plain list in code page 936: each line is the row's one cell, and
    // in delimited text the whole row goes at once where that is plain text.
    const bool delimited =
        layout.format == OutputFormat::kCsv || layout.format == OutputFormat::kTsv;
    for (std::size_t row = 0; row < count; ++row) {
      const std::string_view cell = lines[row];
      const std::uint32_t id = lookup.LookCell(cell);
      if (layout.mask) masked = MaskPhoneCell(cell);
      const std::string_view first = layout.mask ? std::string_view(masked) : cell;
      // A tail is made after the row's cell, as it follows it.
      const std::string_view tail = tails.Of(id);
      if (delimited && !tail.empty() && IsPlainField(first)) {
        char* out = writer.DirectRoom(first.size() + tail.size());
        writer.EndDirectRow(CopyShort(CopyShort(out, first), tail));
        continue;
      }
      writer.Cell(first, true);
      writer.PutTail(tailOf(id));
    }
    batch.records = count;
    return;
  }
  std::vector<std::string_view> line(1);
  for (std::size_t row = 0; row < count; ++row) {
    // A record whose bytes are its written cells goes out as it was read,
    // with the tail of its answer once that is made.
    std::string_view written;
    if (writer.KeepsTails() && input.WrittenCells(row, written)) {
      std::string_view cell = input.NumberCell(row);
      if (!input.Cp936() && !IsAscii(cell)) cell = codec.ToCodePage(cell);
      const std::string_view tail = tails.Of(lookup.LookCell(cell));
      if (!tail.empty()) {
        char* out = writer.DirectRoom(written.size() + tail.size());
        writer.EndDirectRow(CopyShort(CopyShort(out, written), tail));
        continue;
      }
    }
    if (input.WholeLines()) line[0] = lines[row];
    const auto& cells = input.WholeLines() ? line : input.Cells(row);
    std::string_view cell = layout.column < cells.size() ? cells[layout.column] : "";
    if (!input.Cp936() && !IsAscii(cell)) cell = codec.ToCodePage(cell);
    const std::uint32_t id = lookup.LookCell(cell);
    const ListAnswer& answer = lookup.Answer(id);
    if (layout.mask) masked = MaskPhoneCell(cell);
    PutInputCells(layout, cells, input.Cp936(), masked, writer, scratch);
    // A row with cells past the width has them after its answers, so no kept tail ends it.
    const bool extra = HasExtraCells(layout, cells);
    if (writer.KeepsTails() && !extra) {
      writer.PutTail(tailOf(id));
      continue;
    }
    if (writer.KeepsTails()) {
      writer.Cell(answer.place, true);
      writer.Cell(answer.carrier, true);
      writer.LastingCell(answer.NoteText());
      PutExtraCells(layout, cells, input.Cp936(), writer, scratch);
      writer.EndRow();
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
    PutExtraCells(layout, cells, input.Cp936(), writer, scratch);
    writer.EndRow();
  }
  batch.records = count;
}

}  // namespace brisalo::cli::rows
