#include "phonetool/phonelist.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "formats/delimited.h"
#include "lists/removedrows.h"
#include "phonetool/phonecell.h"
#include "phonetool/texts.h"
#include "text/textlist.h"

namespace brisalo {
namespace {

constexpr std::size_t kExportPiece = std::size_t{1} << 20;

void CheckSize(std::size_t size) {
  // Sizes stay within 31 bits, which leaves room in the 32-bit row size for the table flag.
  if (size >= (std::uint32_t{1} << 31)) throw std::length_error("List row too long");
}

// A table row's cells as one run of bytes: the cell count and the number's
// column, then each cell's size and bytes, sizes as 4 native bytes.
std::size_t EncodedSize(const std::vector<std::string_view>& cells) {
  std::size_t size = 8 + 4 * cells.size();
  for (const std::string_view cell : cells) size += cell.size();
  return size;
}

void EncodeCells(const std::vector<std::string_view>& cells, std::size_t numberColumn,
                 std::string& bytes) {
  const auto put = [&](std::uint32_t value) {
    char four[4];
    std::memcpy(four, &value, 4);
    bytes.append(four, 4);
  };
  put(static_cast<std::uint32_t>(cells.size()));
  put(static_cast<std::uint32_t>(numberColumn));
  for (const std::string_view cell : cells) {
    put(static_cast<std::uint32_t>(cell.size()));
    bytes += cell;
  }
}

std::uint32_t Read32(const char* at) {
  std::uint32_t value;
  // Copied rather than read in place, because sizes follow cells of any length: after a first cell
  // of one byte, the next size stands at offset 13.
  std::memcpy(&value, at, 4);
  return value;
}

std::vector<std::string_view> DecodeCells(const char* at) {
  const std::uint32_t count = Read32(at);
  std::vector<std::string_view> cells;
  cells.reserve(count);
  at += 8;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t size = Read32(at);
    // The views point into the row's block and are valid only as long as it is.
    cells.emplace_back(at + 4, size);
    at += 4 + size;
  }
  return cells;
}

}  // namespace

PhoneList::PhoneList(const PhoneIndex& index) : lookup_(index) {}

std::string_view PhoneList::Source(std::size_t index) const {
  const Row& row = rows_.at(index);
  if ((row.size & kTableRow) == 0) return {row.text, row.size};
  return DecodeCells(row.text).at(Read32(row.text + 4));
}

std::string PhoneList::Number(std::size_t row, bool masked) const {
  return ListedNumbers(Source(row), masked);
}

std::string PhoneList::Cell(std::size_t row, int column, bool masked) const {
  const ListAnswer& answer = Answer(row);
  switch (column) {
    case kNumber:
      return Number(row, masked);
    case kPlace:
      return answer.place;
    case kCarrier:
      return answer.carrier;
    case kNote:
      return std::string(answer.NoteText());
    default:
      return {};
  }
}

std::vector<std::string_view> PhoneList::TableCells(std::size_t index) const {
  const Row& row = rows_.at(index);
  if ((row.size & kTableRow) == 0) return {};
  return DecodeCells(row.text);
}

std::size_t PhoneList::NumberColumn(std::size_t index) const {
  const Row& row = rows_.at(index);
  // For a text line the 0 is a mere filler, as TableCells is empty there.
  return (row.size & kTableRow) == 0 ? 0 : Read32(row.text + 4);
}

PhoneList::Row PhoneList::MakeRow(std::string_view source, const char* text, std::uint32_t size) {
  return {text, size, lookup_.LookCell(source)};
}

std::size_t PhoneList::AppendText(std::string bytes, Progress* progress) {
  const std::string_view text = TextBeforeNul(bytes);
  // Only a text too long for 32 bits is refused here; any other passes as 0, and its lines are
  // checked one by one below.
  CheckSize(text.size() > std::numeric_limits<std::uint32_t>::max() ? text.size() : 0);
  const std::size_t lines = CountTextLines(text);
  if (lines == 0) return 0;
  // Moved in first: a short text lives inside the string object, which moves.
  const std::string& block = blocks_.emplace_back(std::move(bytes));
  const std::size_t before = rows_.size();
  try {
    rows_.reserve(before + lines);
    Ticker ticker(progress, lines, true);
    ForEachTextLine(TextBeforeNul(block), [&](std::string_view line) {
      CheckSize(line.size());
      rows_.push_back(MakeRow(line, line.data(), static_cast<std::uint32_t>(line.size())));
      ticker.Step();
    });
  } catch (...) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(before), rows_.end());
    // The rows pointing into this block are already gone. A deque keeps its other elements in
    // place, so cellBlock_ stays valid.
    blocks_.pop_back();
    throw;
  }
  return lines;
}

void PhoneList::AppendTableRow(const std::vector<std::string_view>& cells,
                               std::size_t numberColumn) {
  if (numberColumn >= cells.size()) throw std::out_of_range("number column out of range");
  const std::size_t encoded = EncodedSize(cells);
  CheckSize(encoded);
  const auto size = static_cast<std::uint32_t>(encoded);
  // Many small rows share a block, so the deque does not hold a string per row.
  if (cellBlock_ == nullptr || cellBlock_->capacity() - cellBlock_->size() < encoded) {
    cellBlock_ = &blocks_.emplace_back();
    cellBlock_->reserve(std::max(kExportPiece, encoded));
  }
  std::string& block = *cellBlock_;
  const char* text = block.data() + block.size();
  EncodeCells(cells, numberColumn, block);
  rows_.push_back(MakeRow(cells[numberColumn], text, size | kTableRow));
  sourceWidth_ = std::max(sourceWidth_, cells.size());
}

void PhoneList::Clear() {
  rows_.clear();
  blocks_.clear();
  // It pointed into the deque just emptied; null makes the next table row open a new block.
  cellBlock_ = nullptr;
  sourceColumns_.clear();
  sourceWidth_ = 0;
}

void PhoneList::ExportCsv(const PieceWriter& write, Progress* progress, bool masked) const {
  using namespace phonetool_text;
  std::string piece;
  piece.reserve(kExportPiece + 256);
  for (const std::string_view name : {kColumnNumber, kColumnPlace, kColumnCarrier}) {
    piece += name;
    piece += ',';
  }
  piece += kColumnNote;
  piece += kLineEnd;
  Ticker ticker(progress, rows_.size(), true);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const ListAnswer& answer = lookup_.Answer(rows_[i].answer);
    PutDelimitedField(piece, Number(i, masked), ',');
    piece += ',';
    PutDelimitedField(piece, answer.place, ',');
    piece += ',';
    PutDelimitedField(piece, answer.carrier, ',');
    piece += ',';
    PutDelimitedField(piece, answer.NoteText(), ',');
    piece += kLineEnd;
    if (piece.size() >= kExportPiece) {
      write(piece);
      piece.clear();
    }
    ticker.Step();
  }
  if (!piece.empty()) write(piece);
}

std::string PhoneList::ExportCsvText(bool masked) const {
  std::string text;
  ExportCsv([&](std::string_view piece) { text += piece; }, nullptr, masked);
  return text;
}

}  // namespace brisalo
