#include "phonetool/phonecell.h"

#include <algorithm>
#include <array>

#include "data/embedded.h"
#include "phonetool/numberclean.h"
#include "phonetool/texts.h"

namespace brisalo {
namespace {

// The lengths of local numbers under each area code, from the built-in list
// (kSeven, kEight or both), by the digits after the leading 0 (two of them for 010 and
// 02x, three for the others).
constexpr std::uint8_t kSeven = 1;
constexpr std::uint8_t kEight = 2;

class AreaCodes {
 public:
  AreaCodes() {
    const std::string_view csv = AreaCodeBytes();
    std::size_t at = csv.find('\n');
    while (at != std::string_view::npos && at + 1 < csv.size()) {
      const std::size_t start = at + 1;
      at = csv.find('\n', start);
      const std::string_view line =
          csv.substr(start, at == std::string_view::npos ? at : at - start);
      const std::size_t comma = line.find(',');
      const std::size_t last = line.rfind(',');
      if (comma == std::string_view::npos || comma < 3 || comma > 4 || line[0] != '0') continue;
      std::uint8_t lengths = 0;
      for (const char c : line.substr(last + 1))
        if (c == '7' || c == '8') lengths |= c == '7' ? kSeven : kEight;
      unsigned code = 0;
      for (std::size_t i = 1; i < comma; ++i)
        code = code * 10 + static_cast<unsigned>(line[i] - '0');
      (comma == 3 ? two_ : three_)[code % 1000] = lengths;
    }
  }
  // The area code's length with its 0 and the local lengths, or {0, 0}
  // when the digits start with no known code; `digits` starts with 0.
  std::pair<std::size_t, std::uint8_t> Of(std::string_view digits) const {
    if (digits.size() >= 3) {
      const unsigned two = Value(digits.substr(1, 2));
      if (two < 100 && two_[two] != 0) return {3, two_[two]};
    }
    if (digits.size() >= 4) {
      const unsigned three = Value(digits.substr(1, 3));
      if (three < 1000 && three_[three] != 0) return {4, three_[three]};
    }
    return {0, 0};
  }

