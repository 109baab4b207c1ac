// Splitting and joining text lists against a reference written from the
// rules: CR LF, CR or LF ends a line, a final line end adds no empty line, a
// NUL byte ends the text; joining puts CR LF after every line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/textlist.h"

namespace {

std::vector<std::string> Split(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\0'; ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = brisalo::SplitTextLines(bytes);
  if (lines != Split(bytes)) std::abort();
  if (brisalo::CountTextLines(brisalo::TextBeforeNul(bytes)) != lines.size()) std::abort();

  std::string joined;
  for (const auto& line : lines) joined += line + "\r\n";
  if (brisalo::JoinTextLines(lines) != joined) std::abort();
  // Lines that came out of a split hold no line end or NUL, so they come back whole.
  if (brisalo::SplitTextLines(joined) != lines) std::abort();
  return 0;
}
