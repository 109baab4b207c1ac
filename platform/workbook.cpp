#include "platform/workbook.h"

#include <stdlib.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "platform/files.h"

namespace brisalo {
namespace {

namespace fs = std::filesystem;

// Beyond this estimate of a part's size the workbook uses ZIP64, which some
// older spreadsheets warn about, so it is kept to the workbooks that need it.
constexpr std::uint64_t kZip64Threshold = 3'500'000'000;
// What a cell costs in a sheet's XML beside its text.
constexpr std::uint64_t kCellMarkup = 64;
// A spreadsheet's columns are at most 255 characters wide; the library adds
// part of one for the margins.
constexpr std::size_t kWidestColumn = 254;
constexpr std::size_t kCopyPiece = std::size_t{1} << 20;

[[noreturn]] void Fail(const fs::path& file, int error) {
  throw FileCreateErrorFor(file, error != 0 ? error : EIO);
}

// A folder only this process's user can read, removed with all it holds.
class ScratchFolder {
 public:
  explicit ScratchFolder(const fs::path& target) {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) Fail(target, error.value());
    std::string name = (base / "brisalo-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) Fail(target, errno);
    path_ = name;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct WorkbookFree {
  void operator()(lxw_workbook* book) const { lxw_workbook_free(book); }
};
using WorkbookPointer = std::unique_ptr<lxw_workbook, WorkbookFree>;

// A text cut to at most `limit` characters, at a character's start.
std::string_view CutToChars(std::string_view utf8, std::size_t limit) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    if (chars++ == limit) return utf8.substr(0, i);
  }
  return utf8;
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Spreadsheets read "_xHHHH_" in a cell as the character HHHH; a text that
// holds one as it stands gets its "_" escaped, so it reads back unchanged.
// The library itself escapes control characters that way.
void EscapeCharacterCodes(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && IsHex(text[i + 2]) &&
        IsHex(text[i + 3]) && IsHex(text[i + 4]) && IsHex(text[i + 5]) && text[i + 6] == '_')
      out += "_x005F";
    out += text[i];
  }
}

// Writes the sheets row by row; a new sheet starts with the header.
class SheetWriter {
 public:
  SheetWriter(lxw_workbook* book, const WorkbookLayout& layout, const fs::path& target)
      : book_(book),
        layout_(layout),
        target_(target),
        sheetRows_(std::clamp<std::size_t>(layout.sheetRows, 1, kSheetRowLimit - 1)),
        widths_(layout.header.size()) {
    text_ = workbook_add_format(book);
    format_set_num_format(text_, "@");
    caption_ = workbook_add_format(book);
    format_set_num_format(caption_, "@");
    format_set_bold(caption_);
  }

  void Row(std::span<const std::string_view> cells) {
    if (sheet_ == nullptr || row_ > sheetRows_) StartSheet();
    for (std::size_t column = 0; column < cells.size() && column < widths_.size(); ++column)
      Put(static_cast<lxw_col_t>(column), cells[column], text_);
    ++row_;
  }

  // Ends the last sheet; a workbook without rows still gets one.
  std::size_t Finish() {
    if (sheet_ == nullptr) StartSheet();
    FitColumns();
    if (!layout_.noteSheet.empty()) AddNotes();
    return sheets_;
  }

 private:
  void StartSheet() {
    if (sheet_ != nullptr) FitColumns();
    sheet_ = workbook_add_worksheet(book_, nullptr);
    if (sheet_ == nullptr) Fail(target_, ENOMEM);
    ++sheets_;
    row_ = 0;
    std::fill(widths_.begin(), widths_.end(), 0);
    for (std::size_t column = 0; column < layout_.header.size(); ++column)
      Put(static_cast<lxw_col_t>(column), layout_.header[column], caption_);
    worksheet_freeze_panes(sheet_, 1, 0);
    row_ = 1;
  }

  void AddNotes() {
    sheet_ = workbook_add_worksheet(book_, layout_.noteSheet.c_str());
    if (sheet_ == nullptr) Fail(target_, ENOMEM);
    std::size_t width = 0;
    for (row_ = 0; row_ < layout_.noteLines.size(); ++row_) {
      const std::string_view line = CutToChars(layout_.noteLines[row_], kCellCharLimit);
      width = std::max(width, DisplayWidth(line));
      EscapeCharacterCodes(line, cell_);
      Check(worksheet_write_string(sheet_, static_cast<lxw_row_t>(row_), 0, cell_.c_str(), text_));
    }
    Check(worksheet_set_column(sheet_, 0, 0,
                               static_cast<double>(std::min(width + 2, kWidestColumn)), nullptr));
  }

