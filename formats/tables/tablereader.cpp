/*
 * Decides which reader opens a table file and holds what the readers share: the messages of their
 * errors and the writing of stored numbers as text. The format comes from the file's extension
 * first, and the leading bytes are read when that says nothing. OpenTable then gives null for an
 * unknown format, while TableReader::Open reads it as delimited text. The two AppendNumber
 * functions add to the caller's string and return whether the number has 16 digits or more, the
 * sort that LongNumberNote words a warning about.
 */
#include "formats/tables/tablereader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "formats/tables/tableparts.h"
#include "platform/files.h"

namespace brisalo {
namespace tables {

std::string Quote(const std::string& name) { return "“" + name + "”"; }

void Fail(const std::string& message) { throw TableError(message); }

// The limits are kept in bytes; the shift by 20 turns them into the MB shown.
void FailTooWide(const std::string& label, std::uint64_t row) {
  Fail(label + "第 " + std::to_string(row) + " 行超过 " + std::to_string(kColumnLimit) + " 列或 " +
       std::to_string(kRowByteLimit >> 20) + " MB，不能作为表格读取。");
}

// With `quotes`, the message adds that an unclosed quote may be the cause, since such a quote
// makes one cell of all that follows.
void FailCellTooLarge(const std::string& label, std::uint64_t row, bool quotes) {
  Fail(label + "第 " + std::to_string(row) + " 行有一个单元格超过 " +
       std::to_string(kCellByteLimit >> 20) + " MB" + (quotes ? "（也可能是引号没有结束）" : "") +
       "，不能作为表格读取。");
}

void FailTooManySheets(const std::string& label) {
  Fail(label + "中的工作表超过 " + std::to_string(kSheetLimit) + " 个，不能作为表格读取。");
}

std::string EncryptedMessage(const std::string& label) {
  return label + "设有密码，无法读取。请先在电子表格程序中取消密码，另存后再导入。";
}

namespace {

// An integer written as digits alone, with an optional minus sign.
bool IsPlainInteger(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  // An empty text or a lone "-" is refused, so a caller may rely on at least one digit.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Whole numbers are copied digit by digit and not through a double, which would lose digits past
// about 17. Leading zeros go before the count: "-007" gives "-7", "-0" gives "0", and sixteen
// digits that start with a zero are not a long number.
bool AppendNumber(std::string_view stored, std::string& out) {
  while (!stored.empty() && (stored.front() == ' ' || stored.front() == '+'))
    stored.remove_prefix(1);
  while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
  if (IsPlainInteger(stored)) {
    const bool negative = stored.front() == '-';
    std::string_view digits = stored.substr(negative ? 1 : 0);
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (negative && digits != "0") out += '-';
    out += digits;
    return digits.size() >= 16;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(stored.data(), stored.data() + stored.size(), value);
  // Text that is not a number to its last character, such as "12abc", or is out of a double's
  // range, such as "1e999", is kept as it stands, without the outer spaces and leading plus signs.
  if (error != std::errc() || end != stored.data() + stored.size() || stored.empty()) {
    out += stored;
    return false;
  }
  return AppendNumber(value, out);
}

bool AppendNumber(double value, std::string& out) {
  // Fixed notation can be long: the smallest double, 5e-324, takes 326 characters.
  char text[400];
  if (!std::isfinite(value)) {
    out += std::isnan(value) ? "NaN" : value < 0 ? "-Infinity" : "Infinity";
    return false;
  }
  if (value == 0) value = 0;  // no "-0"
  // From 1e15 on an integer has at least 16 digits, so the branch below can report a long number
  // without counting.
  if (value != std::trunc(value) || std::fabs(value) < 1e15) {
    // The shortest decimal that reads back as the value; an integer has no
    // fraction to write.
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    out.append(text, end);
    return false;
  }
  // A large integer: the shortest digits that read back as the value, then
  // zeros to the units: the digits the spreadsheet stored, not the binary
  // value's tail. Only what to_chars wrote is read: the buffer holds the
  // bytes of earlier numbers beyond it.
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  const std::string_view written(text, static_cast<std::size_t>(end - text));
  const std::size_t e = written.find('e');
  const std::string_view exponentText = written.substr(e + 1);
  int exponent = 0;
  // from_chars takes no plus sign, which to_chars writes before the exponent, so it is stepped
  // over.
  std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                  exponentText.data() + exponentText.size(), exponent);
  std::size_t digits = 0;
  for (const char c : written.substr(0, e)) {
    if (c == '-') out += c;
    if (c >= '0' && c <= '9') {
      out += c;
      ++digits;
    }
  }
  // An exponent of n means n + 1 digits before the point. 1.5e20 is written "1.5e+20": two digits
  // are copied and 19 zeros follow, 21 digits in all.
  if (static_cast<std::size_t>(exponent + 1) > digits)
    out.append(static_cast<std::size_t>(exponent + 1) - digits, '0');
  return true;
}

}  // namespace tables

namespace {

std::string Lower(std::string text) {
  // tolower is undefined for negative values, which a plain char may hold in a non-ASCII name,
  // hence the unsigned char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// A known extension settles the format whatever the bytes are. With the bytes left out, kNone
// means that the name did not tell, which is the callers' cue to read them.
TableFormat TableFormatOf(const std::filesystem::path& file, std::string_view firstBytes) {
  const std::string extension = Lower(file.extension().string());
  if (extension == ".xlsx" || extension == ".xlsm") return TableFormat::kXlsx;
  if (extension == ".ods") return TableFormat::kOds;
  if (extension == ".xls") return TableFormat::kXls;
  if (extension == ".csv" || extension == ".tsv") return TableFormat::kCsv;
  // A zip known by its bytes alone is taken for .xlsx; an .ods is recognised by its name. Fewer
  // bytes than a signature simply do not match.
  if (firstBytes.substr(0, 4) == std::string_view("PK\x03\x04", 4)) return TableFormat::kXlsx;
  if (firstBytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
    return TableFormat::kXls;
  return TableFormat::kNone;
}

std::unique_ptr<TableReader> TableReader::Open(const std::filesystem::path& file,
                                               TableFormat format) {
  switch (format) {
    case TableFormat::kXlsx:
      return tables::XlsxReader(file);
    case TableFormat::kOds:
      return tables::OdsReader(file);
    case TableFormat::kXls:
      return tables::XlsReader(file);
    case TableFormat::kCsv:
    case TableFormat::kNone:
      break;
  }
  // kNone ends up here too. The separator 0 leaves it to be found from the first lines.
  return tables::CsvReader(tables::FileSource(file), tables::Quote(file.string()), 0);
}

namespace {

// The first bytes that tell a zip or an OLE2 file.
std::string FirstBytes(const std::filesystem::path& file) {
  std::string first(8, '\0');
  // Cut to what was read, so that a shorter file leaves no zero bytes at the end.
  first.resize(tables::FileSource(file)->Read(first.data(), first.size()));
  return first;
}

}  // namespace

std::unique_ptr<TableReader> OpenTable(const std::filesystem::path& file) {
  TableFormat format = TableFormatOf(file);
  if (format == TableFormat::kNone) {
    try {
      format = TableFormatOf(file, FirstBytes(file));
    } catch (const FileOpenError&) {
      return nullptr;
    }
  }
  if (format == TableFormat::kNone) return nullptr;
  return TableReader::Open(file, format);
}

// Unlike in OpenTable, a file that cannot be opened for its first bytes throws here.
std::unique_ptr<TableReader> TableReader::Open(const std::filesystem::path& file) {
  const TableFormat byName = TableFormatOf(file);
  return Open(file, byName != TableFormat::kNone ? byName : TableFormatOf(file, FirstBytes(file)));
}

std::unique_ptr<TableReader> TableReader::FromText(std::string bytes, char separator) {
  return tables::CsvReader(std::make_unique<tables::MemorySource>(std::move(bytes)), "所给的文本",
                           separator);
}

std::string LongNumberNote(std::size_t count, const std::vector<std::uint64_t>& rows) {
  if (count == 0) return {};
  std::string note = "有 " + std::to_string(count) + " 个号码以数值形式保存，末几位可能已丢失。";
  if (rows.empty()) return note;
  note += "第 ";
  for (std::size_t i = 0; i < rows.size(); ++i)
    note += (i > 0 ? "、" : "") + std::to_string(rows[i]);
  // The rows named are compared with the count of numbers, not of rows: 5 numbers with rows 3 and
  // 7 end in "第 3、7 行……", 2 numbers with the same rows in "第 3、7 行。".
  return note + (rows.size() < count ? " 行……" : " 行。");
}

}  // namespace brisalo
