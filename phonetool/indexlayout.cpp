#include "phonetool/indexlayout.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace brisalo::phone_detail {

std::uint64_t WordOf(const char* bytes, std::size_t n) {
  char buffer[8] = {};
  if (n > 0) std::memcpy(buffer, bytes, std::min<std::size_t>(n, 8));
  std::uint64_t word;
  std::memcpy(&word, buffer, 8);
  return word;
}

std::vector<std::uint32_t> RowStartsOfLines(std::string_view text) {
  if (text.size() >= std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("phone table too large");
  if (!text.empty() && text.back() != '\n') throw std::runtime_error("last row has no line end");
  if (text.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos)
    throw std::runtime_error("phone table holds a CR or NUL byte");
  std::vector<std::uint32_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') starts.push_back(static_cast<std::uint32_t>(i + 1));
  return starts;
}

namespace {

// The value of the first n bytes as digits, or none when one is not a digit.
std::optional<std::uint32_t> LeadingDigits(std::string_view row, std::size_t n) {
  if (row.size() < n) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (row[i] < '0' || row[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(row[i] - '0');
  }
  return value;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The direct answer for numbers starting with `seventh` after the group's six
// bytes and a digit after that: the one row sharing the most with them.
Direct DirectAnswer(const std::vector<Member>& members, std::size_t begin, std::size_t end,
                    std::string_view text, char seventh) {
  std::size_t best = 0, count = 0, one = begin;
  for (std::size_t k = begin; k < end; ++k) {
    const std::string_view row = text.substr(members[k].start, members[k].size);
    std::size_t shared = kGroupBytes;
    if (row.size() > kGroupBytes && row[kGroupBytes] == seventh) {
      // A digit after the seventh could match the number's eighth: not one load then.
      if (row.size() > kDirectDigits && IsDigit(row[kDirectDigits])) return 0;
      shared = kDirectDigits;
    }
    if (shared > best) {
      best = shared;
      count = 0;
      one = k;
    }
    count += shared == best;
  }
  if (count != 1) return 0;
  return kDirectValid | Direct(best) << kDirectLengthShift |
         members[one].placeSize << kDirectSizeShift | members[one].placeStart;
}

}  // namespace

std::vector<std::uint64_t> BuildIndexBlock(std::string_view text,
                                           const std::vector<std::uint32_t>& rowStarts) {
  if (rowStarts.empty() || rowStarts.back() != text.size() ||
      text.size() >= std::numeric_limits<std::uint32_t>::max())
    throw std::invalid_argument("row starts do not fit the text");
  const std::size_t rowCount = rowStarts.size() - 1;
  const auto rowAt = [&](std::size_t j) {
    return text.substr(rowStarts[j], rowStarts[j + 1] - rowStarts[j] - 1);
  };

  // Rows of at least six bytes, grouped by those bytes, in table order within a group.
  std::vector<std::uint32_t> order;
  std::vector<std::uint64_t> sixOf(rowCount);
  for (std::size_t j = 0; j < rowCount; ++j) {
    const std::string_view row = rowAt(j);
    if (row.size() < kGroupBytes) continue;
    sixOf[j] = WordOf(row.data(), kGroupBytes);
    order.push_back(static_cast<std::uint32_t>(j));
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return sixOf[a] < sixOf[b]; });
  std::size_t groups = 0;
  for (std::size_t k = 0; k < order.size(); ++k)
    if (k == 0 || sixOf[order[k]] != sixOf[order[k - 1]]) ++groups;

  IndexHeader header;
  header.textSize = static_cast<std::uint32_t>(text.size());
  header.rowCount = static_cast<std::uint32_t>(rowCount);
  header.slotCount =
      static_cast<std::uint32_t>(std::bit_ceil(std::max<std::size_t>(16, 2 * groups)));
  header.memberCount = static_cast<std::uint32_t>(order.size());
  std::vector<Slot> slots(header.slotCount);
  std::string places;
  std::unordered_map<std::string_view, std::uint32_t> placeAt;
  std::vector<Member> members(order.size());
  const std::size_t mask = header.slotCount - 1;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::string_view row = rowAt(order[k]);
    const std::string_view place = PlaceOf(row);
    Member& m = members[k];
    m.low = WordOf(row.data(), row.size());
    m.high = row.size() > 8 ? WordOf(row.data() + 8, row.size() - 8) : 0;
    m.start = rowStarts[order[k]];
    m.size = static_cast<std::uint32_t>(row.size());
    const auto [at, fresh] = placeAt.try_emplace(place, static_cast<std::uint32_t>(places.size()));
    if (fresh) places.append(place);
    m.placeStart = at->second;
    m.placeSize = static_cast<std::uint32_t>(place.size());

    const std::uint64_t six = sixOf[order[k]];
    if (k > 0 && six == sixOf[order[k - 1]]) continue;
    std::size_t i = HashOfSix(six) & mask;
    while (slots[i].end != 0) i = (i + 1) & mask;
    std::size_t end = k + 1;
    while (end < order.size() && sixOf[order[end]] == six) ++end;
    slots[i] = Slot{six, static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(end)};
  }

  header.placeBytes = static_cast<std::uint32_t>(places.size());

  // Direct answers for every seven digits under the six a mobile row starts
  // with, from the lowest to the highest (a key of six digits covers all ten
  // of its sevenths); numbers whose six leading bytes no row has find nothing.
  std::uint32_t low = UINT32_MAX, high = 0;
  std::size_t mobileRows = 0, fixedRows = 0;
  for (std::size_t j = 0; j < rowCount; ++j) {
    if (const auto six = LeadingDigits(rowAt(j), kGroupBytes); six && rowAt(j)[0] == '1') {
      low = std::min(low, *six * 10);
      high = std::max(high, *six * 10 + 9);
      ++mobileRows;
    }
    fixedRows += !rowAt(j).empty() && rowAt(j)[0] == '0';
  }
  // Fixed-line numbers (a leading 0) from their first six digits, where no row
  // of the group goes on with a digit, so that the seventh cannot matter.
  // A direct table pays only where rows are dense enough: for a small or
  // sparse table, filling it would cost more than all its look-ups save.
  constexpr std::size_t kSlotsPerRow = 8;
  std::vector<Direct> direct, fixed;
  if (places.size() <= kDirectStartMask) {
    if (low <= high && std::size_t{high - low} + 1 <= kSlotsPerRow * mobileRows) {
      header.directBase = low;
      direct.assign(high - low + 1, kDirectValid);
    }
    if (fixedRows * kSlotsPerRow >= kFixedDirectCount)
      fixed.assign(kFixedDirectCount, kDirectValid);
  }
  for (std::size_t begin = 0; begin < members.size() && (!direct.empty() || !fixed.empty());) {
    std::size_t end = begin + 1;
    while (end < members.size() && sixOf[order[end]] == sixOf[order[begin]]) ++end;
    const std::string six(rowAt(order[begin]).substr(0, kGroupBytes));
    if (const auto sixValue = LeadingDigits(six + "0", kDirectDigits)) {
      Direct answers[10];
      for (char seventh = '0'; seventh <= '9'; ++seventh) {
        const Direct answer = DirectAnswer(members, begin, end, text, seventh);
        answers[seventh - '0'] = answer;
        const std::uint32_t at = *sixValue + static_cast<std::uint32_t>(seventh - '0');
        if (at >= low && at <= high) direct[at - low] = answer;
      }
      if (six[0] == '0' && !fixed.empty()) {
        const bool same =
            std::all_of(answers, answers + 10, [&](Direct a) { return a == answers[0]; });
        fixed[*sixValue / 10] = same ? answers[0] : 0;
      }
    }
    begin = end;
  }
  header.directCount = static_cast<std::uint32_t>(direct.size());
  header.fixedCount = static_cast<std::uint32_t>(fixed.size());

  const std::size_t bytes =
      sizeof header + slots.size() * sizeof(Slot) + members.size() * sizeof(Member) +
      (direct.size() + fixed.size()) * sizeof(Direct) + rowStarts.size() * 4 + places.size();
  std::vector<std::uint64_t> block((bytes + 7) / 8, 0);
  char* out = reinterpret_cast<char*>(block.data());
  // An empty table has empty parts, whose data may be null: memcpy must not get those.
  auto put = [&out](const void* from, std::size_t size) {
    if (size == 0) return;
    std::memcpy(out, from, size);
    out += size;
  };
  put(&header, sizeof header);
  put(slots.data(), slots.size() * sizeof(Slot));
  put(members.data(), members.size() * sizeof(Member));
  put(direct.data(), direct.size() * sizeof(Direct));
  put(fixed.data(), fixed.size() * sizeof(Direct));
  put(rowStarts.data(), rowStarts.size() * 4);
  put(places.data(), places.size());
  return block;
}

}  // namespace brisalo::phone_detail
