#include "formats/delimited.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace brisalo {
namespace {

// The first lines the separator is found from.
constexpr int kSeparatorLines = 20;

struct SeparatorGuess {
  char separator;        // on most of the first lines, then in the most cells
  bool firstLineHasOne;  // any of them on the first line
};

SeparatorGuess GuessSeparator(std::string_view head) {
  constexpr std::array<char, 3> candidates = {'\t', ',', ';'};
  std::array<int, 3> lines{}, total{};
  std::array<int, 3> inLine{};
  bool quoted = false, firstLineHasOne = false;
  int seen = 0;
  for (std::size_t i = 0; i < head.size() && seen < kSeparatorLines; ++i) {
    const char c = head[i];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r' || i + 1 == head.size()) {
      for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (c == candidates[k]) ++inLine[k];
        if (seen == 0 && inLine[k] > 0) firstLineHasOne = true;
        lines[k] += inLine[k] > 0;
        total[k] += inLine[k];
        inLine[k] = 0;
      }
      ++seen;
      continue;
    }
    for (std::size_t k = 0; k < candidates.size(); ++k) inLine[k] += c == candidates[k];
  }
  std::size_t best = 1;
  for (std::size_t k = 0; k < candidates.size(); ++k)
    if (lines[k] > lines[best] || (lines[k] == lines[best] && total[k] > total[best])) best = k;
  return {candidates[best], firstLineHasOne};
}

// Where a plain list may be cut: after its last LF, or after a CR that is not
// the block's last byte, which may be the first half of a CR LF still to come.
std::size_t LinesEnd(std::string_view block) {
  const char* const data = block.data();
  const std::size_t size = block.size();
  if (const void* lf = ::memrchr(data, '\n', size))
    return static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
  if (const void* cr = size > 1 ? ::memrchr(data, '\r', size - 1) : nullptr)
    return static_cast<std::size_t>(static_cast<const char*>(cr) - data) + 1;
  return std::string_view::npos;
}

}  // namespace

char FindSeparator(std::string_view head) { return GuessSeparator(head).separator; }

char SniffSeparator(std::string_view head) {
  const SeparatorGuess guess = GuessSeparator(head);
  return guess.firstLineHasOne ? guess.separator : 0;
}

namespace {

// Bit i set where p[i] (i below n, n at most 64) is the separator, CR, LF, a
// quote or NUL; `high` gathers the bits of every byte seen.
#if defined(__SSE2__)
struct SpecialMasks {
  explicit SpecialMasks(char separator)
      : separator(_mm_set1_epi8(separator)),
        cr(_mm_set1_epi8('\r')),
        lf(_mm_set1_epi8('\n')),
        quote(_mm_set1_epi8('"')) {}

  std::uint64_t Of16(const char* p, __m128i& high) const {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    high = _mm_or_si128(high, bytes);
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, separator), _mm_cmpeq_epi8(bytes, quote)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                     _mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
  }
  std::uint64_t Of64(const char* p, std::size_t n, __m128i& high) const {
    alignas(16) char padded[64];
    if (n < 64) {
      // Padded with a byte that is none of them, so the tail reads as a whole chunk.
      std::memset(padded, 'a', sizeof padded);
      std::memcpy(padded, p, n);
      p = padded;
    }
    return Of16(p, high) | Of16(p + 16, high) << 16 | Of16(p + 32, high) << 32 |
           Of16(p + 48, high) << 48;
  }

  __m128i separator, cr, lf, quote;
};
#else
struct SpecialMasks {
  explicit SpecialMasks(char separator) {
    for (const char c : {separator, '\r', '\n', '"', '\0'})
      special[static_cast<unsigned char>(c)] = true;
  }
  std::uint64_t Of64(const char* p, std::size_t n, unsigned char& high) const {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const auto byte = static_cast<unsigned char>(p[i]);
      high |= byte;
      if (special[byte]) mask |= std::uint64_t{1} << i;
    }
    return mask;
  }
  std::array<bool, 256> special{};
};
#endif

}  // namespace

inline void DelimitedRecords::EndCell(const char* at) {
  const char* from = cellStart_;
  const char* to = at;
  // Unquoted text is as written without a quote in it; a quoted cell, when its
  // closing quote ends it and its text needs the quotes (a doubled quote, a
  // separator or a line end), as then nothing follows the quotes.
  asWritten_ = asWritten_ &&
               (quotedCell_ ? closedAt_ == at - 1 && (doubled_ || quotesSpecial_) : !textQuote_);
  textQuote_ = quotesSpecial_ = false;
  if (quotedCell_) {
    if (doubled_ || (closedAt_ != nullptr && closedAt_ != at - 1)) {
      UnquoteCell(cellStart_, at);
      quotedCell_ = doubled_ = false;
      closedAt_ = nullptr;
      return;
    }
    // One run between its quotes, or to the end after an unclosed one.
    ++from;
    if (closedAt_ != nullptr) --to;
    quotedCell_ = false;
    closedAt_ = nullptr;
  }
  cells_.push_back(
      {static_cast<std::uint32_t>(from - base_), 0, static_cast<std::uint32_t>(to - from)});
}

