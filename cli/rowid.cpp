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

  // Writes the five answers of a row and ends the row, after `first`, a
  // plain first cell, where given, else after the row's cells; false where
  // the row's cells are to be written one by one, nothing written then.
  bool PutRest(const EntryList::Answers& answers, RowWriter& writer, std::string_view first = {}) {
    if (answers.kind == EntryList::Answers::kNone) return false;
    if (regions_.empty()) Prepare(writer);
    Span region;
    if (answers.kind == EntryList::Answers::kNumber) {
      // A completed region's text depends on the number, and an 18th
      // character that is not plain text needs quotes or converting.
      if (answers.region >= regions_.size()) return false;
      const auto last = static_cast<unsigned char>(answers.number[17]);
      if (last <= ',' || last >= 0x80) return false;
      region = regions_[answers.region];
      if (region.size == kUnknown && !Add(answers.region, writer, region)) return false;
    }
    // Each piece is copied as a block of fixed size from padded room, and
    // the end moves on by its own size.
    char* out = CopyShort(writer.DirectRoom(first.size() + kMostRegion + 64 + kSlack), first);
    if (answers.kind == EntryList::Answers::kNotAvailable) {
      std::memcpy(out, notAvailable_.data(), kSlack);
      writer.EndDirectRow(out + notAvailableSize_);
      return true;
    }
    const char* const number = answers.number;
    // The region's piece as one fixed block, half the longest where it fits
    // there, as nearly all do: the padding after the last piece and the room
    // asked for take the overrun.
    const char* const piece = pieces_.data() + region.at;
    if (region.size <= kMostRegion / 2) {
      std::memcpy(out, piece, kMostRegion / 2);
    } else {
      std::memcpy(out, piece, kMostRegion);
    }
    out += region.size;
    *out = separator_;
    std::memcpy(out + 1, number + 6, 8);
    out += 9;
    const Piece& sex = sexes_[(number[16] - '0') % 2];
    std::memcpy(out, sex.bytes, sizeof sex.bytes);
    out += sex.size;
    *out = separator_;
    std::memcpy(out + 1, number, 18);
    out += 19;
    const Piece& validity = validities_[answers.valid ? 1 : 0];
    std::memcpy(out, validity.bytes, sizeof validity.bytes);
    writer.EndDirectRow(out + validity.size);
    return true;
  }

 private:
  // The longest region piece; longer ones, if any, go cell by cell.
  static constexpr std::uint16_t kMostRegion = 128;
  static constexpr std::uint16_t kUnknown = 0xFFFF;
  // Bytes past a piece that a copy may read or write.
  static constexpr std::size_t kSlack = 32;
  struct Span {
    std::uint32_t at = 0;
    std::uint16_t size = kUnknown;
  };
  struct Piece {
    char bytes[16] = {};
    std::size_t size = 0;
  };

  // The pieces that do not depend on the region, at the thread's first row.
  void Prepare(RowWriter& writer) {
    separator_ = writer.Separator();
    regions_.assign(RegionCodes().Count(), Span{});
    pieces_.assign(kMostRegion, '\0');
    const auto make = [](Piece& piece, std::string_view text) {
      if (text.size() > sizeof piece.bytes) throw std::logic_error("An answer piece too long");
      std::memcpy(piece.bytes, text.data(), text.size());
      piece.size = text.size();
    };
    for (int i = 0; i < 2; ++i) {
      make(sexes_[i],
           separator_ + writer.LastingForm(i == 0 ? idtool_text::kFemale : idtool_text::kMale));
    }
    make(validities_[0], separator_ + std::string("false\n"));
    make(validities_[1], separator_ + std::string("true\n"));
    std::string notAvailable;
    for (int i = 0; i < 5; ++i) (notAvailable += separator_) += "N/A";
    notAvailable += '\n';
    notAvailableSize_ = notAvailable.size();
    notAvailable.resize(kSlack, '\0');
    std::memcpy(notAvailable_.data(), notAvailable.data(), kSlack);
  }
  // A region's piece, at its first row; the pieces end in kMostRegion bytes of padding.
  bool Add(RegionId id, RowWriter& writer, Span& span) {
    const std::string form = separator_ + writer.LastingForm(RegionCodes().Name(id));
    if (form.size() > kMostRegion) return false;
    span = {static_cast<std::uint32_t>(pieces_.size() - kMostRegion),
            static_cast<std::uint16_t>(form.size())};
    regions_[id] = span;
    pieces_.resize(pieces_.size() - kMostRegion);
    pieces_ += form;
    pieces_.append(kMostRegion, '\0');
    return true;
  }

  char separator_ = ',';
  std::vector<Span> regions_;  // by region id, into pieces_
  std::string pieces_;
  Piece sexes_[2];       // by the 17th digit's parity
  Piece validities_[2];  // with the row's end
  std::array<char, kSlack> notAvailable_{};
  std::size_t notAvailableSize_ = 0;
};

