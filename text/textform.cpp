#include "text/textform.h"

#include <cstdint>
#include <cstring>

namespace brisalo {
namespace {

bool StartsWith(std::string_view bytes, std::string_view mark) {
  return bytes.substr(0, mark.size()) == mark;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at the start of `bytes` (which holds
// at least one non-ASCII byte there), or 0.
std::size_t SequenceLength(const unsigned char* p, std::size_t left) {
  const unsigned char lead = p[0];
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (left < length || p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (!IsContinuation(p[i])) return 0;
  return length;
}

}  // namespace

bool IsStrictUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = AsciiPrefix(text);
  while (i < text.size()) {
    const std::size_t length = SequenceLength(p + i, text.size() - i);
    if (length == 0) return false;
    i += length;
    i += AsciiPrefix(text.substr(i));
  }
  return true;
}

TextForm DetectTextForm(std::string_view bytes) {
  if (StartsWith(bytes, "\xEF\xBB\xBF")) return {TextEncoding::kUtf8, 3};
  if (StartsWith(bytes, "\xFF\xFE")) return {TextEncoding::kUtf16Le, 2};
  if (StartsWith(bytes, "\xFE\xFF")) return {TextEncoding::kUtf16Be, 2};
  const std::size_t ascii = AsciiPrefix(bytes);
  if (ascii < bytes.size() && IsStrictUtf8(bytes.substr(ascii))) return {TextEncoding::kUtf8, 0};
  return {};
}

// Eight at a time: most import files hold nothing else.
std::size_t AsciiPrefix(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    if ((word & 0x8080808080808080u) != 0) break;
  }
  while (i < text.size() && p[i] < 0x80) ++i;
  return i;
}

}  // namespace brisalo