inline void DelimitedRecords::EndRecord(const char* at) {
  const auto cells = static_cast<std::uint32_t>(cells_.size());
  records_.push_back({static_cast<std::uint32_t>(recordStart_ - base_),
                      static_cast<std::uint32_t>(at - base_), firstCell_, cells - firstCell_,
                      asWritten_});
  firstCell_ = cells;
  asWritten_ = true;
}

void DelimitedRecords::Read(std::string_view block, char separator, bool nulIsText) {
  if (block.size() >= (std::size_t{1} << 31)) throw std::length_error("Delimited block over 2 GB");
  base_ = block.data();
  records_.clear();
  cells_.clear();
  scratch_.clear();
  nulRecord_ = std::string_view::npos;
  bytesRead_ = block.size();
  endsOpen_ = endsInQuotes_ = false;
  quotedCell_ = doubled_ = false;
  textQuote_ = quotesSpecial_ = false;
  asWritten_ = true;
  closedAt_ = nullptr;
  firstCell_ = 0;
  const char* const end = block.data() + block.size();
  cellStart_ = recordStart_ = block.data();
  // A plain list has no separator: its LF stands in, ending the record first.
  const bool quotes = separator != 0;
  const SpecialMasks masks(quotes ? separator : '\n');
#if defined(__SSE2__)
  __m128i high = _mm_setzero_si128();
#else
  unsigned char high = 0;
#endif
  bool quoted = false;
  // The first byte of the next chunk was taken with the last of this one: the
  // LF of a CR LF, the second quote of a doubled one.
  bool skipFirst = false;
  for (const char* chunk = block.data(); chunk < end; chunk += 64) {
    std::uint64_t mask = masks.Of64(chunk, std::min<std::size_t>(64, end - chunk), high);
    if (skipFirst) {
      mask &= ~std::uint64_t{1};
      skipFirst = false;
    }
    // Takes the special byte after the one at bit `i` with it.
    const auto takeNext = [&](unsigned i) {
      if (i + 1 < 64)
        mask &= ~(std::uint64_t{1} << (i + 1));
      else
        skipFirst = true;
    };
    while (mask != 0) {
      const auto i = static_cast<unsigned>(__builtin_ctzll(mask));
      mask &= mask - 1;
      const char* const at = chunk + i;
      const char c = *at;
      if (c == '\0') {
        if (nulIsText) continue;
        nulRecord_ = records_.size();
        bytesRead_ = static_cast<std::size_t>(recordStart_ - base_);
        cells_.resize(firstCell_);
        ascii_ = false;
        return;
      }
      if (quoted) {
        if (c != '"') {
          quotesSpecial_ = true;
          continue;
        }
        if (at + 1 < end && at[1] == '"') {
          doubled_ = true;
          takeNext(i);
        } else {
          quoted = false;
          closedAt_ = at;
        }
        continue;
      }
      if (c == '"') {
        // A quote opens a quoted cell only at the cell's start; elsewhere it is text.
        if (quotes && at == cellStart_) {
          quoted = quotedCell_ = true;
        } else {
          textQuote_ = true;
        }
        continue;
      }
      if (c != '\r' && c != '\n') {  // the separator
        EndCell(at);
        cellStart_ = at + 1;
        continue;
      }
      EndCell(at);
      EndRecord(at);
      const char* next = at + 1;
      if (c == '\r' && next < end && *next == '\n') {
        ++next;
        takeNext(i);
      }
      cellStart_ = recordStart_ = next;
    }
  }
  if (recordStart_ < end) {
    endsOpen_ = true;
    endsInQuotes_ = quoted;
    EndCell(end);
    EndRecord(end);
  }
#if defined(__SSE2__)
  ascii_ = _mm_movemask_epi8(high) == 0;
#else
  ascii_ = high < 0x80;
#endif
}

void DelimitedRecords::Trim() {
  // A block of short records needs a few hundred kilobytes; one of empty lines
  // may need megabytes, which a reader kept by every thread should not hold on to.
  constexpr std::size_t kKept = std::size_t{2} << 20;
  if (records_.capacity() * sizeof(RecordAt) + cells_.capacity() * sizeof(CellAt) +
          scratch_.capacity() >
      kKept) {
    std::vector<RecordAt>().swap(records_);
    std::vector<CellAt>().swap(cells_);
    std::string().swap(scratch_);
  }
}

void DelimitedRecords::UnquoteCell(const char* from, const char* to) {
  const std::size_t start = scratch_.size();
  // From after the opening quote, a run to the next quote at a time: a quote
  // closes, one right after it is text and opens again, what follows a
  // closing one joins the cell as it stands.
  for (const char* p = from + 1; p < to;) {
    const auto* quote =
        static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(to - p)));
    if (quote == nullptr) {
      scratch_.append(p, to);
      break;
    }
    scratch_.append(p, quote);
    p = quote + 1;
    if (p < to && *p == '"') {
      scratch_.push_back('"');
      ++p;
      continue;
    }
    scratch_.append(p, to);
    break;
  }
  cells_.push_back(
      {static_cast<std::uint32_t>(start), 1, static_cast<std::uint32_t>(scratch_.size() - start)});
}

