#include "phonetool/phoneindex.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "phonetool/searchlines.h"
#include "rules/idcore.h"

namespace brisalo {
namespace {

using phone_detail::Direct;
using phone_detail::IndexHeader;
using phone_detail::kGroupBytes;
using phone_detail::kMinPrecision;
using phone_detail::Member;
using phone_detail::Slot;

// Count of equal leading bytes of two 8-byte words.
std::size_t EqualBytes(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t diff = a ^ b;
  if (diff == 0) return 8;
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<std::size_t>(std::countr_zero(diff)) / 8;
  else
    return static_cast<std::size_t>(std::countl_zero(diff)) / 8;
}

// The direct table's key: the value of the first seven of eight bytes as
// digits. Other bytes give a meaningless key, still safe to test against the
// table's bounds.
std::uint32_t DirectKey(const char* number) {
  if constexpr (std::endian::native == std::endian::little) {
    // With a '0' in front of the seven, the value of eight digits is theirs:
    // pairs, then fours, then all eight, each step one multiply for all.
    const std::uint64_t pairs = detail::DigitPairsOf(detail::LoadWord(number) << 8 | '0');
    const std::uint64_t fours = (pairs * 100 + (pairs >> 16)) & 0x0000FFFF0000FFFFull;
    return static_cast<std::uint32_t>(fours * 10000 + (fours >> 32));
  } else {
    std::uint32_t seven = 0;
    for (std::size_t i = 0; i < phone_detail::kDirectDigits; ++i)
      seven = seven * 10 + detail::DigitValue(number[i]);
    return seven;
  }
}

}  // namespace

PhoneIndex::PhoneIndex(std::vector<std::string> rows) {
  std::vector<std::uint32_t> starts{0};
  for (const std::string& row : rows) {
    if (ownText_.size() + row.size() + 1 >= std::numeric_limits<std::uint32_t>::max())
      throw std::length_error("phone table too large");
    ownText_ += row;
    ownText_ += '\n';
    starts.push_back(static_cast<std::uint32_t>(ownText_.size()));
  }
  ownBlock_ = phone_detail::BuildIndexBlock(ownText_, starts);
  Attach(ownText_, {reinterpret_cast<const char*>(ownBlock_.data()), ownBlock_.size() * 8});
}

PhoneIndex::PhoneIndex(std::string_view text, std::string_view indexBlock) {
  Attach(text, indexBlock);
}

// The block is 8-byte aligned and was written from these very structures.
void PhoneIndex::Attach(std::string_view text, std::string_view indexBlock) {
  IndexHeader header;
  if (indexBlock.size() < sizeof header ||
      reinterpret_cast<std::uintptr_t>(indexBlock.data()) % alignof(std::uint64_t) != 0)
    throw std::runtime_error("phone index damaged");
  std::memcpy(&header, indexBlock.data(), sizeof header);
  const std::size_t needed =
      sizeof header + std::size_t{header.slotCount} * sizeof(Slot) +
      std::size_t{header.memberCount} * sizeof(Member) +
      (std::size_t{header.directCount} + header.fixedCount) * sizeof(Direct) +
      (std::size_t{header.rowCount} + 1) * 4 + header.placeBytes;
  if (header.magic != phone_detail::kIndexMagic || header.version != phone_detail::kIndexVersion ||
      header.textSize != text.size() || !std::has_single_bit(header.slotCount) ||
      (needed + 7) / 8 * 8 != indexBlock.size())
    throw std::runtime_error("phone index does not fit the phone table");

  const char* at = indexBlock.data() + sizeof header;
  slots_ = reinterpret_cast<const Slot*>(at);
  at += std::size_t{header.slotCount} * sizeof(Slot);
  members_ = reinterpret_cast<const Member*>(at);
  at += std::size_t{header.memberCount} * sizeof(Member);
  direct_ = reinterpret_cast<const Direct*>(at);
  at += std::size_t{header.directCount} * sizeof(Direct);
  fixed_ = header.fixedCount == phone_detail::kFixedDirectCount
               ? reinterpret_cast<const Direct*>(at)
               : nullptr;
  at += std::size_t{header.fixedCount} * sizeof(Direct);
  rowStarts_ = reinterpret_cast<const std::uint32_t*>(at);
  places_ = at + (std::size_t{header.rowCount} + 1) * 4;
  if (rowStarts_[0] != 0 || rowStarts_[header.rowCount] != text.size())
    throw std::runtime_error("phone index does not fit the phone table");
  text_ = text;
  rowCount_ = header.rowCount;
  slotMask_ = header.slotCount - 1;
  directBase_ = header.directBase;
  directCount_ = header.directCount;
  placeBytes_ = header.placeBytes;
}

std::string_view PhoneIndex::Row(std::size_t j) const {
  if (j >= rowCount_) throw std::out_of_range("phone row index out of range");
  return text_.substr(rowStarts_[j], rowStarts_[j + 1] - rowStarts_[j] - 1);
}

// How many leading bytes the row shares with the number, at most the shorter length.
std::size_t PhoneIndex::SharedLength(const Member& row, std::uint64_t low, std::uint64_t high,
                                     std::string_view number) const {
  std::size_t shared = EqualBytes(row.low, low);
  if (shared == 8) shared += EqualBytes(row.high, high);
  const std::size_t limit = std::min<std::size_t>(row.size, number.size());
  if (shared == 16 && limit > 16) {
    const char* bytes = text_.data() + row.start;
    while (shared < limit && bytes[shared] == number[shared]) ++shared;
  }
  return std::min(shared, limit);
}

// The direct answer of the number, or 0 when it has none and goes the general way.
inline phone_detail::Direct PhoneIndex::DirectOf(std::string_view number) const {
  if (number.size() <= phone_detail::kDirectDigits) return 0;
  if (detail::NonDigitBits(number.data()) != 0) return 0;  // all eight bytes digits
  const std::uint32_t seven = DirectKey(number.data());
  if (seven - directBase_ < directCount_) return direct_[seven - directBase_];
  if (number[0] == '0' && fixed_ != nullptr) return fixed_[seven / 10];
  return 0;
}

bool PhoneIndex::FindDirect(std::string_view number, DirectFind& find) const {
  const Direct direct = DirectOf(number);
  if (direct == 0) return false;
  find.found = ((direct >> phone_detail::kDirectLengthShift) & 0xF) != 0;
  find.placeStart = direct & phone_detail::kDirectStartMask;
  find.placeSize = (direct >> phone_detail::kDirectSizeShift) & 0x7F;
  return true;
}

bool PhoneIndex::SearchDirect(std::string_view number, PhoneAnswer& answer) const {
  const Direct direct = DirectOf(number);
  if (direct == 0) return false;
  const int longest = static_cast<int>((direct >> phone_detail::kDirectLengthShift) & 0xF);
  const int first = static_cast<int>(number.size());
  answer.SetPasses(first, longest == 0 ? static_cast<int>(kMinPrecision) : longest);
  if (longest != 0)
    answer.SetOne(direct & phone_detail::kDirectStartMask,
                  (direct >> phone_detail::kDirectSizeShift) & 0x7F);
  return true;
}

// Every pass compares at least six bytes, so only rows sharing the number's
// first six can match: its group. A row matches at n exactly when it shares
// at least n leading bytes with the number, so the first pass that finds rows
// is at the longest such length among them, and it reports, in table order,
// the group's rows sharing that many; the plain scan reports the same rows.
PhoneAnswer PhoneIndex::SearchPhone(std::string_view number, bool autoPrecision) const {
  PhoneAnswer answer;
  answer.places_ = places_;
  if (autoPrecision && SearchDirect(number, answer)) return answer;
  const std::size_t first = autoPrecision ? number.size() : kMinPrecision;
  if (first < kMinPrecision) return answer;  // no pass at all

  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  if (number.size() >= kGroupBytes && rowCount_ > 0) {
    const std::uint64_t six = phone_detail::WordOf(number.data(), kGroupBytes);
    for (std::size_t i = phone_detail::HashOfSix(six) & slotMask_; slots_[i].end != 0;
         i = (i + 1) & slotMask_)
      if (slots_[i].six == six) {
        begin = slots_[i].begin;
        end = slots_[i].end;
        break;
      }
  }
  const std::uint64_t low = phone_detail::WordOf(number.data(), number.size());
  const std::uint64_t high =
      number.size() > 8 ? phone_detail::WordOf(number.data() + 8, number.size() - 8) : 0;
  std::size_t longest = 0;
  for (std::uint32_t k = begin; k < end; ++k)
    longest = std::max(longest, SharedLength(members_[k], low, high, number));

  // Every row of the group shares at least six bytes, so a group means a find.
  const std::size_t last = longest == 0 ? kMinPrecision : std::min(first, longest);
  answer.SetPasses(static_cast<int>(first), static_cast<int>(last));
  if (longest == 0) return answer;
  for (std::uint32_t k = begin; k < end; ++k)
    if (SharedLength(members_[k], low, high, number) >= last)
      answer.Add(members_[k].placeStart, members_[k].placeSize);
  return answer;
}

}  // namespace brisalo
