#include "formats/workbook.h"

#include <dirent.h>
#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <system_error>

#include "platform/descriptor.h"
#include "platform/files.h"
#include "platform/progress.h"
#include "platform/workfolder.h"

namespace brisalo {
namespace {

namespace fs = std::filesystem;

// Beyond this estimate of a part's size the workbook uses ZIP64, which some
// older spreadsheets warn about, so it is kept to the workbooks that need it.
constexpr std::uint64_t kZip64Threshold = 3'500'000'000;
// What a cell costs in a sheet's XML beside its text.
constexpr std::uint64_t kCellMarkup = 64;
// The columns of a sheet.
constexpr std::size_t kSheetColumnLimit = 16'384;
// A spreadsheet's columns are at most 255 characters wide; the library adds
// part of one for the margins.
constexpr std::size_t kWidestColumn = 254;
constexpr std::size_t kCopyPiece = std::size_t{1} << 20;
constexpr std::size_t kRowBuffer = std::size_t{1} << 20;
constexpr double kRowsPart = kWorkbookPackingAt;
constexpr double kPackedAt = kWorkbookReadBackAt;
constexpr double kCheckedAt = kWorkbookPlacingAt;
// How often packing, which gives no word of its own, is looked at.
constexpr auto kPackingLook = std::chrono::milliseconds(20);
// A folder with less free space than this is taken for full.
constexpr std::uint64_t kNearlyFull = std::uint64_t{4} << 20;

[[noreturn]] void Fail(const fs::path& file, int error) {
  throw FileCreateErrorFor(file, error != 0 ? error : EIO);
}

// A failure among the working files: it names the temporary folder, and a
// failure without a reason there is the full disk when little space is left.
[[noreturn]] void FailThere(const WorkFolder& folder, int error) {
  if (error == 0 || error == EIO) {
    struct statvfs space {};
    if (::statvfs(folder.path().c_str(), &space) == 0 &&
        static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize < kNearlyFull)
      error = ENOSPC;
  }
  throw FileCreateErrorFor(folder.base(), error != 0 ? error : EIO);
}

// The descriptors of this process open on files in the folder, each given to `act`.
template <class Act>
void ForEachOpenFile(const WorkFolder& folder, Act&& act) {
  const std::string inside = folder.path().string() + "/";
  const std::unique_ptr<DIR, int (*)(DIR*)> fds(::opendir("/proc/self/fd"), &::closedir);
  if (!fds) return;
  std::vector<int> found;
  while (const dirent* entry = ::readdir(fds.get())) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    char target[4096];
    const ssize_t length =
        ::readlink(("/proc/self/fd/" + std::string(entry->d_name)).c_str(), target, sizeof target);
    if (length > 0 &&
        std::string_view(target, static_cast<std::size_t>(length)).substr(0, inside.size()) ==
            inside)
      found.push_back(static_cast<int>(fd));
  }
  for (const int fd : found) act(fd);
}

// Empties every file the library holds open in the folder: the copies it
// makes end at once, and the disk space comes back while it winds up.
void EmptyOpenFiles(const WorkFolder& folder) {
  ForEachOpenFile(folder, [](int fd) {
    const files_detail::Descriptor own(
        ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_CLOEXEC));
    struct stat info {};
    if (own.get() >= 0 && ::fstat(own.get(), &info) == 0 && S_ISREG(info.st_mode))
      std::ignore = ::ftruncate(own.get(), 0);
  });
}

// Closes what the library left open after it gave up: its files are
// unreachable once the workbook is freed, and would hold their space until
// the program ends.
void CloseLeftFiles(const WorkFolder& folder) {
  ForEachOpenFile(folder, [](int fd) { ::close(fd); });
}

// The bytes a thread of this process has read so far; 0 when unknown.
std::uint64_t BytesReadBy(pid_t thread) {
  std::ifstream io("/proc/self/task/" + std::to_string(thread) + "/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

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
// The library itself escapes control characters that way, so "_xHHHH"
// before one of them is escaped too: the library's "_" would close it.
void EscapeCharacterCodes(std::string_view text, std::string& out) {
  if (text.find('_') == std::string_view::npos) {
    out.assign(text);
    return;
  }
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && IsHex(text[i + 2]) &&
        IsHex(text[i + 3]) && IsHex(text[i + 4]) && IsHex(text[i + 5]) &&
        (text[i + 6] == '_' || static_cast<unsigned char>(text[i + 6]) < 0x20))
      out += "_x005F";
    out += text[i];
  }
}