// What a thread keeps from batch to batch for the entries: their list, and a
// UTF-8 list's lines in code page 936.
struct ThreadEntries {
  EntryList list;
  std::string lines;

  static ThreadEntries& Get() {
    thread_local ThreadEntries entries;
    return entries;
  }
  // After a batch: the views of it go, and room past a usual batch's too.
  void Trim() {
    list.ClearKeepingMemory();
    if (lines.capacity() > std::size_t{1} << 20) std::string().swap(lines);
  }
};

// Gives the entry list the batch's entries, one a row, `lines` holding them
// where they need converting; gives how many. (A plain list in code page 936
// left as its whole lines is taken by the list as it stands.)
std::size_t AppendEntries(const Layout& layout, const Batch& batch, InputRows& input,
                          EntryList& entries, std::string& lines) {
  if (batch.table || layout.separator != 0 || input.Cp936())
    return entries.AppendText(input.NumberLines());
  // A plain list in UTF-8, most of its lines ASCII: the runs of ASCII lines
  // are copied as they stand, the others converted, into room kept from
  // batch to batch.
  lines.clear();
  CellCodec& codec = CellCodec::OfThread();
  const std::size_t count = input.Count();
  const std::string_view last = input.PlainCell(count - 1);
  // The last line's end comes along, so that an empty last line still counts.
  const char* end = last.data() + last.size();
  const char* const textEnd = batch.text.data() + batch.text.size();
  if (end < textEnd && *end == '\r') ++end;
  if (end < textEnd && *end == '\n') ++end;
  const char* run = input.PlainCell(0).data();  // the first line not yet copied
  const auto asciiUpTo = [end](const char* from) {
    return from + AsciiPrefix({from, static_cast<std::size_t>(end - from)});
  };
  const char* wide = asciiUpTo(run);  // the first byte past ASCII
  std::size_t copied = 0;             // the rows in `lines`
  for (std::size_t row = 0; row < count && wide < end; ++row) {
    const std::string_view line = input.PlainCell(row);
    const char* const lineEnd = line.data() + line.size();
    if (lineEnd <= wide) continue;
    lines.append(run, line.data());
    lines += codec.ToCodePage(line);
    lines += '\n';
    copied = row + 1;
    // Past the line's end: a LF, a CR or both.
    run = lineEnd;
    if (run < end && *run == '\r') ++run;
    if (run < end && *run == '\n') ++run;
    wide = run < end ? asciiUpTo(run) : end;
  }
  if (copied < count) {
    lines.append(run, end);
    if (end == last.data() + last.size()) lines += '\n';
  }
  return entries.AppendTextKept(lines);
}

}  // namespace

void ProcessId(const Layout& layout, Batch& batch) {
  InputRows input(layout, batch, true);
  // One list a thread, its memory kept from batch to batch.
  ThreadEntries& kept = ThreadEntries::Get();
  struct TrimAtEnd {
    ThreadEntries& kept;
    ~TrimAtEnd() { kept.Trim(); }
  } trimAtEnd{kept};
  EntryList& entries = kept.list;
  entries.ClearKeepingMemory();
  // Whole lines are counted once, as the list takes them.
  const std::size_t count =
      input.WholeLines() ? entries.AppendTextKept(input.Lines()) : input.Count();
  if (!input.WholeLines() && count > 0 &&
      AppendEntries(layout, batch, input, entries, kept.lines) != count)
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
      const std::string_view cell = input.WholeLines() ? answers.entry : input.PlainCell(row);
      // The whole row at once where its cell is plain text.
      if (pieces != nullptr && IsPlainField(cell) && pieces->PutRest(answers, writer, cell))
        continue;
      writer.Cell(cell, input.Cp936());
      if (pieces != nullptr && pieces->PutRest(answers, writer)) continue;
    }
    // A record whose bytes are its written cells goes out as it was read.
    std::string_view written;
    if (!plain && pieces != nullptr && input.WrittenCells(row, written) &&
        pieces->PutRest(answers, writer, written))
      continue;
    // A plain list's lines are the entries as they were read.
    if (input.WholeLines()) entry[0] = answers.entry;
    const auto& cells = input.WholeLines() ? entry : input.Cells(row);
    std::string_view masked;
    if (layout.mask) masked = SpreadsheetCell(entries, row, EntryList::kEntry, true, scratch);
    if (!plain) {
      PutInputCells(layout, cells, input.Cp936(), masked, writer, cellScratch);
      if (pieces != nullptr && !HasExtraCells(layout, cells) && pieces->PutRest(answers, writer))
        continue;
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
