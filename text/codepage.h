// Code page 936, the core's text, to and from Unicode without Qt. The mapping
// is ICU's "windows-936", the converter Qt's own codec uses, so both doors
// agree byte for byte; the user-defined area maps to the private use area and
// back. A character the code page cannot hold becomes "?"; bytes that form no
// character become U+FFFD (or "?" where that is written in the code page).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace brisalo {

// The Unicode forms a text reaches the core in.
enum class UnicodeForm { kUtf8, kUtf16Le, kUtf16Be };

// Converts a text that arrives in pieces of any size: a character cut between
// two pieces is completed by the next one. One direction, reused text after
// text.
class CodePageStream {
 public:
  enum class Direction { kToCodePage, kFromCodePage, kToGbkText };

  // kToCodePage reads `form` and writes code page 936; kFromCodePage reads
  // code page 936 and writes `form`. kToGbkText writes code page 936 too, but
  // a character the code page lacks in its GB 18030 form, GBK's superset, not
  // as "?": text written for people, where no character may be lost. The code page lacks a no-break
  // space: with `noBreakAsSpace` it is written as a space, not as "?" (a table's cells, whose
  // entries lose the blanks around them).
  CodePageStream(UnicodeForm form, Direction direction, bool noBreakAsSpace = false);
  // Between any two encodings, by ICU's names ("gb18030", "UTF-16LE", "UTF-8").
  CodePageStream(const char* from, const char* to);
  ~CodePageStream();
  CodePageStream(const CodePageStream&) = delete;
  CodePageStream& operator=(const CodePageStream&) = delete;

  // Appends the conversion of `piece` to `out`. `last` ends the text: a
  // character left unfinished becomes a replacement, and the next call starts
  // a new text.
  void Convert(std::string_view piece, std::string& out, bool last);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// ICU's name of GB 18030, the national standard: its four-byte sequences
// reach every Unicode character, and GBK is its two-byte part.
inline constexpr const char* kGb18030 = "gb18030";

// Whole texts, of any size.
std::string Utf8ToCodePage(std::string_view utf8);
std::string CodePageToUtf8(std::string_view bytes);
std::string Utf16ToCodePage(std::u16string_view text);
std::string Gb18030ToUtf8(std::string_view bytes);
// Code page 936, a character it lacks in its GB 18030 form (kToGbkText).
std::string Utf8ToGbkText(std::string_view utf8);
// The same into `cp936`, replacing what it held, for the many short cells of a
// table: ASCII is copied, the rest goes through a converter each thread keeps.
void Utf8ToCodePage(std::string_view utf8, std::string& cp936);
// And back, into `utf8`, the same way.
void CodePageToUtf8(std::string_view bytes, std::string& utf8);

// Turns a text file's `size` bytes at `bytes` into code page 936 ones in place
// and gives their size: UTF-8 and UTF-16, told apart by DetectTextForm, are
// converted without their byte-order mark, characters the code page cannot
// hold becoming "?"; code page 936 bytes stay as they are. A character never
// takes more bytes in the code page than in the file, so the text is converted
// a piece at a time behind the reading, with no second copy of it. After each
// piece `converted` (when given) is told the fraction done; what it throws
// stops the conversion, the bytes then being of no use.
std::size_t FileTextToCodePage(char* bytes, std::size_t size,
                               const std::function<void(double)>& converted = {});

}  // namespace brisalo
