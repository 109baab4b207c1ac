// The indexed phone look-up against the plain scan, on a small table made
// from the input for every input and on the shipped table for a sample.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "phonetool/phoneindex.h"
#include "phonetool/phonescan.h"
#include "phonetool/phonetable.h"
#include "rules/digitshape.h"

namespace {

bool Same(const brisalo::SearchResult& a, const brisalo::SearchResult& b) {
  return a.lines == b.lines && a.passes == b.passes;
}

constexpr std::uint64_t kShippedSample = 4096;

std::uint64_t SampleHash(const std::uint8_t* data, std::size_t size) {
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211u;
  return hash;
}

}  // namespace

// Input: one flag byte, then the number as its first line, then table rows one a line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool autoPrecision = data[0] & 1;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t firstEnd = text.find('\n');
  const std::string number(text.substr(0, firstEnd));
  // The window looks up only what passed the shape test.
  if (!brisalo::HasDigitShape(number, 11) && !brisalo::HasDigitShape(number, 12)) return 0;
  // Few allocations: each costs a stack unwind under the address sanitizer.
  std::vector<std::string> rows;
  if (firstEnd != std::string_view::npos) {
    text.remove_prefix(firstEnd + 1);
    rows.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    for (;;) {
      const std::size_t end = text.find('\n');
      rows.emplace_back(text.substr(0, end));
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
  }

  const brisalo::SearchResult byScan = brisalo::SearchPhoneByScan(rows, number, autoPrecision);
  const brisalo::PhoneIndex small(std::move(rows));
  if (!Same(brisalo::PaneResult(number, small.SearchPhone(number, autoPrecision)), byScan))
    std::abort();

  // The scan of the shipped table takes as long as thousands of inputs on small tables:
  // only a sample of inputs, picked by their bytes so that a found one repeats.
  if (SampleHash(data, size) % kShippedSample != 0) return 0;
  // The index built at build time, as the window uses it.
  static const std::unique_ptr<const brisalo::PhoneIndex> shipped = brisalo::BuiltInPhoneIndex();
  if (!Same(brisalo::PaneResult(number, shipped->SearchPhone(number, autoPrecision)),
            brisalo::SearchPhoneByScan(brisalo::PhoneTable(), number, autoPrecision)))
    std::abort();
  return 0;
}
