// The number path of the table reader: any bytes as a number's stored text and
// as a double. What it writes reads back, through std::from_chars, as the
// same number; the same input always writes the same text, whatever was
// written before it; an integer has no fraction or exponent.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "formats/tables/tableparts.h"

namespace {

using brisalo::tables::AppendNumber;

void CheckDouble(double value) {
  std::string once, again = "x";
  AppendNumber(value, once);
  // A longer number before must leave nothing of itself behind.
  std::string longer;
  AppendNumber(-1.2345678901234567e300, longer);
  AppendNumber(value, again);
  if (again != "x" + once) std::abort();
  if (!std::isfinite(value)) return;
  double back = 0;
  const auto [end, error] = std::from_chars(once.data(), once.data() + once.size(), back);
  if (error != std::errc() || end != once.data() + once.size()) std::abort();
  if (value == std::trunc(value)) {
    if (once.find_first_of(".eE") != std::string::npos) std::abort();
    // A large integer is written with the shortest digits, so it reads back
    // as the same double, not necessarily as the same binary tail.
    if (back != value) std::abort();
  } else if (back != value) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= sizeof(double)) {
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    CheckDouble(value);
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string written;
  AppendNumber(text, written);
  double stored = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), stored);
  if (error == std::errc() && end == text.data() + text.size() && std::isfinite(stored)) {
    // A number's text reads back as the number stored.
    double back = 0;
    const auto parsed = std::from_chars(written.data(), written.data() + written.size(), back);
    if (parsed.ec != std::errc() || back != stored) std::abort();
  }
  return 0;
}