  void Put(lxw_col_t column, std::string_view text, lxw_format* format) {
    if (text.empty()) {
      Check(worksheet_write_blank(sheet_, static_cast<lxw_row_t>(row_), column, format));
      return;
    }
    text = CutToChars(text, kCellCharLimit);
    widths_[column] = std::max(widths_[column], DisplayWidth(text));
    EscapeCharacterCodes(text, cell_);
    Check(worksheet_write_string(sheet_, static_cast<lxw_row_t>(row_), column, cell_.c_str(),
                                 format));
  }

  void FitColumns() {
    for (std::size_t column = 0; column < widths_.size(); ++column) {
      // Room for the cell's margins, and for a bold caption.
      const double width = static_cast<double>(std::min(widths_[column] + 2, kWidestColumn));
      const auto at = static_cast<lxw_col_t>(column);
      Check(worksheet_set_column(sheet_, at, at, width, nullptr));
    }
  }

  void Check(lxw_error error) {
    if (error == LXW_NO_ERROR) return;
    Fail(target_, error == LXW_ERROR_MEMORY_MALLOC_FAILED ? ENOMEM : errno);
  }

  lxw_workbook* book_;
  const WorkbookLayout& layout_;
  const fs::path& target_;
  const std::size_t sheetRows_;
  lxw_format* text_ = nullptr;
  lxw_format* caption_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  std::size_t sheets_ = 0;
  std::size_t row_ = 0;  // the next row of the sheet, header included
  std::vector<std::size_t> widths_;
  std::string cell_;
};

// Hands the made workbook to the safe write path piece by piece.
void PutInPlace(const fs::path& made, const fs::path& target) {
  std::error_code error;
  const std::uint64_t size = fs::file_size(made, error);
  if (error) Fail(target, error.value());
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(made.c_str(), "rbe"),
                                                           &std::fclose);
  if (!in) Fail(target, errno);
  WriteFileAtomically(target, size, [&](const ByteWriter& write) {
    const std::unique_ptr<char[]> buffer(new char[kCopyPiece]);
    for (std::uint64_t left = size; left > 0;) {
      const std::size_t got = std::fread(buffer.get(), 1, kCopyPiece, in.get());
      if (got == 0) Fail(target, std::ferror(in.get()) ? errno : EIO);
      write(std::string_view(buffer.get(), std::min<std::uint64_t>(got, left)));
      left -= std::min<std::uint64_t>(got, left);
    }
  });
}

}  // namespace

std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    length = std::min(length, utf8.size() - i);
    char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k)
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    // Hangul, CJK, the compatibility forms, full-width forms and the planes beyond.
    const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                      (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xE000 && code <= 0xFAFF) ||
                      (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                      (code >= 0xFFE0 && code <= 0xFFE6) || code >= 0x20000;
    width += wide ? 2 : 1;
    i += length;
  }
  return width;
}

std::size_t WriteTextWorkbook(const fs::path& file, const WorkbookLayout& layout,
                              const std::function<void(const RowWriter&)>& produce) {
  const ScratchFolder scratch(file);
  const fs::path made = scratch.path() / "book.xlsx";
  const std::string folder = scratch.path().string();
  const std::uint64_t estimate =
      layout.textBytes + layout.rowCount * layout.header.size() * kCellMarkup;
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = const_cast<char*>(folder.c_str());
  options.use_zip64 = estimate > kZip64Threshold ? LXW_TRUE : LXW_FALSE;
  WorkbookPointer book(workbook_new_opt(made.c_str(), &options));
  if (!book) Fail(file, ENOMEM);

  SheetWriter sheets(book.get(), layout, file);
  produce([&sheets](std::span<const std::string_view> cells) { sheets.Row(cells); });
  const std::size_t count = sheets.Finish();
  errno = 0;
  // Closing writes the file and frees the workbook, whatever it gives.
  const lxw_error closed = workbook_close(book.release());
  if (closed != LXW_NO_ERROR) Fail(file, errno);
  PutInPlace(made, file);
  return count;
}

}  // namespace brisalo