std::size_t RecordsEnd(std::string_view block, char separator, bool atEnd) {
  if (block.empty()) return std::string_view::npos;
  if (atEnd) return block.size();
  const char* const data = block.data();
  const char* const end = data + block.size();
  if (separator == 0 || std::memchr(data, '"', block.size()) == nullptr) return LinesEnd(block);
  // From quote to quote: outside quotes, one opens a cell only at a cell's
  // start; inside, a doubled one is text and a single one closes them. The
  // record ends lie in the stretches outside quotes.
  thread_local std::vector<std::pair<const char*, const char*>> stretches;
  stretches.clear();
  // The last record end in the stretches before the last one: its LF or a CR alone.
  const auto lastInStretches = [&]() -> std::size_t {
    for (auto at = stretches.rbegin(); at != stretches.rend(); ++at) {
      const auto size = static_cast<std::size_t>(at->second - at->first);
      const void* lf = ::memrchr(at->first, '\n', size);
      const void* cr = ::memrchr(at->first, '\r', size);
      const char* last = std::max(static_cast<const char*>(lf), static_cast<const char*>(cr));
      if (last != nullptr) return static_cast<std::size_t>(last - data) + 1;
    }
    return std::string_view::npos;
  };
  const char* outside = data;  // the start of the present stretch outside quotes
  const char* p = data;
  for (;;) {
    const auto* quote =
        static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
    if (quote == nullptr) break;
    p = quote + 1;
    // The block starts at a record's start; right after a closing quote no
    // quote stands (that would have been a doubled one).
    if (quote != data && quote[-1] != separator && quote[-1] != '\n' && quote[-1] != '\r')
      continue;  // a quote inside unquoted text is text
    stretches.emplace_back(outside, quote);
    const char* q = quote + 1;
    for (;;) {
      q = static_cast<const char*>(std::memchr(q, '"', static_cast<std::size_t>(end - q)));
      // Inside quotes to the block's end: no record ends after the opening quote.
      if (q == nullptr || q + 1 == end) return lastInStretches();
      if (q[1] != '"') break;
      q += 2;
    }
    outside = p = q + 1;
  }
  // The last stretch: a CR that ends the block may be the first half of a CR LF.
  const auto size = static_cast<std::size_t>(end - outside);
  const void* lf = ::memrchr(outside, '\n', size);
  const void* cr = size > 1 ? ::memrchr(outside, '\r', size - 1) : nullptr;
  const char* last = std::max(static_cast<const char*>(lf), static_cast<const char*>(cr));
  if (last != nullptr) return static_cast<std::size_t>(last - data) + 1;
  return lastInStretches();
}

void SplitRecord(std::string_view record, char separator, std::vector<std::string_view>& cells,
                 std::string& scratch) {
  thread_local DelimitedRecords records;
  records.Read(record, separator, true);
  cells.clear();
  scratch.clear();
  if (records.Count() == 0) {
    cells.emplace_back();
    return;
  }
  // The unquoted cells are never longer than the record: the views stay valid.
  scratch.reserve(record.size());
  for (std::size_t k = 0; k < records.CellCount(0); ++k) {
    const std::string_view cell = records.Cell(0, k);
    if (cell.empty() ||
        (cell.data() >= record.data() && cell.data() < record.data() + record.size())) {
      cells.push_back(cell);
      continue;
    }
    const std::size_t at = scratch.size();
    scratch.append(cell);
    cells.emplace_back(scratch.data() + at, cell.size());
  }
  records.Trim();
}

void PutDelimitedField(std::string& out, std::string_view field, char separator) {
  // The bytes to quote are ',' (0x2C) or below; digits, letters and
  // Chinese text lie above, which eight bytes at a time tell: a byte below
  // 0x2D borrows into its top bit where the byte itself had none.
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  const auto low = [&](std::uint64_t word) { return (word - kOnes * 0x2D) & ~word & kOnes * 0x80; };
  const char* const data = field.data();
  const std::size_t size = field.size();
  std::uint64_t found = 0;
  if (size >= 8) {
    std::uint64_t word;
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
      std::memcpy(&word, data + i, 8);
      found |= low(word);
    }
    // The last eight bytes, read whole again rather than in pieces.
    std::memcpy(&word, data + size - 8, 8);
    found |= low(word);
  } else if (size >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, data, 4);
    std::memcpy(&tail, data + size - 4, 4);
    found = low(head | std::uint64_t{tail} << 32);
  } else {
    for (std::size_t i = 0; i < size; ++i)
      found |= static_cast<unsigned char>(data[i]) < 0x2D ? 1 : 0;
  }
  // A separator above them (a semicolon) is looked for byte by byte.
  bool plain = found == 0 && static_cast<unsigned char>(separator) <= ',';
  if (!plain) {
    plain = true;
    for (const char c : field) {
      if (c == separator || c == '"' || c == '\n' || c == '\r') {
        plain = false;
        break;
      }
    }
  }
  if (plain) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (const char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

}  // namespace brisalo
