// The row path of `brisalo id`: a batch's entries checked and written with their cells.
#include "cli/inputrows.h"
#include "idtool/regiontable.h"
#include "idtool/texts.h"

namespace brisalo::cli::rows {
namespace {

// The answers of a row in delimited text, from pieces written once a thread:
// each region's cell and each sex with the separator before it, so that a
// row's answers are a few copies and no look-up by text.
class AnswerPieces {
 public:
  // This thread's pieces for the layout's output kind (delimited text only).
  static AnswerPieces& OfThread(const Layout& layout) {
    thread_local AnswerPieces pieces[kOutputKinds];
    return pieces[OutputKind(layout)];
  }

  // Writes the five answers of a row after its entry; false where the row's
  // cells are to be written one by one.
  bool Put(const EntryList::Answers& answers, RowWriter& writer) {
    if (answers.kind == EntryList::Answers::kNone) return false;
    if (notAvailable_.empty()) Prepare(writer);
    if (answers.kind == EntryList::Answers::kNotAvailable) {
      char* out = writer.DirectRoom(notAvailable_.size());
      writer.Wrote(CopyShort(out, notAvailable_), 5);
      return true;
    }
    // A completed region's text depends on the number, and an 18th character
    // that is not plain text needs quotes or converting.
    if (answers.region >= regions_.size()) return false;
    const std::string_view number(answers.number, 18);
    const auto last = static_cast<unsigned char>(number[17]);
    if (last <= ',' || last >= 0x80) return false;
    Span region = regions_[answers.region];
    if (region.size == kUnknown && !Add(answers.region, writer, region)) return false;
    const std::string_view sex = sexes_[(number[16] - '0') % 2];
    char* out = writer.DirectRoom(region.size + sex.size() + 8 + 18 + 8);
    out = CopyShort(out, {pieces_.data() + region.at, region.size});
    *out++ = separator_;
    std::memcpy(out, number.data() + 6, 8);
    out += 8;
    out = CopyShort(out, sex);
    *out++ = separator_;
    std::memcpy(out, number.data(), 18);
    out += 18;
    *out++ = separator_;
    out = CopyShort(out, answers.valid ? std::string_view("true") : std::string_view("false"));
    writer.Wrote(out, 5);
    return true;
  }

 private:
  static constexpr std::uint16_t kUnknown = 0xFFFF;
  struct Span {
    std::uint32_t at = 0;
    std::uint16_t size = kUnknown;
  };

  // The pieces that do not depend on the region, at the thread's first row.
  void Prepare(RowWriter& writer) {
    separator_ = writer.Separator();
    regions_.assign(RegionCodes().Count(), Span{});
    for (int i = 0; i < 2; ++i)
      sexes_[i] =
          separator_ + writer.LastingForm(i == 0 ? idtool_text::kFemale : idtool_text::kMale);
    for (int i = 0; i < 5; ++i) (notAvailable_ += separator_) += "N/A";
  }
  // A region's piece, at its first row.
  bool Add(RegionId id, RowWriter& writer, Span& span) {
    const std::string form = separator_ + writer.LastingForm(RegionCodes().Name(id));
    // Kept apart where it could not be told from an unknown one.
    if (form.size() >= kUnknown) return false;
    span = {static_cast<std::uint32_t>(pieces_.size()), static_cast<std::uint16_t>(form.size())};
    regions_[id] = span;
    pieces_ += form;
    return true;
  }

  char separator_ = ',';
  std::vector<Span> regions_;  // by region id, into pieces_
  std::string pieces_;
  std::string sexes_[2];  // by the 17th digit's parity
  std::string notAvailable_;
};

}  // namespace

void ProcessId(const Layout& layout, Batch& batch) {
  InputRows input(layout, batch, true);
  // One list a thread, its memory kept from batch to batch.
  thread_local EntryList entries;
  entries.ClearKeepingMemory();
  const std::size_t count = input.Count();
  if (count > 0 && (input.WholeLines() ? entries.AppendTextKept(input.Lines())
                                       : entries.AppendText(input.NumberLines())) != count)
    throw std::logic_error("Rows lost between the records and the entry list");
  RunOptions options;
  options.regionHistory = layout.history;
  entries.Run(options);
  RowWriter writer(layout, batch);
  // Delimited text without masking: each row's answers from the thread's pieces.
  const bool delimited = layout.format == OutputFormat::kCsv || layout.format == OutputFormat::kTsv;
  AnswerPieces* pieces = delimited && !layout.mask ? &AnswerPieces::OfThread(layout) : nullptr;
  // A plain list's row is its one cell, as it was read.
  const bool plain = !batch.table && layout.separator == 0 && !layout.mask;
  std::string scratch, cellScratch;
  std::vector<std::string_view> entry(1);
  for (std::size_t row = 0; row < count; ++row) {
    const EntryList::Answers answers = entries.AnswersOf(row);
    if (layout.invalid && (answers.kind == EntryList::Answers::kNone
                               ? entries.Cell(row, EntryList::kValidity) == "true"
                               : answers.valid))
      continue;
    if (plain) {
      writer.Cell(input.WholeLines() ? answers.entry : input.PlainCell(row), input.Cp936());
      if (pieces != nullptr && pieces->Put(answers, writer)) {
        writer.EndRow();
        continue;
      }
    }
    // A plain list's lines are the entries as they were read.
    if (input.WholeLines()) entry[0] = answers.entry;
    const auto& cells = input.WholeLines() ? entry : input.Cells(row);
    std::string_view masked;
    if (layout.mask) masked = SpreadsheetCell(entries, row, EntryList::kEntry, true, scratch);
    if (!plain) {
      PutInputCells(layout, cells, input.Cp936(), masked, writer, cellScratch);
      if (pieces != nullptr && !HasExtraCells(layout, cells) && pieces->Put(answers, writer)) {
        writer.EndRow();
        continue;
      }
    }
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
    PutExtraCells(layout, cells, input.Cp936(), writer, cellScratch);
    writer.EndRow();
  }
  batch.records = count;
}

}  // namespace brisalo::cli::rows
