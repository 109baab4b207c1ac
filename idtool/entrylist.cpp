#include "idtool/entrylist.h"

#include "idtool/regiontable.h"
#include "rules/idcore.h"

#include <cstring>
#include <limits>

namespace brisalo {
namespace {

// Row state bits.
constexpr std::uint8_t kRun = 1;
constexpr std::uint8_t kNotApplicable = 2;
constexpr std::uint8_t kValid = 4;

constexpr std::string_view kNotAvailable = "N/A";
constexpr std::string_view kMale = "\xc4\xd0";    // 男
constexpr std::string_view kFemale = "\xc5\xae";  // 女
constexpr std::string_view kTrue = "true";
constexpr std::string_view kFalse = "false";

constexpr std::uint8_t Bit(int column) { return static_cast<std::uint8_t>(1u << column); }

std::uint8_t FilledCells(const RunOptions& options) {
  std::uint8_t cells = 0;
  if (options.region) cells |= Bit(EntryList::kRegion);
  if (options.birthDate) cells |= Bit(EntryList::kBirthDate);
  if (options.sex) cells |= Bit(EntryList::kSex);
  if (options.number18) cells |= Bit(EntryList::kNumber18);
  if (options.validity) cells |= Bit(EntryList::kValidity);
  return cells;
}

void CheckEntrySize(std::size_t size) {
  if (size > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("Entry too long");
}

}  // namespace

ListIndexError::ListIndexError(std::size_t index)
    : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}

bool EntryList::HasResults(std::size_t row) const { return rows_[row].state & kRun; }

std::string_view EntryList::Cell(std::size_t index, int column) const {
  const Row& row = rows_[index];
  if (column == kEntry) return {row.entry, row.entrySize};
  if (!(row.state & kRun)) return {};
  if (row.state & kNotApplicable) return kNotAvailable;
  if (!(row.cells & Bit(column))) return {};
  switch (column) {
    case kRegion:
      return *row.region;
    case kBirthDate:
      return {row.number + 6, 8};
    case kSex:
      return (row.number[16] - '0') % 2 ? kMale : kFemale;
    case kNumber18:
      return {row.number, 18};
    case kValidity:
      return row.state & kValid ? kTrue : kFalse;
  }
  return {};
}

EntryList::Row EntryList::MakeRow(const char* entry, std::size_t size) {
  Row row{};
  row.entry = entry;
  row.entrySize = static_cast<std::uint32_t>(size);
  return row;
}

const char* EntryList::Keep(std::string_view text) { return blocks_.emplace_back(text).data(); }

void EntryList::Add(std::string_view entry) {
  CheckEntrySize(entry.size());
  rows_.push_back(MakeRow(Keep(entry), entry.size()));
}

void EntryList::Append(const std::vector<std::string>& entries) {
  if (entries.empty()) return;
  std::size_t total = 0;
  for (const auto& entry : entries) {
    CheckEntrySize(entry.size());
    total += entry.size();
  }
  // Exact reservation: a million imported rows must not leave half as many spare.
  rows_.reserve(rows_.size() + entries.size());
  std::string& block = blocks_.emplace_back(total, '\0');
  char* out = block.data();
  for (const auto& entry : entries) {
    std::memcpy(out, entry.data(), entry.size());
    rows_.push_back(MakeRow(out, entry.size()));
    out += entry.size();
  }
}

void EntryList::SetEntry(std::size_t index, std::string_view entry) {
  CheckEntrySize(entry.size());
  Row& row = rows_.at(index);
  row.entry = Keep(entry);
  row.entrySize = static_cast<std::uint32_t>(entry.size());
}

void EntryList::Clear() {
  rows_ = {};
  blocks_ = {};
}

void EntryList::Run(const RunOptions& options) {
  const std::uint8_t cells = FilledCells(options);
  for (Row& row : rows_) {
    const std::string_view entry(row.entry, row.entrySize);
    if (!IsDigitShapeView(entry, 15) && !IsDigitShapeView(entry, 18)) {
      row.state = kRun | kNotApplicable;
      continue;
    }
    char number[18];
    if (entry.size() == 15) {
      Upgrade15To18Into(entry, number);  // throws before this row is touched
    } else {
      std::memcpy(number, entry.data(), sizeof number);
    }
    const std::string_view view(number, sizeof number);
    row.region = options.region ? &RegionOf(view) : nullptr;
    const bool valid = options.validity && CheckIdNumberCode(view) == '1';
    std::memcpy(row.number, number, sizeof number);
    row.state = valid ? kRun | kValid : kRun;
    row.cells = cells;
  }
}

std::string EntryList::ExportText() const {
  std::size_t total = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (!HasResults(i)) throw ListIndexError(0);
    for (int column = kEntry; column < kColumnCount; ++column) total += Cell(i, column).size();
  }
  total += rows_.size() * (kColumnCount - 1 + 2);
  std::string text(total, '\0');
  char* out = text.data();
  auto put = [&out](std::string_view part) {
    // An unchecked cell is an empty view whose data may be null, which memcpy must not get.
    if (part.empty()) return;
    std::memcpy(out, part.data(), part.size());
    out += part.size();
  };
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    put(Cell(i, kEntry));
    for (int column = kRegion; column < kColumnCount; ++column) {
      put(",");
      put(Cell(i, column));
    }
    put("\r\n");
  }
  return text;
}

}  // namespace brisalo