// The workbook being made. Its sheets' rows wait in files of the library's
// own until it is closed; dropped unclosed (a stop, a failure), those are
// closed here, which the library does not do.
class Book {
 public:
  explicit Book(lxw_workbook* book) : book_(book) {}
  ~Book() {
    if (book_ == nullptr) return;
    for (lxw_worksheet* sheet : sheets_) {
      if (sheet->optimize_tmpfile == nullptr) continue;
      std::fclose(sheet->optimize_tmpfile);
      sheet->optimize_tmpfile = nullptr;
    }
    lxw_workbook_free(book_);
  }
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;
  lxw_workbook* get() const { return book_; }

  // The bytes of each sheet's rows, all written out: a row that could not
  // be written (a full disk) fails here, since the library does not look.
  std::vector<std::uint64_t> WrittenRows(const WorkFolder& folder) {
    std::vector<std::uint64_t> bytes;
    for (lxw_worksheet* sheet : sheets_) {
      FILE* rows = sheet->optimize_tmpfile;
      if (rows == nullptr) FailThere(folder, EIO);
      errno = 0;
      const int flushed = std::fflush(rows);
      const int error = errno;
      if (flushed != 0 || std::ferror(rows)) FailThere(folder, error);
      const off_t at = ::ftello(rows);
      if (at < 0) FailThere(folder, errno);
      bytes.push_back(static_cast<std::uint64_t>(at));
    }
    return bytes;
  }

  // Hands the workbook to the library to close, which frees it.
  lxw_workbook* release() { return std::exchange(book_, nullptr); }

  // A sheet made in it, to close unclosed. Its rows go to their file in large
  // pieces rather than the library's default of a page.
  void Add(lxw_worksheet* sheet) {
    sheets_.push_back(sheet);
    FILE* rows = sheet->optimize_tmpfile;
    if (rows == nullptr || ::ftello(rows) != 0) return;  // only before the first write
    buffers_.push_back(std::make_unique<char[]>(kRowBuffer));
    if (std::setvbuf(rows, buffers_.back().get(), _IOFBF, kRowBuffer) != 0) buffers_.pop_back();
  }

 private:
  lxw_workbook* book_;
  std::vector<lxw_worksheet*> sheets_;
  // Outlive the files they serve, which the library closes while it packs.
  std::vector<std::unique_ptr<char[]>> buffers_;
};

// Writes the sheets row by row; a new sheet starts with the header.
class SheetWriter {
 public:
  SheetWriter(Book& book, const WorkbookLayout& layout, const fs::path& target)
      : book_(book),
        layout_(layout),
        target_(target),
        sheetRows_(std::clamp<std::size_t>(layout.sheetRows, 1, kSheetRowLimit - 1)),
        widths_(layout.header.size()) {
    text_ = workbook_add_format(book.get());
    format_set_num_format(text_, "@");
    caption_ = workbook_add_format(book.get());
    format_set_num_format(caption_, "@");
    format_set_bold(caption_);
  }

  void Row(std::span<const std::string_view> cells) {
    if (sheet_ == nullptr || row_ > sheetRows_) StartSheet();
    // A row wider than the header keeps its cells, up to a sheet's last column.
    if (cells.size() > widths_.size()) widths_.resize(std::min(cells.size(), kSheetColumnLimit));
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
    sheet_ = workbook_add_worksheet(book_.get(), nullptr);
    if (sheet_ == nullptr) Fail(target_, ENOMEM);
    book_.Add(sheet_);
    ++sheets_;
    row_ = 0;
    std::fill(widths_.begin(), widths_.end(), 0);
    for (std::size_t column = 0; column < layout_.header.size(); ++column)
      Put(static_cast<lxw_col_t>(column), layout_.header[column], caption_);
    worksheet_freeze_panes(sheet_, 1, 0);
    row_ = 1;
  }

