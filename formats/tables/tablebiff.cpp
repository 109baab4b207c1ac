// Excel 5.0/95 (BIFF5) and 97-2003 (BIFF8) workbooks: the OLE2 container
// through libgsf, the records of its workbook stream read here. freexl reads
// neither the cached results of formulas nor BIFF5's sheets, so the records
// of cells are read by this file, for both.

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "formats/tables/tableparts.h"

namespace brisalo::tables {
namespace {

// Frees a GObject when it goes.
struct Unref {
  void operator()(void* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
// libgsf's inputs and containers are GObjects, so one deleter taking void* serves them all; each
// pointer owns one reference.
template <class T>
using GsfPointer = std::unique_ptr<T, Unref>;

// Compares through tolower, lengths first: "WORKBOOK" matches "Workbook", "Book" does not, and a
// null name matches nothing.
bool SameName(const char* name, std::string_view wanted) {
  if (name == nullptr || std::strlen(name) != wanted.size()) return false;
  for (std::size_t i = 0; i < wanted.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) !=
        std::tolower(static_cast<unsigned char>(wanted[i])))
      return false;
  return true;
}

// Little-endian, a byte at a time, so a field may lie at an odd offset: 09 08 gives 0x0809. The
// caller must have checked that the bytes are there.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(U16(p)) | static_cast<std::uint32_t>(U16(p + 2)) << 16;
}
double F64(const std::uint8_t* p) {
  std::uint64_t bits = 0;
  // From the last byte down, so the first ends up lowest; the bits are then copied into the
  // double, which needs no aligned address.
  for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Encodes one code point in one to four bytes: 0x4E2D becomes E4 B8 AD. A surrogate must be joined
// or replaced before it comes here.
void AppendUtf8(std::uint32_t code, std::string& out) {
  if (code == 0) code = 0xFFFD;  // no cell text holds a NUL
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// UTF-16LE code units to UTF-8, pairs joined, a lone surrogate as U+FFFD.
void AppendUtf16(const std::uint8_t* p, std::size_t units, std::string& out) {
  for (std::size_t i = 0; i < units; ++i) {
    std::uint32_t unit = U16(p + 2 * i);
    // Joined only when both units lie in this run: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
    // = 0x1F600.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
      const std::uint32_t low = U16(p + 2 * i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
        ++i;
        continue;
      }
    }
    AppendUtf8(unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit, out);
  }
}

// A BIFF5 workbook's bytes of text in its code page.
class CodePage {
 public:
  // Chooses how later Append calls decode. For 0, 1200 or a name ICU cannot open the converter
  // stays null, and Append falls back to Latin-1; 936 asks for "windows-936".
  void Set(int codepage) {
    Close();
    if (codepage == 1200 || codepage == 0) return;
    const std::string name = codepage == 367     ? "US-ASCII"
                             : codepage == 10000 ? "macintosh"
                             : codepage == 32769 ? "windows-1252"
                                                 : "windows-" + std::to_string(codepage);
    UErrorCode status = U_ZERO_ERROR;
    converter_ = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status)) converter_ = nullptr;
  }
  ~CodePage() { Close(); }

  void Append(const std::uint8_t* p, std::size_t size, std::string& out) {
    if (converter_ == nullptr) {  // Latin-1, the first 256 code points
      for (std::size_t i = 0; i < size; ++i) AppendUtf8(p[i], out);
      return;
    }
    std::u16string units(size * 2 + 2, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_toUChars(converter_, units.data(), static_cast<int32_t>(units.size()),
                      reinterpret_cast<const char*>(p), static_cast<int32_t>(size), &status);
    // A failed conversion adds nothing to the text.
    if (U_FAILURE(status)) return;
    for (int32_t i = 0; i < length; ++i) {
      const std::uint32_t unit = units[static_cast<std::size_t>(i)];
      if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < length) {
        AppendUtf8(
            0x10000 + ((unit - 0xD800) << 10) + (units[static_cast<std::size_t>(i + 1)] - 0xDC00),
            out);
        ++i;
      } else {
        AppendUtf8(unit, out);
      }
    }
  }

