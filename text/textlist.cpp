#include "text/textlist.h"

namespace brisalo {

std::vector<std::string> SplitTextLines(std::string_view bytes, LineBreaks breaks) {
  std::vector<std::string> lines;
  ForEachLine(bytes, breaks, [&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

std::string JoinTextLines(const std::vector<std::string>& lines) {
  std::size_t total = 0;
  for (const auto& line : lines) total += line.size() + kLineEnd.size();
  std::string out;
  out.reserve(total);
  for (const auto& line : lines) out.append(line).append(kLineEnd);
  return out;
}

std::string WithCrLfLineEnds(std::string_view text, LineBreaks breaks) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + kLineEnd.size());
  ForEachLine(text, breaks, [&out](std::string_view line) { out.append(line).append(kLineEnd); });
  return out;
}

}  // namespace brisalo