  void AddNotes() {
    sheet_ = workbook_add_worksheet(book_.get(), layout_.noteSheet.c_str());
    if (sheet_ == nullptr) Fail(target_, ENOMEM);
    book_.Add(sheet_);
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
    // A character takes at least one byte and is at most as wide as its bytes,
    // so most cells need neither the cut nor the measure.
    if (text.size() > kCellCharLimit) text = CutToChars(text, kCellCharLimit);
    if (text.size() > widths_[column])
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

  Book& book_;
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

// Closes the workbook: the library packs the sheets and the other parts into
// the zip, telling nothing while it works. With a watcher it works on another
// thread, watched by the bytes it reads (each sheet's rows twice: into the
// sheet, then into the zip), and a stop empties its files so that it ends at
// once. Throws WorkStopped.
void Pack(Book& book, const WorkFolder& folder, const WorkbookLayout& layout,
          std::uint64_t rowBytes) {
  struct Closed {
    lxw_error result;
    int error;
  };
  Progress* progress = layout.progress;
  if (progress == nullptr) {
    errno = 0;
    const lxw_error result = workbook_close(book.release());
    if (result != LXW_NO_ERROR) {
      const int error = errno;
      CloseLeftFiles(folder);
      FailThere(folder, error);
    }
    return;
  }
  progress->SetStage(Progress::Stage::kPacking);
  if (!progress->Tick(layout.rowCount, kRowsPart)) throw WorkStopped{};
  std::atomic<pid_t> worker{0};
  std::atomic<std::uint64_t> readBefore{0};
  lxw_workbook* closing = book.release();
  std::future<Closed> done = std::async(std::launch::async, [closing, &worker, &readBefore] {
    readBefore = BytesReadBy(::gettid());
    worker = ::gettid();
    errno = 0;
    const lxw_error result = workbook_close(closing);
    return Closed{result, errno};
  });
  const double toRead = 2.0 * static_cast<double>(rowBytes) + 1.0;
  bool stopped = false;
  while (done.wait_for(kPackingLook) != std::future_status::ready) {
    if (stopped) {
      EmptyOpenFiles(folder);
      continue;
    }
    const pid_t thread = worker;
    if (thread == 0) continue;
    const std::uint64_t read = BytesReadBy(thread);
    const std::uint64_t before = readBefore;
    const double part =
        read > before ? std::min(1.0, static_cast<double>(read - before) / toRead) : 0.0;
    if (!progress->Tick(layout.rowCount, kRowsPart + (kPackedAt - kRowsPart) * part)) {
      stopped = true;
      EmptyOpenFiles(folder);
    }
  }
  const Closed closed = done.get();
  if (stopped) {
    CloseLeftFiles(folder);
    throw WorkStopped{};
  }
  if (closed.result != LXW_NO_ERROR) {
    CloseLeftFiles(folder);
    FailThere(folder, closed.error);
  }
}

// Whether an XML part ends with the end tag of the element it starts with:
// a part the library could not write whole does not.
bool EndsWithItsRoot(std::string_view head, std::string_view tail) {
  std::size_t at = 0;
  while (at < head.size()) {
    at = head.find('<', at);
    if (at == std::string_view::npos || at + 1 >= head.size()) return false;
    if (head[at + 1] != '?' && head[at + 1] != '!') break;
    ++at;
  }
  const std::size_t end = head.find_first_of(" \t\r\n/>", at + 1);
  if (end == std::string_view::npos) return false;
  const std::string close = "</" + std::string(head.substr(at + 1, end - at - 1)) + ">";
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' '))
    tail.remove_suffix(1);
  return tail.size() >= close.size() && tail.substr(tail.size() - close.size()) == close;
}

