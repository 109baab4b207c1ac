// The list's cell reader on any bytes: the masked cell keeps every byte but
// the digits it hides, the numbers are digits, a cell of plain digits reads as
// the quick path takes it, and the lookup gives a kept answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "phonetool/listlookup.h"
#include "phonetool/phonecell.h"
#include "phonetool/phoneindex.h"
#include "phonetool/phonetable.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
  for (const char c : text)
    if (!IsDigit(c)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view cell(reinterpret_cast<const char*>(data), size);
  static brisalo::PhoneCellReader reader;
  reader.Read(cell);
  const std::string masked = reader.Masked(cell);
  if (masked.size() != cell.size()) std::abort();
  for (std::size_t i = 0; i < cell.size(); ++i)
    if (masked[i] != cell[i] && !(masked[i] == '*' && IsDigit(cell[i])) &&
        !(i > 0 && cell[i - 1] == '\xA3' && masked[i] == '\xAA'))
      std::abort();
  for (std::size_t k = 0; k < reader.Count(); ++k) {
    const brisalo::CellNumber& number = reader.Number(k);
    const std::string_view digits =
        std::string_view(number.number).substr(number.number.starts_with('+') ? 1 : 0);
    if (digits.empty() || !AllDigits(digits) || !AllDigits(number.extension)) std::abort();
    if (number.hideFrom > number.hideTo || number.hideTo > number.number.size()) std::abort();
  }
  // A cell of plain digits at home: the quick path's kind is the reader's.
  if (!cell.empty() && AllDigits(cell) && !cell.starts_with("00") && !cell.starts_with("86")) {
    const brisalo::NumberKind kind = brisalo::KindOfDigits(cell);
    if ((kind == brisalo::kNoNumber) != (reader.Count() == 0)) std::abort();
    if (reader.Count() > 0 &&
        (reader.Count() != 1 || reader.Number(0).number != cell || reader.Number(0).kind != kind))
      std::abort();
  }
  static const std::unique_ptr<const brisalo::PhoneIndex> index = brisalo::BuiltInPhoneIndex();
  // Made anew now and then: each new answer is kept, and inputs make many.
  static std::unique_ptr<brisalo::ListLookup> lookup;
  static std::size_t inputs = 0;
  if (inputs++ % 20000 == 0) lookup = std::make_unique<brisalo::ListLookup>(*index);
  const std::uint32_t id = lookup->LookCell(cell);
  if (id >= lookup->AnswerCount() || lookup->LookCell(cell) != id) std::abort();
  return 0;
}
