// The identity-number rules against a reference written straight from their
// description: shape test, 15-to-18 upgrade (with its conversion error), the
// validity codes and the run's verdict.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "rules/digitshape.h"
#include "rules/idcore.h"
#include "rules/idrules.h"

namespace {

constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
constexpr char kCheckChars[] = "10x98765432";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool Shape(const std::string& text, int length) {
  if (static_cast<int>(text.size()) != length) return false;
  for (int i = 0; i < length - 1; ++i)
    if (!IsDigit(text[i])) return false;
  return true;
}

char Expected(const std::string& seventeen) {
  int sum = 0;
  for (int i = 0; i < 17; ++i) sum += (seventeen[i] - '0') * kWeights[i];
  return kCheckChars[sum % 11];
}

// The upgrade's result, or nothing where it must raise the conversion error.
std::optional<std::string> Upgrade(const std::string& text) {
  if (!Shape(text, 15)) return "9";
  const std::string seventeen = text.substr(0, 6) + "19" + text.substr(6);
  if (!IsDigit(seventeen[16])) return std::nullopt;
  return seventeen + Expected(seventeen);
}

std::string Check(const std::string& text) {
  if (!Shape(text, 18)) return "9";
  const int year = std::atoi(text.substr(6, 4).c_str());
  const int month = std::atoi(text.substr(10, 2).c_str());
  const int day = std::atoi(text.substr(12, 2).c_str());
  bool refused = year < 1900 || year > 2100 || month < 1 || month > 12 || day < 1 || day > 31;
  if (day == 31 && (month == 2 || month == 4 || month == 6 || month == 9 || month == 11))
    refused = true;
  if (day == 30 && month == 2) refused = true;
  if (day == 29 && month == 2 && year % 4 != 0) refused = true;
  // Where x is expected, cards print an upper-case X; both are accepted.
  const char expected = Expected(text);
  const bool matches = text[17] == expected || (expected == 'x' && text[17] == 'X');
  return !refused && matches ? "1" : "0";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int length = 2 + data[0] % 19;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (int n : {length, 11, 12, 15, 18})
    if (brisalo::IsDigitShape(text, n) != Shape(text, n) ||
        brisalo::HasDigitShape(text, n) != Shape(text, n))
      std::abort();

  const std::optional<std::string> upgraded = Upgrade(text);
  try {
    const std::string got = brisalo::Upgrade15To18(text);
    if (!upgraded || got != *upgraded) std::abort();
    if (got.size() == 18 && brisalo::CheckIdNumber(got) != Check(got)) std::abort();
  } catch (const brisalo::ConversionError& error) {
    // what() is a C string, so a NUL character cuts the message short there.
    const std::string message = "'" + std::string(1, text[14]) + "' is not a valid integer value";
    if (upgraded || std::strcmp(error.what(), message.c_str()) != 0) std::abort();
  }
  if (brisalo::CheckIdNumber(text) != Check(text)) std::abort();

  // The run's verdict: the upgrade's failure is a wrong shape, never an error,
  // and otherwise the verdict agrees with the two string functions.
  char out[18];
  const brisalo::Verdict verdict = brisalo::Form18AndJudge(text, out);
  const bool shaped = Shape(text, 18) || (upgraded && upgraded->size() == 18);
  if (verdict.WrongShape() == shaped) std::abort();
  if (shaped) {
    const std::string form = text.size() == 15 ? *upgraded : text;
    if (std::string(out, 18) != form || std::string(1, verdict.Code()) != Check(form)) std::abort();
  }
  return 0;
}
