// How a text file's bytes are written: code page 936, UTF-8 or UTF-16.
#pragma once

#include <cstddef>
#include <string_view>

namespace brisalo {

// How the bytes of a text file are written.
enum class TextEncoding { kCodePage, kUtf8, kUtf16Le, kUtf16Be };

struct TextForm {
  TextEncoding encoding = TextEncoding::kCodePage;
  std::size_t markSize = 0;  // bytes of the byte-order mark that starts the text
};

// A byte-order mark names UTF-8 or UTF-16. Without one, bytes that hold
// non-ASCII characters and are valid UTF-8 throughout are UTF-8: code page 936
// text is seldom also valid UTF-8, as its double-byte characters rarely form
// UTF-8 sequences. Anything else, ASCII included, is the code page as it stands.
TextForm DetectTextForm(std::string_view bytes);

// True when the bytes are well-formed UTF-8: no overlong form, no surrogate,
// nothing beyond U+10FFFF, no sequence cut short.
bool IsStrictUtf8(std::string_view bytes);

// The bytes before the first that is not ASCII, counted eight at a time.
std::size_t AsciiPrefix(std::string_view bytes);
inline bool IsAscii(std::string_view bytes) { return AsciiPrefix(bytes) == bytes.size(); }

}  // namespace brisalo