// Reads the zip back: every part whole by its checksum, every XML part ending
// as it starts, every sheet holding all the rows written for it. The library
// copies its working files into the zip without looking at their writes, so
// a full disk can leave a part short that it reports written.
void CheckPacked(const fs::path& made, const WorkFolder& folder, const WorkbookLayout& layout,
                 const std::vector<std::uint64_t>& rowBytes) {
  const std::unique_ptr<void, int (*)(unzFile)> zip(unzOpen64(made.c_str()), &unzClose);
  if (!zip) FailThere(folder, EIO);
  constexpr std::size_t kHead = 512;
  constexpr std::size_t kTail = 64;
  const std::unique_ptr<char[]> buffer(new char[kCopyPiece]);
  std::vector<bool> sheetsSeen(rowBytes.size());
  int partsSeen = 0;
  double total = 0.0;
  for (const std::uint64_t bytes : rowBytes) total += static_cast<double>(bytes);
  std::uint64_t readSoFar = 0;
  int next = unzGoToFirstFile(zip.get());
  for (; next == UNZ_OK; next = unzGoToNextFile(zip.get())) {
    char name[256] = {};
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK ||
        unzOpenCurrentFile(zip.get()) != UNZ_OK)
      FailThere(folder, EIO);
    std::string head;
    std::string tail;
    std::uint64_t size = 0;
    for (;;) {
      const int got = unzReadCurrentFile(zip.get(), buffer.get(), kCopyPiece);
      if (got < 0) FailThere(folder, EIO);
      if (got == 0) break;
      const std::string_view piece(buffer.get(), static_cast<std::size_t>(got));
      if (head.size() < kHead) head.append(piece.substr(0, kHead - head.size()));
      tail.append(piece.substr(piece.size() - std::min(piece.size(), kTail)));
      if (tail.size() > kTail) tail.erase(0, tail.size() - kTail);
      size += piece.size();
      readSoFar += piece.size();
      if (layout.progress != nullptr &&
          !layout.progress->Tick(
              layout.rowCount,
              kPackedAt + (kCheckedAt - kPackedAt) *
                              std::min(1.0, static_cast<double>(readSoFar) / (total + 1))))
        throw WorkStopped{};
    }
    // The checksum is compared here.
    if (unzCloseCurrentFile(zip.get()) != UNZ_OK || size != info.uncompressed_size)
      FailThere(folder, EIO);
    const std::string_view part(name);
    const bool xml = part.ends_with(".xml") || part.ends_with(".rels");
    if (xml && !EndsWithItsRoot(head, tail)) FailThere(folder, EIO);
    unsigned sheet = 0;
    char rest = 0;
    if (std::sscanf(name, "xl/worksheets/sheet%u.xm%c", &sheet, &rest) == 2 && sheet >= 1 &&
        sheet <= rowBytes.size()) {
      if (size < rowBytes[sheet - 1]) FailThere(folder, EIO);
      sheetsSeen[sheet - 1] = true;
    }
    for (const char* needed : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                               "xl/_rels/workbook.xml.rels", "xl/styles.xml"})
      if (part == needed) ++partsSeen;
  }
  if (next != UNZ_END_OF_LIST_OF_FILE || partsSeen != 5 ||
      std::find(sheetsSeen.begin(), sheetsSeen.end(), false) != sheetsSeen.end())
    FailThere(folder, EIO);
}

// Hands the made workbook to the safe write path piece by piece.
void PutInPlace(const fs::path& made, const fs::path& target, const WorkFolder& folder,
                Progress* progress, std::uint64_t rows) {
  std::error_code error;
  const std::uint64_t size = fs::file_size(made, error);
  if (error) FailThere(folder, error.value());
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(made.c_str(), "rbe"),
                                                           &std::fclose);
  if (!in) FailThere(folder, errno);
  WriteFileAtomically(target, size, [&](const ByteWriter& write) {
    const std::unique_ptr<char[]> buffer(new char[kCopyPiece]);
    for (std::uint64_t left = size; left > 0;) {
      const std::size_t got = std::fread(buffer.get(), 1, kCopyPiece, in.get());
      if (got == 0) FailThere(folder, std::ferror(in.get()) ? errno : EIO);
      write(std::string_view(buffer.get(), std::min<std::uint64_t>(got, left)));
      left -= std::min<std::uint64_t>(got, left);
      const double part = static_cast<double>(size - left) / static_cast<double>(size);
      if (progress != nullptr && !progress->Tick(rows, kCheckedAt + (1.0 - kCheckedAt) * part))
        throw WorkStopped{};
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
  // A target Save would refuse is refused before the work.
  CheckWriteTarget(file);
  const WorkFolder folder;
  const fs::path made = folder.path() / "book.xlsx";
  // Made owner-only here; the library opens it as it is.
  if (const files_detail::Descriptor fd(
          ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      fd.get() < 0)
    FailThere(folder, errno);
  const std::string where = folder.path().string();
  const std::uint64_t estimate =
      layout.textBytes + layout.rowCount * layout.header.size() * kCellMarkup;
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = const_cast<char*>(where.c_str());
  options.use_zip64 = estimate > kZip64Threshold ? LXW_TRUE : LXW_FALSE;
  Book book(workbook_new_opt(made.c_str(), &options));
  if (book.get() == nullptr) Fail(file, ENOMEM);

  SheetWriter sheets(book, layout, file);
  Ticker ticker(layout.progress, layout.rowCount, true, 0.0, kRowsPart);
  produce([&](std::span<const std::string_view> cells) {
    ticker.Step();
    sheets.Row(cells);
  });
  const std::size_t count = sheets.Finish();
  const std::vector<std::uint64_t> rowBytes = book.WrittenRows(folder);
  std::uint64_t allRows = 0;
  for (const std::uint64_t bytes : rowBytes) allRows += bytes;
  Pack(book, folder, layout, allRows);
  CheckPacked(made, folder, layout, rowBytes);
  PutInPlace(made, file, folder, layout.progress, layout.rowCount);
  return count;
}

}  // namespace brisalo
