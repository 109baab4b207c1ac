#include "cli/rowpath.h"

#include "cli/inputrows.h"
#include "formats/delimited.h"
#include "formats/json.h"
#include "idtool/entrylist.h"
#include "idtool/spreadsheet.h"
#include "idtool/texts.h"
#include "phonetool/listlookup.h"
#include "phonetool/phoneindex.h"
#include "phonetool/phonetable.h"
#include "phonetool/texts.h"
#include "text/codepage.h"
#include "text/shortcopy.h"
#include "text/textform.h"
#include "text/textlist.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

namespace brisalo::cli {

using rows::Fault;
using rows::ProcessId;
using rows::ProcessPhone;

char* ByteBuffer::Room(std::size_t more) {
  if (capacity_ - size_ < more) {
    const std::size_t capacity = std::max(2 * capacity_, size_ + more);
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }
  return bytes_.get() + size_;
}

void ByteBuffer::Reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
}

std::vector<std::string> AnswerNames(Command command) {
  if (command == Command::kPhone) {
    return {CodePageToUtf8(phonetool_text::kColumnPlace),
            CodePageToUtf8(phonetool_text::kColumnCarrier),
            CodePageToUtf8(phonetool_text::kColumnNote)};
  }
  return {CodePageToUtf8(idtool_text::kColumnRegion), CodePageToUtf8(idtool_text::kColumnBirthDate),
          CodePageToUtf8(idtool_text::kColumnSex), CodePageToUtf8(idtool_text::kColumnNumber18),
          CodePageToUtf8(idtool_text::kColumnValidity)};
}

std::string ListColumnName(Command command) {
  return CodePageToUtf8(command == Command::kPhone ? phonetool_text::kColumnNumber
                                                   : idtool_text::kColumnEntry);
}

void ProcessBatch(const Layout& layout, Batch& batch) {
  batch.out.clear();
  batch.cells.clear();
  batch.rowSizes.clear();
  batch.records = batch.written = 0;
  batch.badRecord = std::string::npos;
  batch.fault = Fault::kNone;
  if (layout.command == Command::kPhone) {
    ProcessPhone(layout, batch);
  } else {
    ProcessId(layout, batch);
  }
}

std::string HeaderLine(const Layout& layout) {
  if (layout.format == OutputFormat::kNdjson || layout.format == OutputFormat::kXlsx) return {};
  const char separator = layout.format == OutputFormat::kTsv ? '\t' : ',';
  std::string line;
  for (std::size_t i = 0; i < layout.names.size(); ++i) {
    if (i > 0) line.push_back(separator);
    PutDelimitedField(line, layout.gbk ? Utf8ToGbkText(layout.names[i]) : layout.names[i],
                      separator);
  }
  line.push_back('\n');
  return line;
}

}  // namespace brisalo::cli
