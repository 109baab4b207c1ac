// The indexed phone look-up against the plain scan, on a small table made
// from the input for every input and on the shipped table for a sample.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "phonetool/literalscan.h"
#include "phonetool/phonetable.h"
#include "phonetool/search.h"
#include "rules/idrules.h"

namespace {

bool Same(const brisalo::SearchResult& a, const brisalo::SearchResult& b) {
  return a.lines == b.lines && a.passes == b.passes;
}

constexpr std::uint64_t kShippedSample = 256;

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
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = text.find('\n', begin);
    lines.push_back(text.substr(begin, end - begin));
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  const std::string number = lines.front();
  // The window looks up only what passed the shape test.
  if (!brisalo::IsDigitShape(number, 11) && !brisalo::IsDigitShape(number, 12)) return 0;
  const std::vector<std::string> rows(lines.begin() + 1, lines.end());

  const brisalo::PhoneIndex small(rows);
  if (!Same(small.SearchPhone(number, autoPrecision),
            brisalo::SearchPhoneByScan(rows, number, autoPrecision)))
    std::abort();

  // The scan of the shipped table takes as long as a hundred inputs on small tables:
  // only a sample of inputs, picked by their bytes so that a found one repeats.
  if (SampleHash(data, size) % kShippedSample != 0) return 0;
  static const brisalo::PhoneIndex shipped(brisalo::PhoneTable());
  if (!Same(shipped.SearchPhone(number, autoPrecision),
            brisalo::SearchPhoneByScan(brisalo::PhoneTable(), number, autoPrecision)))
    std::abort();
  return 0;
}
