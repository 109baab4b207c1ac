#include "platform/textlist.h"

namespace brisalo {

std::vector<std::string> SplitTextLines(std::string_view bytes) {
  std::vector<std::string> lines;
  ForEachTextLine(TextBeforeNul(bytes),
                  [&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

std::string JoinTextLines(const std::vector<std::string>& lines) {
  std::size_t total = 0;
  for (const auto& line : lines) total += line.size() + 2;
  std::string out;
  out.reserve(total);
  for (const auto& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

}  // namespace brisalo
