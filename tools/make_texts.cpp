// Writes a header of code page 936 constants from a folder's own texts, kept
// in UTF-8 so that they read (and are found) as written:
//   make_texts <texts.txt> <namespace> <texts.h>
// Each line of texts.txt is "Name = text" (the text runs to the end of the
// line) or a comment starting with "#". Name becomes the constant kName. A text
// that code page 936 cannot hold exactly stops the build.

#include <QString>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/qt/codec.h"
#include "text/textlist.h"

namespace brisalo {
namespace {

struct Text {
  std::string name;
  std::string utf8;
  std::string cp936;
};

bool IsName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

std::vector<Text> ReadTexts(const char* file) {
  std::vector<Text> texts;
  int number = 0;
  for (const std::string& line : SplitTextLines(ReadWholeFile(file))) {
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find(" = ");
    const std::string where = std::string(file) + ":" + std::to_string(number) + ": ";
    if (equals == std::string::npos || !IsName(std::string_view(line).substr(0, equals)))
      throw std::runtime_error(where + "expected \"Name = text\"");
    Text text{line.substr(0, equals), line.substr(equals + 3), {}};
    const QString unicode = QString::fromUtf8(text.utf8.data(), qsizetype(text.utf8.size()));
    text.cp936 = ToCp936(unicode);
    if (unicode.toUtf8().toStdString() != text.utf8 || FromCp936(text.cp936) != unicode)
      throw std::runtime_error(where + "not convertible to code page 936 without loss");
    texts.push_back(std::move(text));
  }
  return texts;
}

// A C++ string literal of the bytes; a hex escape never runs into a following
// hex digit, which would join it.
std::string Literal(std::string_view bytes, bool escapeHigh) {
  std::string out = "\"";
  bool afterHex = false;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const bool hexDigit =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (afterHex && hexDigit) out += "\" \"";
    afterHex = false;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f || (byte >= 0x80 && escapeHigh)) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
      afterHex = true;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Header(const std::vector<Text>& texts, const std::string& space) {
  std::string out = "// Made by make_texts from the folder's texts.txt; edit that file.\n";
  out += "#pragma once\n\n#include <string_view>\n\nnamespace " + space + " {\n\n";
  for (const Text& text : texts) {
    out += "// " + text.utf8 + "\n";
    out += "inline constexpr std::string_view k" + text.name + " = " + Literal(text.cp936, true) +
           ";\n";
  }
  out += "\n// Every text with its UTF-8 source, for checking the conversion.\n";
  out += "struct Source {\n  std::string_view name, utf8, cp936;\n};\n";
  out += "inline constexpr Source kAll[] = {\n";
  for (const Text& text : texts) {
    out += "    {\"" + text.name + "\", " + Literal(text.utf8, false) + ", k" + text.name + "},\n";
  }
  out += "};\n\n}  // namespace " + space + "\n";
  return out;
}

}  // namespace
}  // namespace brisalo

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_texts <texts.txt> <namespace> <texts.h>\n");
    return 2;
  }
  try {
    const auto texts = brisalo::ReadTexts(argv[1]);
    const std::string header = brisalo::Header(texts, argv[2]);
    // An unchanged header keeps its time, so nothing that includes it is rebuilt.
    std::string old;
    try {
      old = brisalo::ReadWholeFile(argv[3]);
    } catch (const brisalo::FileOpenError&) {
    }
    if (old != header) brisalo::WriteFileAtomically(argv[3], header);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_texts: %s\n", error.what());
    return 1;
  }
  return 0;
}
