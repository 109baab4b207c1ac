#include "shell/profiletext.h"

#include "text/textlist.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace brisalo {
namespace {

struct Line {
  std::size_t begin;         // offset of the first byte
  std::size_t end;           // offset just past the line end (or the text's end)
  std::string_view content;  // without its LF; a CR before it stays, and counts as blank
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  ForEachLine(text, LineBreaks::kLf, [&](std::string_view content) {
    const std::size_t begin = static_cast<std::size_t>(content.data() - text.data());
    lines.push_back({begin, std::min(begin + content.size() + 1, text.size()), content});
  });
  return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only ASCII letters fold, so the trail bytes of double-byte characters never match by accident.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view content) {
  const std::string_view line = Trim(content);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// The key of a "key=value" line; a line without "=" names a key with no value,
// as the Windows profile reader takes it. Nothing for a blank line.
std::optional<std::string_view> KeyName(std::string_view content) {
  const std::string_view key = Trim(content.substr(0, content.find('=')));
  if (key.empty()) return std::nullopt;
  return key;
}

std::string KeyLine(std::string_view key, std::string_view value) {
  std::string line(key);
  line += '=';
  line += value;
  line += kLineEnd;
  return line;
}

// Puts `insert` at `offset`, giving an unterminated line before it its line end.
std::string InsertAt(std::string_view text, std::size_t offset, const std::string& insert) {
  std::string out(text.substr(0, offset));
  if (!out.empty() && out.back() != '\n') out += kLineEnd;
  out += insert;
  out += text.substr(offset);
  return out;
}

}  // namespace

std::string WithProfileValue(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value) {
  const std::vector<Line> lines = SplitLines(text);
  std::size_t header = 0;
  while (header < lines.size()) {
    const auto name = SectionName(lines[header].content);
    if (name && SameName(*name, section)) break;
    ++header;
  }
  if (header == lines.size()) {
    std::string part = "[";
    part += section;
    part += ']';
    part += kLineEnd;
    part += KeyLine(key, value);
    return InsertAt(text, text.size(), part);
  }

  std::size_t lastFilled = header;
  for (std::size_t i = header + 1; i < lines.size(); ++i) {
    const std::string_view content = lines[i].content;
    if (SectionName(content)) break;
    const auto name = KeyName(content);
    if (name && SameName(*name, key)) {
      // The key keeps its place and its spelling; only the value changes.
      std::string out(text.substr(0, lines[i].begin));
      out += KeyLine(*name, value);
      out += text.substr(lines[i].end);
      return out;
    }
    if (!Trim(content).empty()) lastFilled = i;
  }
  return InsertAt(text, lines[lastFilled].end, KeyLine(key, value));
}

}  // namespace brisalo