 private:
  void Close() {
    if (converter_ != nullptr) ucnv_close(converter_);
    // Set to null so that neither a second Set nor the destructor closes the converter again.
    converter_ = nullptr;
  }
  UConverter* converter_ = nullptr;
};

// Serves error cells and the cached errors of formulas. An unlisted code still gives text, as a
// cell with empty text would be dropped.
const char* ErrorText(std::uint8_t code) {
  switch (code) {
    case 0x00:
      return "#NULL!";
    case 0x07:
      return "#DIV/0!";
    case 0x0F:
      return "#VALUE!";
    case 0x17:
      return "#REF!";
    case 0x1D:
      return "#NAME?";
    case 0x24:
      return "#NUM!";
    case 0x2A:
      return "#N/A";
    default:
      return "#N/A";
  }
}

// Bit 1 marks a 30-bit signed integer, bit 0 a value to divide by 100. 0xC0E7 has both set:
// shifted right by two it is 12345, so the cell holds 123.45.
double RkValue(std::uint32_t rk) {
  double value = 0;
  if (rk & 2) {
    value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    // Otherwise the upper 30 bits are the top of a double whose other bits are zero: 0x3FF00000
    // gives 1.0.
    const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return rk & 1 ? value / 100 : value;
}

// The records of a workbook stream, one at a time; CONTINUE records after an
// SST are joined to it, their boundaries kept (a string's characters that
// cross one start again with their flags byte).
struct Record {
  std::uint16_t type = 0;
  // Points into the stream, so a record is good only as long as the stream's bytes stay in place.
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;  // the offset of its header in the stream
};

// Walks the stream without copying it; the string given must outlive this object unchanged.
class Records {
 public:
  explicit Records(const std::string& stream)
      : bytes_(reinterpret_cast<const std::uint8_t*>(stream.data())), size_(stream.size()) {}
  void Seek(std::size_t at) { at_ = at; }
  bool Next(Record& record) {
    if (at_ + 4 > size_) return false;
    record.at = at_;
    record.type = U16(bytes_ + at_);
    // A record cut off by the stream's end keeps what is there: a header that claims 100 bytes
    // with 40 left gives a size of 40. That is why users of a record test its size before reading
    // fields.
    record.size = std::min<std::size_t>(U16(bytes_ + at_ + 2), size_ - at_ - 4);
    record.data = bytes_ + at_ + 4;
    // Moves on by at least the header's four bytes, so even a run of empty records comes to an
    // end.
    at_ += 4 + record.size;
    return true;
  }
  // The CONTINUE records that follow, as the pieces of one payload.
  void Continues(std::vector<std::pair<const std::uint8_t*, std::size_t>>& pieces) {
    Record next;
    // The type is looked at before the record is taken, so the first record of another type stays
    // for the caller's next Next.
    for (std::size_t at = at_; at + 4 <= size_ && U16(bytes_ + at) == 0x003C; at = at_) {
      Next(next);
      pieces.emplace_back(next.data, next.size);
    }
  }

 private:
  const std::uint8_t* bytes_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Reads the pieces of the shared strings table in turn.
class Pieces {
 public:
  explicit Pieces(std::vector<std::pair<const std::uint8_t*, std::size_t>> pieces)
      : pieces_(std::move(pieces)) {}
  // Steps over used-up and empty pieces before it answers. After false, the position stands on a
  // readable byte, which Byte, Skip and Characters count on.
  bool Ended() {
    while (piece_ < pieces_.size() && at_ >= pieces_[piece_].second) NextPiece();
    return piece_ >= pieces_.size();
  }
  // Ask only after Ended: until that has stepped on, the position may still be the end of the
  // piece before.
  bool AtPieceStart() const { return at_ == 0; }
  std::size_t Left() const { return piece_ < pieces_.size() ? pieces_[piece_].second - at_ : 0; }
  std::uint8_t Byte() {
    // Past the end every byte reads as 0, so a string header that is cut off brings no read
    // outside the pieces.
    if (Ended()) return 0;
    return pieces_[piece_].first[at_++];
  }
  std::uint16_t Short() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
  std::uint32_t Long() {
    return static_cast<std::uint32_t>(Short()) | std::uint32_t{Short()} << 16;
  }
  // Crosses from piece to piece without taking a flags byte, unlike Characters; it stops quietly
  // at the end of the last piece.
  void Skip(std::size_t bytes) {
    while (bytes > 0 && !Ended()) {
      const std::size_t step = std::min(bytes, Left());
      at_ += step;
      bytes -= step;
    }
  }
  // `count` characters, 1 or 2 bytes each by the flags; a new piece begins
  // with a flags byte of its own.
  void Characters(std::size_t count, bool wide, std::string& out) {
    while (count > 0 && !Ended()) {
      if (AtPieceStart() && started_) wide = (Byte() & 1) != 0;
      started_ = true;
      const std::size_t width = wide ? 2 : 1;
      // Takes what this piece holds: of 10 wide characters with 8 bytes left, 4 are read here, and
      // the other 6 follow in the width the next piece's flags give.
      const std::size_t here = std::min(count, Left() / width);
      const std::uint8_t* p = pieces_[piece_].first + at_;
      if (wide)
        AppendUtf16(p, here, out);
      else
        for (std::size_t i = 0; i < here; ++i) AppendUtf8(p[i], out);
      at_ += here * width;
      count -= here;
      // With no whole character left the position would stand still and the loop never end, so the
      // rest of the piece is dropped.
      if (here == 0) at_ = pieces_[piece_].second;  // half a character: no string is so cut
    }
  }
  void Begin() { started_ = false; }

 private:
  void NextPiece() {
    ++piece_;
    at_ = 0;
  }
  std::vector<std::pair<const std::uint8_t*, std::size_t>> pieces_;
  std::size_t piece_ = 0, at_ = 0;
  // Whether characters of the present string were already asked for; until then no flags byte is
  // taken at a piece's start.
  bool started_ = false;
};

// A cell as its record gives it, in UTF-8; a sheet's cells are held as a
// list, not a grid, so that a few records far apart take little memory.
struct BiffCell {
  // Counted from 0, as is the column.
  std::uint32_t row;
  std::uint16_t column;
  // As AppendNumber reported it; false for text, dates, truth values and errors.
  bool longNumber;
  std::string text;
};

struct BiffSheet {
  std::string name;
  // Where the sheet's start record lies, from the beginning of the workbook stream.
  std::size_t offset = 0;
  // False for a sheet of another kind; it keeps its place in the list but reads as empty.
  bool worksheet = true;
  bool hidden = false;
};

// The constructor reads the workbook's global records once: sheet list, shared strings, number
// formats and date system. ReadSheet needs these and leaves them as they are, so sheets can be
// read in any order and more than once.
class BiffBook {
 public:
  BiffBook(std::string stream, const std::string& label)
      : stream_(std::move(stream)), label_(label) {
    ReadGlobals();
  }

  std::vector<BiffSheet> sheets;
  // As the file gives it, perhaps beyond the last sheet; the user of this value checks its range.
  std::size_t active = 0;  // the tab shown when it was saved

  // The cells of a sheet, by row and column; of two records of one cell, the later.
  std::vector<BiffCell> ReadSheet(std::size_t index) {
    std::vector<BiffCell> cells;
    if (!sheets[index].worksheet) return cells;
    Records records(stream_);
    records.Seek(sheets[index].offset);
    Record record;
    // The offset comes from the file: unless it lands on a start record, the cells that follow
    // cannot be relied on.
    if (!records.Next(record) || record.type != 0x0809) Damaged();
    std::string text;
    // The text of a formula comes in a record without a position, so the formula's own place is
    // kept here until then.
    std::size_t formulaRow = 0, formulaColumn = 0;
    bool formulaString = false;
    const auto put = [&](std::size_t row, std::size_t column, std::string cell, bool longNumber) {
      // Every cell passes here: empty ones take no memory, and the column limit bounds how wide a
      // row can grow.
      if (cell.empty() || column >= kColumnLimit) return;
      cells.push_back({static_cast<std::uint32_t>(row), static_cast<std::uint16_t>(column),
                       longNumber, std::move(cell)});
    };
    const auto number = [&](std::size_t row, std::size_t column, std::size_t xf, double value) {
      std::string cell;
      // A cell names its format by index; one beyond the list is read as a plain number. A date
      // format whose value AppendSerialDate turns down also falls through to the number.
      const NumberKind kind = xf < kinds_.size() ? kinds_[xf] : NumberKind::kNumber;
      if (kind != NumberKind::kNumber && AppendSerialDate(value, kind, date1904_, cell)) {
        put(row, column, std::move(cell), false);
        return;
      }
      const bool longNumber = AppendNumber(value, cell);
      put(row, column, std::move(cell), longNumber);
    };
    // Ends at the sheet's end record or with the stream, so a sheet that breaks off keeps the
    // cells read so far.
    while (records.Next(record) && record.type != 0x000A) {
      // Starts and ends are counted, as these may nest: start, start, end, end takes depth through
      // 1, 2, 1, 0. Otherwise the inner end record would be taken for the sheet's own.
      if (record.type == 0x0809) {
        // A chart or object embedded in the sheet, with cells of its own: skipped.
        for (int depth = 1; depth > 0 && records.Next(record);)
          depth += record.type == 0x0809 ? 1 : record.type == 0x000A ? -1 : 0;
        continue;
      }
      const std::uint8_t* p = record.data;
      const std::size_t size = record.size;
      // Row, column and format index take six bytes; a shorter record holds no cell. This also
      // keeps size - 6 below from wrapping. STRING is let through because it has no such fields.
      if (size < 6 && record.type != 0x0207) continue;
      const std::size_t row = size >= 6 ? U16(p) : 0, column = size >= 6 ? U16(p + 2) : 0;
      const std::size_t xf = size >= 6 ? U16(p + 4) : 0;
      switch (record.type) {
        case 0x00FD:  // LABELSST
          if (size >= 10) {
            const std::uint32_t at = U32(p + 6);
            // The index is checked here because the table holds just the strings that were really
            // read, whatever count the file claims.
            if (at >= strings_.size())
              FailDamaged(label_,
                          "第 " + std::to_string(row + 1) + " 行的单元格引用的共享字符串不存在");
            put(row, column, strings_[at], false);
          }
          break;
        case 0x0204:  // LABEL
        case 0x00D6:  // RSTRING
          text.clear();
          String(p + 6, size - 6, text, biff8_);
          put(row, column, text, false);
          break;
        case 0x0203:  // NUMBER
          if (size >= 14) number(row, column, xf, F64(p + 6));
          break;
        case 0x027E:  // RK
          if (size >= 10) number(row, column, xf, RkValue(U32(p + 6)));
          break;
        case 0x00BD:  // MULRK
          // After row and first column come six bytes a cell, and the last two bytes are no cell.
          // A record of 24 bytes is read at 4, 10 and 16: three cells, in neighbouring columns.
          for (std::size_t at = 4, c = column; at + 6 <= size - 2; at += 6, ++c)
            number(row, c, U16(p + at), RkValue(U32(p + at + 2)));
          break;
        case 0x0205:  // BOOLERR
          // Byte 7 tells an error from a truth value, byte 6 holds which one.
          if (size >= 8)
            put(row, column, p[7] != 0 ? ErrorText(p[6]) : p[6] != 0 ? "TRUE" : "FALSE", false);
          break;
        case 0x0006:  // FORMULA, its cached result
        case 0x0406:
          // Forgets an earlier formula still waiting for its text, so that a later STRING cannot
          // land in the wrong cell.
          formulaString = false;
          if (size < 14) break;
          // The eight bytes from 6 hold the result. Ending in FFFF they would be no number as a
          // double, so that pattern marks another kind, told by byte 6; a kind not handled below
          // leaves no cell.
          if (U16(p + 12) != 0xFFFF) {
            number(row, column, xf, F64(p + 6));
          } else if (p[6] == 0) {
            formulaString = true;  // its text is the STRING record that follows
            formulaRow = row;
            formulaColumn = column;
          } else if (p[6] == 1) {
            put(row, column, p[8] != 0 ? "TRUE" : "FALSE", false);
          } else if (p[6] == 2) {
            put(row, column, ErrorText(p[8]), false);
          }
          break;
        case 0x0207:  // STRING
          if (formulaString) {
            text.clear();
            String(p, size, text, biff8_);
            put(formulaRow, formulaColumn, text, false);
          }
          // One STRING answers one formula; a second in a row is ignored.
          formulaString = false;
          break;
        default:
          break;
      }
    }
    // NextRow needs the rows in rising order, and records need not come so. The sort must be
    // stable: two records of one cell stay in file order, which lets the later one win.
    std::stable_sort(cells.begin(), cells.end(), [](const BiffCell& a, const BiffCell& b) {
      return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    return cells;
  }

 private:
  [[noreturn]] void Damaged() { Fail(label_ + "不是有效的 Excel 97-2003 工作簿，或已损坏。"); }

  // A string with a 16-bit length: BIFF8's flags and characters, BIFF5's
  // bytes in the code page.
  void String(const std::uint8_t* p, std::size_t size, std::string& out, bool biff8) {
    if (size < 2) return;
    const std::size_t count = U16(p);
    if (!biff8) {
      // The count is held to the bytes present, here and for the BIFF8 forms below, so a wrong
      // length shortens the text instead of reading past the record.
      codepage_.Append(p + 2, std::min(count, size - 2), out);
      return;
    }
    if (size < 3) return;
    const std::uint8_t flags = p[2];
    std::size_t at = 3;
    // These two fields stand between the flags and the characters; what they describe comes after
    // the text and is not read. Flags 0x0D put the characters at 3 + 2 + 4 = 9, two bytes each.
    if (flags & 0x08) at += 2;  // rich text runs
    if (flags & 0x04) at += 4;  // East Asian phonetic data
    // Without this, size - at would wrap to a huge number.
    if (at > size) return;
    if (flags & 1)
      AppendUtf16(p + at, std::min(count, (size - at) / 2), out);
    else
      for (std::size_t i = 0; i < std::min(count, size - at); ++i) AppendUtf8(p[at + i], out);
  }

  // A sheet name: BIFF8's 8-bit length and flags, BIFF5's length and bytes.
  void ShortString(const std::uint8_t* p, std::size_t size, std::string& out) {
    if (size < 1) return;
    const std::size_t count = p[0];
    if (!biff8_) {
      codepage_.Append(p + 1, std::min(count, size - 1), out);
      return;
    }
    if (size < 2) return;
    if (p[1] & 1)
      AppendUtf16(p + 2, std::min(count, (size - 2) / 2), out);
    else
      for (std::size_t i = 0; i < std::min(count, size - 2); ++i) AppendUtf8(p[2 + i], out);
  }

  // Reads from the stream's start to the first end record. The version comes first, since it
  // decides how strings are laid out. BIFF5 names and format codes are decoded as they are met,
  // with the code page set by then.
  void ReadGlobals() {
    Records records(stream_);
    Record record;
    if (!records.Next(record) || record.type != 0x0809 || record.size < 4) Damaged();
    const std::uint16_t version = U16(record.data);
    if (version != 0x0500 && version != 0x0600) Damaged();
    biff8_ = version == 0x0600;
    // Formats and the cell formats that refer to them are gathered first and matched after the
    // loop, so their order in the file does not matter.
    std::vector<std::pair<int, std::string>> formats;
    std::vector<int> xfs;
    while (records.Next(record) && record.type != 0x000A) {
      const std::uint8_t* p = record.data;
      const std::size_t size = record.size;
      switch (record.type) {
        case 0x002F:  // FILEPASS: the rest is encrypted
          // Fail does not return, so this case does not run on into the next.
          Fail(EncryptedMessage(label_));
        case 0x003D:  // WINDOW1, the first: the active tab
          if (size >= 12 && !window_) active = U16(p + 10);
          // Set even when the record was too short to use: later windows never change the active
          // tab.
          window_ = true;
          break;
        case 0x0042:  // CODEPAGE
          if (size >= 2) codepage_.Set(U16(p));
          break;
        case 0x0022:  // DATEMODE
          if (size >= 2) date1904_ = U16(p) == 1;
          break;
        case 0x041E:  // FORMAT
          // BIFF8 gives the code a 16-bit length and flags, which String reads; BIFF5 gives a
          // single length byte at 2, with the text from 3.
          if (size >= 3) {
            std::string code;
            if (biff8_)
              String(p + 2, size - 2, code, true);
            else
              codepage_.Append(p + 3, std::min<std::size_t>(p[2], size - 3), code);
            formats.emplace_back(U16(p), std::move(code));
          }
          break;
        case 0x00E0:  // XF
          // Kept in file order, because cells refer to an entry by its position.
          if (size >= 4) xfs.push_back(U16(p + 2));
          break;
        case 0x0085:  // BOUNDSHEET
          if (size >= 6) {
            BiffSheet sheet;
            sheet.offset = U32(p);
            sheet.worksheet = p[5] == 0;
            // Either of the two low bits hides the sheet.
            sheet.hidden = (p[4] & 3) != 0;
            ShortString(p + 6, size - 6, sheet.name);
            sheets.push_back(std::move(sheet));
          }
          break;
        case 0x00FC: {  // SST
          // The record's own bytes are the first piece. Taking the CONTINUE records here also
          // moves the reader past them, so the loop goes on after the table.
          std::vector<std::pair<const std::uint8_t*, std::size_t>> pieces{{p, size}};
          records.Continues(pieces);
          ReadStrings(Pieces(std::move(pieces)));
          break;
        }
        default:
          break;
      }
    }
    for (const int id : xfs) {
      std::string_view code;
      // Runs through to the end, so of two formats with one id the later counts. An id without a
      // format goes to FormatKind with an empty code.
      for (const auto& [formatId, text] : formats)
        if (formatId == id) code = text;
      kinds_.push_back(FormatKind(id, code));
    }
  }

  void ReadStrings(Pieces pieces) {
    // The first of the two opening counts is not used; the second only sizes the reservation
    // below.
    pieces.Skip(4);
    const std::uint32_t unique = pieces.Long();
    // The count may be wrong; the strings end where the record does.
    strings_.reserve(std::min<std::uint32_t>(unique, 1u << 20));
    while (!pieces.Ended()) {
      pieces.Begin();
      const std::size_t count = pieces.Short();
      const std::uint8_t flags = pieces.Byte();
      // Both lengths stand before the characters and their data after them, so they are read now
      // and used once the text is done.
      const std::size_t runs = flags & 0x08 ? pieces.Short() : 0;
      const std::size_t phonetic = flags & 0x04 ? pieces.Long() : 0;
      std::string text;
      pieces.Characters(count, (flags & 1) != 0, text);
      // A run takes four bytes: 3 runs and 20 phonetic bytes skip 32. An error here would shift
      // the start of every string after it.
      pieces.Skip(runs * 4 + phonetic);
      // One text over the limit fails the whole workbook; it is not shortened.
      if (text.size() > kCellByteLimit) Damaged();
      // Empty strings are stored too, since cells refer to a string by its position.
      strings_.push_back(std::move(text));
    }
  }

  // Kept for the object's whole life, as ReadSheet goes back to it for each sheet.
  std::string stream_;
  std::string label_;
  bool biff8_ = true, date1904_ = false, window_ = false;
  CodePage codepage_;
  std::vector<std::string> strings_;
  std::vector<NumberKind> kinds_;
};

// The OLE2 container's workbook stream ("Workbook", or "Book" for BIFF5);
// an encrypted Office document is an OLE2 file holding "EncryptedPackage".
std::string WorkbookStream(const std::filesystem::path& file, const std::string& label) {
  static std::once_flag initialised;
  // Once for the process, even when several threads open their first workbook together.
  std::call_once(initialised, [] { gsf_init(); });
  GError* error = nullptr;
  GsfPointer<GsfInput> input(gsf_input_stdio_new(file.c_str(), &error));
  if (error != nullptr) g_error_free(error);
  // A GError pointer must be null again before the next call is given it. The error's text is not
  // used: a null result is what decides.
  error = nullptr;
  if (input == nullptr) Fail(label + "不是有效的 Excel 97-2003 工作簿，或已损坏。");
  GsfPointer<GsfInfile> ole(gsf_infile_msole_new(input.get(), &error));
  if (error != nullptr) g_error_free(error);
  if (ole == nullptr) Fail(label + "不是有效的 Excel 97-2003 工作簿，或已损坏。");
  const int children = gsf_infile_num_children(ole.get());
  int workbook = -1, book = -1;
  // Looks through all the entries before choosing, so an encrypted package is reported even if a
  // workbook stream stands before it.
  for (int i = 0; i < children; ++i) {
    const char* name = gsf_infile_name_by_index(ole.get(), i);
    if (SameName(name, "EncryptedPackage")) Fail(EncryptedMessage(label));
    if (SameName(name, "Workbook")) workbook = i;
    if (SameName(name, "Book")) book = i;
  }
  // Where a container holds both streams, "Workbook" is read.
  const int chosen = workbook >= 0 ? workbook : book;
  if (chosen < 0) Fail(label + "不是有效的 Excel 97-2003 工作簿，或已损坏。");
  GsfPointer<GsfInput> stream(gsf_infile_child_by_index(ole.get(), chosen));
  if (stream == nullptr) Fail(label + "不是有效的 Excel 97-2003 工作簿，或已损坏。");
  const gsf_off_t size = gsf_input_size(stream.get());
  // Checked before the buffer is made, as the size comes from the file; 2 GiB is the most taken.
  if (size < 0 || static_cast<std::uint64_t>(size) > (std::uint64_t{1} << 31))
    Fail(label + "不是有效的 Excel 97-2003 工作簿，或已损坏。");
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // An empty stream is not read, so no null result is mistaken for a failure; BiffBook then
  // rejects it for want of a first record.
  if (size > 0 && gsf_input_read(stream.get(), static_cast<std::size_t>(size),
                                 reinterpret_cast<guint8*>(bytes.data())) == nullptr)
    Fail(label + "不是有效的 Excel 97-2003 工作簿，或已损坏。");
  return bytes;
}

// Gives a sheet row by row. SelectSheet loads all its cells, sorted; NextRow walks them once, at_
// being the next cell and row_ the number of the next row. Choosing a sheet again starts it over.
class XlsTable : public TableReader {
 public:
  XlsTable(std::string stream, std::string label)
      : label_(std::move(label)), book_(std::move(stream), label_) {
    for (const BiffSheet& sheet : book_.sheets) {
      names_.push_back(Utf8ToCodePage(sheet.name));
      hidden_.push_back(sheet.hidden);
    }
    if (names_.empty()) Fail(label_ + "中没有工作表。");
    // An active tab beyond the list falls back to the first sheet.
    active_ = book_.active < names_.size() ? book_.active : 0;
    // Leaves the reader ready for NextRow without a choice of sheet.
    SelectSheet(0);
  }

  std::vector<std::string> SheetNames() const override { return names_; }

  void SelectSheet(std::size_t index) override {
    // Must come before ReadSheet, which uses the index unchecked.
    if (index >= names_.size())
      Fail(label_ + "中没有第 " + std::to_string(index + 1) + " 个工作表。");
    cells_ = book_.ReadSheet(index);
    at_ = 0;
    row_ = 0;
  }

  bool NextRow(TableRow& row) override {
    // Ends with the last cell, so empty rows below it are not given.
    if (at_ >= cells_.size()) return false;
    row.clear();
    longColumns_.clear();
    // A row without cells still comes out, empty, so that row numbers hold: with cells in rows 0
    // and 3, four calls return true and the second and third leave `row` empty.
    for (; at_ < cells_.size() && cells_[at_].row == row_; ++at_) {
      const BiffCell& cell = cells_[at_];
      // Columns skipped on the way stay empty: a lone cell in column 4 makes a row of five.
      if (row.size() <= cell.column) row.resize(cell.column + 1u);
      std::string& text = row[cell.column];
      text.clear();
      text_.Append(cell.text, text);
      // A later record of the same cell replaces the text and the mark of the earlier, so a column
      // counts once at most.
      longColumns_.erase(std::remove(longColumns_.begin(), longColumns_.end(), cell.column),
                         longColumns_.end());
      if (cell.longNumber) longColumns_.push_back(cell.column);
    }
    longNumbers_ += longColumns_.size();
    ++row_;
    return true;
  }

 private:
  // Must stay above book_: members are initialised in this order, and book_ is built with the
  // label.
  std::string label_;
  BiffBook book_;
  std::vector<std::string> names_;
  std::vector<BiffCell> cells_;
  CellText text_;
  std::size_t at_ = 0;
  std::uint32_t row_ = 0;
};

}  // namespace

std::unique_ptr<TableReader> XlsReader(const std::filesystem::path& file) {
  FileSource(file);  // a file that cannot be read says so as any other
  const std::string label = Quote(file.string());
  // The whole stream is in memory by now; reading rows does not go back to the file.
  return std::make_unique<XlsTable>(WorkbookStream(file, label), label);
}

// For a workbook stream already taken out of its container; from here on it is read just as one
// from a file.
std::unique_ptr<TableReader> XlsStreamReader(std::string stream, std::string label) {
  return std::make_unique<XlsTable>(std::move(stream), std::move(label));
}

}  // namespace brisalo::tables