 private:
  static unsigned Value(std::string_view digits) {
    unsigned value = 0;
    for (const char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
    return value;
  }
  std::array<std::uint8_t, 1000> two_{};
  std::array<std::uint8_t, 1000> three_{};
};

const AreaCodes& Areas() {
  static const AreaCodes areas;
  return areas;
}

// How far a run of digits is from a whole number of its kind: too short, whole
// but possibly longer, whole, or past every length the kind has.
enum class Fill { kShort, kGrows, kWhole, kOver };

Fill FillIn(std::size_t size, std::size_t low, std::size_t high) {
  if (size < low) return Fill::kShort;
  if (size < high) return Fill::kGrows;
  return size == high ? Fill::kWhole : Fill::kOver;
}

bool IsEmergency(std::string_view digits) {
  return digits == "110" || digits == "119" || digits == "120" || digits == "122";
}

Fill FillOf(std::string_view d) {
  const std::size_t n = d.size();
  if (n < 2) return Fill::kShort;
  switch (d[0]) {
    case '0': {
      if (n < 4) return Fill::kShort;
      const auto [area, lengths] = Areas().Of(d);
      if (area == 0) return FillIn(n, 10, 12);
      return FillIn(n, area + ((lengths & kSeven) != 0 ? 7 : 8),
                    area + ((lengths & kEight) != 0 ? 8 : 7));
    }
    case '1':
      if (d[1] >= '3') return FillIn(n, 11, 11);
      if (n < 3) return Fill::kShort;
      if (d.starts_with("100")) return FillIn(n, 5, 5);
      if (d.starts_with("106")) return FillIn(n, 8, 20);
      if (d.starts_with("11") && n == 3) return IsEmergency(d) ? Fill::kWhole : Fill::kShort;
      if (d.starts_with("12")) return FillIn(n, 3, 5);
      return FillIn(n, 7, 12);
    case '9':
      if (d[1] == '5' || d[1] == '6') return FillIn(n, 5, 8);
      return FillIn(n, 7, 12);
    default:
      if (d.starts_with("400") || d.starts_with("800")) return FillIn(n, 10, 10);
      return FillIn(n, 7, 8);
  }
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The character at `at`: its size in bytes, and the ASCII digit or sign it stands for.
struct Char {
  std::size_t size;
  char ascii;  // the digit, '+', a joiner ' ' '-' '.' '(' or a separator ';', else 0
};

Char CharAt(std::string_view cell, std::size_t at) {
  const auto byte = static_cast<unsigned char>(cell[at]);
  if (byte < 0x80) {
    switch (byte) {
      case '\t':
      case '\r':
      case '\n':
        return {1, byte == '\t' ? ' ' : ';'};
      case '[':
      case '{':
        return {1, '('};
      case ']':
      case '}':
        return {1, ')'};
      case ',':
      case '/':
      case '|':
        return {1, ';'};
      default:
        return {1, static_cast<char>(byte)};
    }
  }
  if (byte < 0x81 || byte > 0xFE || at + 1 >= cell.size()) return {1, 0};
  const auto trail = static_cast<unsigned char>(cell[at + 1]);
  if (byte == 0xA3) {
    if (trail >= 0xB0 && trail <= 0xB9) return {2, static_cast<char>('0' + (trail - 0xB0))};
    switch (trail) {
      case 0xAB:
        return {2, '+'};
      case 0xAD:
        return {2, '-'};
      case 0xAE:
        return {2, '.'};
      case 0xA8:
      case 0xDB:
        return {2, '('};
      case 0xA9:
      case 0xDD:
        return {2, ')'};
      case 0xBB:  // ；
      case 0xAC:  // ，
      case 0xAF:  // ／
      case 0xFC:  // ｜
        return {2, ';'};
      case 0xBA:
        return {2, ':'};
      case 0xA3:
        return {2, '#'};
    }
  } else if (byte == 0xA1) {
    switch (trail) {
      case 0xA1:
        return {2, ' '};
      case 0xA2:  // 、
        return {2, ';'};
      case 0xBE:
      case 0xB2:
        return {2, '('};
      case 0xBF:
      case 0xB3:
        return {2, ')'};
    }
  }
  return {2, 0};
}

bool IsJoiner(char c) { return c == ' ' || c == '-' || c == '.' || c == '(' || c == ')'; }

// The length of an extension's mark at `at` ("转", "分机", "ext.", "ext", "x", "#"), or 0.
std::size_t MarkAt(std::string_view cell, std::size_t at) {
  const std::string_view rest = cell.substr(at);
  if (rest.starts_with("\xD7\xAA")) return 2;          // 转
  if (rest.starts_with("\xB7\xD6\xBB\xFA")) return 4;  // 分机
  if (rest.size() >= 3 && (rest[0] | 0x20) == 'e' && (rest[1] | 0x20) == 'x' &&
      (rest[2] | 0x20) == 't')
    return rest.size() >= 4 && rest[3] == '.' ? 4 : 3;
  if (rest.starts_with("x") || rest.starts_with("X") || rest.starts_with("#")) return 1;
  if (rest.starts_with("\xA3\xA3") || rest.starts_with("\xA3\xD8") || rest.starts_with("\xA3\xF8"))
    return 2;  // full-width #, X, x
  return 0;
}

constexpr std::size_t kMaxExtension = 8;

// The digits a mask hides of a number as dialled at home: a mobile's four
// after its first three, a fixed line's local digits but its first and last
// three; numbers of services and firms stay whole.
std::pair<std::size_t, std::size_t> HiddenOf(std::string_view d, NumberKind kind) {
  if (kind != NumberKind::kLookUp && kind != NumberKind::kWrongLength) return {0, 0};
  std::size_t keep = 0;
  if (d.size() >= 2 && d[0] == '1' && d[1] >= '3') {
    if (d.size() < 8) return {0, 0};
    return {3, std::min<std::size_t>(7, d.size() - 4)};
  }
  if (d.starts_with("0")) keep = Areas().Of(d).first;
  if (keep == 0 && d.starts_with("0")) keep = std::min<std::size_t>(4, d.size());
  const std::size_t from = keep + 1;
  if (d.size() < from + 4) return {0, 0};
  return {from, d.size() - 3};
}

}  // namespace

std::string_view NumberKindNote(NumberKind kind) {
  using namespace phonetool_text;
  switch (kind) {
    case NumberKind::kLookUp:
      return {};
    case NumberKind::kWrongLength:
      return kListWrongLength;
    case NumberKind::kHongKong:
      return kListHongKong;
    case NumberKind::kMacao:
      return kListMacao;
    case NumberKind::kTaiwan:
      return kListTaiwan;
    case NumberKind::kForeign:
      return kListForeign;
    case NumberKind::kNationwide:
      return kListNationwide;
    case NumberKind::kService:
      return kListService;
    case NumberKind::kCarrierService:
      return kListCarrierService;
    case NumberKind::kGovernment:
      return kListGovernment;
    case NumberKind::kEmergency:
      return kListEmergency;
    case NumberKind::kSmsPort:
      return kListSmsPort;
  }
  return {};
}

NumberKind KindOfDigits(std::string_view d) {
  const std::size_t n = d.size();
  if (n < 5 && !IsEmergency(d)) return kNoNumber;
  if (d.starts_with("106")) return n >= 8 && n <= 20 ? NumberKind::kSmsPort : kNoNumber;
  if (n > 12) return kNoNumber;
  if (d[0] == '0') {
    const auto [area, lengths] = Areas().Of(d);
    if (area == 0) return NumberKind::kLookUp;
    const std::size_t local = n - area;
    const bool fits =
        (local == 7 && (lengths & kSeven) != 0) || (local == 8 && (lengths & kEight) != 0);
    return fits ? NumberKind::kLookUp : NumberKind::kWrongLength;
  }
  if (d[0] == '1') {
    if (d[1] >= '3') return n == 11 ? NumberKind::kLookUp : NumberKind::kWrongLength;
    if (IsEmergency(d)) return NumberKind::kEmergency;
    if (d.starts_with("100") && n == 5) return NumberKind::kCarrierService;
    if (d.starts_with("12") && n == 5) return NumberKind::kGovernment;
    return NumberKind::kLookUp;
  }
  if ((d.starts_with("400") || d.starts_with("800")) && n == 10) return NumberKind::kNationwide;
  if ((d.starts_with("95") || d.starts_with("96")) && n <= 8) return NumberKind::kService;
  return NumberKind::kLookUp;
}

CellNumber& PhoneCellReader::Next() {
  if (count_ == numbers_.size()) numbers_.emplace_back();
  CellNumber& number = numbers_[count_++];
  number.number.clear();
  number.extension.clear();
  number.hideFrom = number.hideTo = 0;
  return number;
}

void PhoneCellReader::Read(std::string_view cell) {
  count_ = 0;
  hidden_.clear();
  blank_ = true;
  std::size_t at = 0;
  while (at < cell.size()) {
    const Char c = CharAt(cell, at);
    if (c.ascii != ' ') blank_ = false;
    const bool plusDigit =
        c.ascii == '+' && at + c.size < cell.size() && Digit(CharAt(cell, at + c.size).ascii);
    if (Digit(c.ascii) || plusDigit) {
      ReadRun(cell, at);
      SplitRun(cell, at);
    } else {
      at += c.size;
    }
  }
}

// Collects digits and the joiners between them from `at`, up to the last
// digit before anything else; `at` ends after that digit.
void PhoneCellReader::ReadRun(std::string_view cell, std::size_t& at) {
  digits_.clear();
  offsets_.clear();
  gaps_.clear();
  plus_ = CharAt(cell, at).ascii == '+';
  if (plus_) at += CharAt(cell, at).size;
  std::size_t end = at;
  bool tight = false;
  char sign = 0;
  std::size_t signs = 0;
  while (at < cell.size()) {
    const Char c = CharAt(cell, at);
    if (Digit(c.ascii)) {
      if (at != end && !digits_.empty())
        gaps_.push_back({digits_.size(), tight, signs == 1 ? sign : static_cast<char>(0)});
      digits_ += c.ascii;
      offsets_.push_back(static_cast<std::uint32_t>(at));
      at += c.size;
      end = at;
      tight = false;
      signs = 0;
    } else if (IsJoiner(c.ascii)) {
      if (c.ascii != ' ') {
        tight = true;
        sign = c.ascii;
        ++signs;
      }
      at += c.size;
    } else {
      break;
    }
  }
  at = end;
}

// Cuts the run into numbers, greedily: blanks part whole numbers, a hyphen
// and a few digits after a whole fixed line are its extension, and a mark
// after the run brings the last number its extension.
void PhoneCellReader::SplitRun(std::string_view cell, std::size_t& at) {
  // A date (2021-06-24) or an amount (380.00) is no number.
  if (gaps_.size() == 2 && gaps_[0].at == 4 && gaps_[0].sign != 0 && gaps_[0].sign != '(' &&
      gaps_[0].sign == gaps_[1].sign && digits_.size() - gaps_[1].at <= 2 &&
      gaps_[1].at - gaps_[0].at <= 2 && (digits_.starts_with("19") || digits_.starts_with("20")))
    return;
  if (!gaps_.empty() && gaps_.back().sign == '.' && digits_.size() - gaps_.back().at <= 2 &&
      digits_.size() < 11)
    return;

  std::size_t from = 0;
  std::size_t next = 0;  // the gap after the number's first group
  while (from < digits_.size()) {
    while (next < gaps_.size() && gaps_[next].at <= from) ++next;
    // After a country code the number is grown as it is at home.
    const std::string_view rest = std::string_view(digits_).substr(from);
    const bool plus = plus_ && from == 0;
    const bool home = plus ? rest.starts_with("86") : rest.starts_with("0086");
    const bool abroad =
        !home && (plus || (rest.size() > 2 && rest.starts_with("00") && rest[2] != '0'));
    const std::size_t national = from + (home ? (plus ? 2 : 4) : 0);
    const bool zero = home && national < digits_.size() && digits_[national] != '0' &&
                      !(digits_[national] == '1' && national + 1 < digits_.size() &&
                        digits_[national + 1] >= '3');
    const auto nationalTo = [&](std::size_t to) -> const std::string& {
      national_.clear();
      if (zero) national_ += '0';
      national_.append(digits_, national, to - national);
      return national_;
    };
    const auto fill = [&](std::size_t to) {
      if (!abroad) return FillOf(nationalTo(to));
      const std::string_view code = rest.substr(plus ? 0 : 2, to - from - (plus ? 0 : 2));
      if (code.starts_with("852") || code.starts_with("853")) return FillIn(code.size(), 11, 11);
      if (code.starts_with("886")) return FillIn(code.size(), 11, 12);
      return Fill::kShort;  // a number abroad runs to the end of its run
    };
    std::size_t to = next < gaps_.size() ? gaps_[next].at : digits_.size();
    std::string_view extension;
    while (next < gaps_.size()) {
      const Gap& gap = gaps_[next];
      const std::size_t after = next + 1 < gaps_.size() ? gaps_[next + 1].at : digits_.size();
      const Fill now = fill(to);
      const Fill grown = fill(after);
      if (gap.tight) {
        if (now != Fill::kShort && grown == Fill::kOver) {
          // A hyphen and a few digits after a whole fixed line: its extension.
          const bool lastGroup = next + 1 == gaps_.size() || !gaps_[next + 1].tight;
          if (!abroad && gap.sign == '-' && lastGroup && after - to <= 6 &&
              nationalTo(to).starts_with("0") && Areas().Of(national_).first != 0)
            extension = std::string_view(digits_).substr(to, after - to);
          break;
        }
      } else if (!(now == Fill::kShort ||
                   (now == Fill::kGrows && (grown == Fill::kWhole || grown == Fill::kGrows)))) {
        break;
      }
      to = after;
      ++next;
    }
    if (!extension.empty()) {
      Emit(from, to, extension);
      from = to + extension.size();
      continue;
    }
    if (to == digits_.size()) {
      // A mark after the run: 转, 分机, ext., x, #, and the extension's digits.
      std::size_t look = at;
      while (look < cell.size() && IsJoiner(CharAt(cell, look).ascii))
        look += CharAt(cell, look).size;
      const std::size_t mark = look < cell.size() ? MarkAt(cell, look) : 0;
      if (mark > 0) {
        look += mark;
        while (look < cell.size() &&
               (CharAt(cell, look).ascii == ' ' || CharAt(cell, look).ascii == ':' ||
                CharAt(cell, look).ascii == '.'))
          look += CharAt(cell, look).size;
        std::string digits;
        std::size_t end = look;
        while (end < cell.size() && Digit(CharAt(cell, end).ascii) &&
               digits.size() <= kMaxExtension) {
          digits += CharAt(cell, end).ascii;
          end += CharAt(cell, end).size;
        }
        if (!digits.empty() && digits.size() <= kMaxExtension) {
          at = end;
          Emit(from, to, digits);
          return;
        }
      }
    }
    Emit(from, to, {});
    from = to;
  }
}

void PhoneCellReader::Emit(std::size_t from, std::size_t to, std::string_view extension) {
  const std::string_view d = std::string_view(digits_).substr(from, to - from);
  // Abroad: after + or 00, with their own kinds; +86 and 0086 are at home.
  const bool plus = plus_ && from == 0;
  const bool zeros = !plus && d.starts_with("00") && d.size() > 2 && d[2] != '0';
  std::string_view home = d;
  bool zero = false;
  if (plus || zeros) {
    const std::string_view code = d.substr(plus ? 0 : 2);
    if (!code.starts_with("86")) {
      // A country code and its number have 15 digits at most.
      if (code.size() < 7 || code.size() > 15) return;
      CellNumber& number = Next();
      number.number.assign(1, '+');
      number.number += code;
      number.extension = extension;
      number.kind = code.starts_with("852")   ? NumberKind::kHongKong
                    : code.starts_with("853") ? NumberKind::kMacao
                    : code.starts_with("886") ? NumberKind::kTaiwan
                                              : NumberKind::kForeign;
      // The country code and the first digit stay, and the last three.
      const std::size_t country = number.kind == NumberKind::kForeign ? 1 : 3;
      const std::size_t keepFrom = 1 + country + 1;
      if (number.number.size() >= keepFrom + 4) {
        number.hideFrom = static_cast<std::uint8_t>(keepFrom);
        number.hideTo = static_cast<std::uint8_t>(number.number.size() - 3);
        const std::size_t skipped = plus ? 0 : 2;
        for (std::size_t i = keepFrom; i < number.hideTo; ++i)
          hidden_.push_back(offsets_[from + skipped + i - 1]);
      }
      return;
    }
    home = code.substr(2);
    zero =
        !home.empty() && home[0] != '0' && !(home[0] == '1' && home.size() > 1 && home[1] >= '3');
  } else if (d.size() == 13 && d.starts_with("86") && d[2] == '1' && d[3] >= '3') {
    home = d.substr(2);  // a bare 86 before a mobile
  }
  national_.clear();
  if (zero) national_ += '0';
  national_.append(home);
  const NumberKind kind = KindOfDigits(national_);
  if (kind == kNoNumber) return;
  CellNumber& number = Next();
  number.number = national_;
  number.extension = extension;
  number.kind = kind;
  const auto [hideFrom, hideTo] = HiddenOf(national_, kind);
  number.hideFrom = static_cast<std::uint8_t>(std::min<std::size_t>(hideFrom, 255));
  number.hideTo = static_cast<std::uint8_t>(std::min<std::size_t>(hideTo, 255));
  // A digit of the number and its digit in the run.
  const std::size_t first = from + static_cast<std::size_t>(home.data() - d.data());
  for (std::size_t i = number.hideFrom; i < number.hideTo; ++i)
    hidden_.push_back(offsets_[first + i - (zero ? 1 : 0)]);
}

std::string PhoneCellReader::Masked(std::string_view cell) const {
  std::string masked(cell);
  // A full-width digit becomes "＊", its two bytes in place.
  for (const std::uint32_t at : hidden_) {
    if (static_cast<unsigned char>(masked[at]) == 0xA3)
      masked[at + 1] = '\xAA';
    else
      masked[at] = '*';
  }
  return masked;
}

std::string PhoneCellReader::Numbers(std::string_view cell, bool masked) const {
  if (count_ == 0) return blank_ ? std::string() : CleanPastedNumber(cell);
  std::string numbers;
  for (std::size_t k = 0; k < count_; ++k) {
    if (k > 0) numbers += phonetool_text::kListJoin;
    const CellNumber& number = numbers_[k];
    const std::size_t start = numbers.size();
    numbers += number.number;
    if (masked)
      for (std::size_t i = number.hideFrom; i < number.hideTo; ++i) numbers[start + i] = '*';
  }
  return numbers;
}

std::string MaskPhoneCell(std::string_view cell) {
  thread_local PhoneCellReader reader;
  reader.Read(cell);
  return reader.Masked(cell);
}

std::string ListedNumbers(std::string_view cell, bool masked) {
  thread_local PhoneCellReader reader;
  reader.Read(cell);
  return reader.Numbers(cell, masked);
}

}  // namespace brisalo
