#include "formats/delimited.h"

#include <algorithm>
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

// The cells of a record as views: into the record while a cell is one run of
// its bytes, into the scratch text once quotes break it up.
class CellViews {
 public:
  CellViews(std::string_view record, std::vector<std::string_view>& cells, std::string& scratch)
      : cells_(cells), scratch_(scratch) {
    cells_.clear();
    scratch_.clear();
    // The unquoted cells are never longer than the record: the views stay valid.
    scratch_.reserve(record.size());
  }

  void Text(const char* from, const char* to, bool) {
    const std::string_view run(from, static_cast<std::size_t>(to - from));
    if (!started_) {
      cell_ = run;
      started_ = true;
      return;
    }
    if (!inScratch_) {
      const std::size_t at = scratch_.size();
      scratch_.append(cell_);
      inScratch_ = true;
      scratchStart_ = at;
    }
    scratch_.append(run);
    cell_ = std::string_view(scratch_.data() + scratchStart_, scratch_.size() - scratchStart_);
  }

  void Next() {
    cells_.push_back(cell_);
    cell_ = {};
    started_ = inScratch_ = false;
  }

 private:
  std::vector<std::string_view>& cells_;
  std::string& scratch_;
  std::string_view cell_;
  bool started_ = false, inScratch_ = false;
  std::size_t scratchStart_ = 0;
};

}  // namespace

char FindSeparator(std::string_view head) { return GuessSeparator(head).separator; }

char SniffSeparator(std::string_view head) {
  const SeparatorGuess guess = GuessSeparator(head);
  return guess.firstLineHasOne ? guess.separator : 0;
}

DelimitedScanner::DelimitedScanner(char separator) : separator_(separator) {
  for (const char c : {separator, '\r', '\n', '"'}) special_[static_cast<unsigned char>(c)] = true;
}

std::size_t RecordsEnd(std::string_view block, char separator, bool atEnd) {
  if (block.empty()) return std::string_view::npos;
  if (atEnd) return block.size();
  const char* const data = block.data();
  const void* lastQuote = separator == 0 ? nullptr : ::memrchr(data, '"', block.size());
  if (lastQuote == nullptr) return LinesEnd(block);
  // Records read up to the last quote; after it, the last line end outside
  // quotes is the last record end.
  const std::size_t quoteAt = static_cast<std::size_t>(static_cast<const char*>(lastQuote) - data);
  DelimitedScanner scanner(separator);
  delimited_detail::NoCells none;
  std::size_t best = std::string_view::npos, start = 0;
  while (start <= quoteAt) {
    const char* next = scanner.Scan(data + start, data + block.size(), none);
    if (next == nullptr) return best;
    // A CR that ends the block may be the first half of a CR LF.
    if (next == data + block.size() && next[-1] == '\r') return best;
    start = static_cast<std::size_t>(next - data);
    best = start;
  }
  const std::size_t tail = LinesEnd(block.substr(start));
  return tail == std::string_view::npos ? best : start + tail;
}

void SplitRecord(std::string_view record, char separator, std::vector<std::string_view>& cells,
                 std::string& scratch) {
  if (record.find('"') == std::string_view::npos) {
    cells.clear();
    for (;;) {
      const std::size_t at = record.find(separator);
      cells.push_back(record.substr(0, at));
      if (at == std::string_view::npos) return;
      record.remove_prefix(at + 1);
    }
  }
  DelimitedScanner scanner(separator);
  CellViews views(record, cells, scratch);
  scanner.Scan(record.data(), record.data() + record.size(), views);
  views.Next();
}

void PutDelimitedField(std::string& out, std::string_view field, char separator) {
  // The bytes to quote are all ',' (0x2C) or below; digits, letters and
  // Chinese text lie above, which one vectorised pass over the field tells.
  unsigned char lowest = 0xFF;
  for (const char c : field) lowest = std::min(lowest, static_cast<unsigned char>(c));
  bool plain = lowest > 0x2C;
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
