// How a text file's bytes are written: code page 936, UTF-8 or UTF-16.
#pragma once

#include <cstddef>
#include <string>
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

// The bytes at the start that are whole code page 936 characters: ASCII, the
// euro sign 0x80, and lead bytes 0x81-0xFE each with a trail byte (0x40-0xFE
// but 0x7F) after it. Stops before the first that is not, or before a lead
// byte that ends the text.
std::size_t Cp936Prefix(std::string_view bytes);
inline bool IsCp936(std::string_view bytes) { return Cp936Prefix(bytes) == bytes.size(); }
inline bool IsCp936Lead(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value >= 0x81 && value <= 0xFE;
}

// Reads bytes a piece at a time as GB 18030: whether they are well formed
// (GBK text is, but for the euro sign 0x80 of code page 936).
class Gb18030Scan {
 public:
  void Feed(std::string_view piece);
  // After the last piece: a sequence left unfinished makes the text ill formed.
  bool Valid() const { return valid_ && carry_.empty(); }
  // Already ill formed, whatever follows.
  bool IllFormed() const { return !valid_; }

 private:
  // Gives the bytes of the whole sequences at the text's start; clears
  // valid_ at an ill-formed one.
  std::size_t Scan(std::string_view text);

  std::string carry_;  // the start of a sequence the next piece finishes
  bool valid_ = true;
};

// Whether a whole text is well-formed GB 18030.
bool IsGb18030(std::string_view bytes);

// The bytes before the first that is not ASCII, counted eight at a time.
std::size_t AsciiPrefix(std::string_view bytes);
inline bool IsAscii(std::string_view bytes) { return AsciiPrefix(bytes) == bytes.size(); }

}  // namespace brisalo
