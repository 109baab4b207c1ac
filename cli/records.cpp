#include "cli/records.h"

#include <algorithm>
#include <cstring>

namespace brisalo::cli {

std::size_t RecordsEnd(std::string_view block, char separator, bool atEnd) {
  const char* const data = block.data();
  const std::size_t size = block.size();
  if (size == 0) return std::string_view::npos;
  if (atEnd) return size;
  if (separator == 0) {
    if (const void* lf = ::memrchr(data, '\n', size))
      return static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
    // A CR at the very end may be the first half of a CR LF still to come.
    if (const void* cr = size > 1 ? ::memrchr(data, '\r', size - 1) : nullptr)
      return static_cast<std::size_t>(static_cast<const char*>(cr) - data) + 1;
    return std::string_view::npos;
  }
  // The last LF between quotes of even count: the quotes are few, the searches long.
  std::size_t best = std::string_view::npos, from = 0;
  bool quoted = false;
  for (;;) {
    const void* quote = std::memchr(data + from, '"', size - from);
    const std::size_t stretchEnd =
        quote != nullptr ? static_cast<std::size_t>(static_cast<const char*>(quote) - data) : size;
    if (!quoted && stretchEnd > from) {
      if (const void* lf = ::memrchr(data + from, '\n', stretchEnd - from))
        best = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
    }
    if (quote == nullptr) break;
    quoted = !quoted;
    from = stretchEnd + 1;
  }
  return best;
}

char SniffSeparator(std::string_view firstBytes) {
  bool quoted = false;
  for (const char c : firstBytes) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    if (c == '\t' || c == ',' || c == ';') return c;
  }
  return 0;
}

void SplitRecord(std::string_view record, char separator, std::vector<std::string_view>& cells,
                 std::string& scratch) {
  cells.clear();
  if (record.find('"') == std::string_view::npos) {
    for (;;) {
      const std::size_t at = record.find(separator);
      cells.push_back(record.substr(0, at));
      if (at == std::string_view::npos) return;
      record.remove_prefix(at + 1);
    }
  }
  // Quoted cells are unquoted into the scratch text, sized once so the views stay valid.
  scratch.clear();
  scratch.reserve(record.size());
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::size_t i = 0;
  for (;;) {
    const std::size_t start = scratch.size();
    bool quoted = false;
    if (i < record.size() && record[i] == '"') {
      quoted = true;
      ++i;
    }
    for (; i < record.size(); ++i) {
      const char c = record[i];
      if (quoted) {
        if (c != '"') {
          scratch.push_back(c);
        } else if (i + 1 < record.size() && record[i + 1] == '"') {
          scratch.push_back('"');
          ++i;
        } else {
          quoted = false;  // what follows a closing quote joins the cell as it stands
        }
      } else if (c == separator) {
        break;
      } else {
        scratch.push_back(c);
      }
    }
    spans.emplace_back(start, scratch.size() - start);
    if (i >= record.size()) break;
    ++i;  // the separator
  }
  for (const auto& [start, length] : spans) cells.emplace_back(scratch.data() + start, length);
}

void PutDelimitedField(std::string& out, std::string_view field, char separator) {
  // The bytes to quote are all ',' (0x2C) or below; digits, letters and
  // Chinese text lie above, which one vectorised pass over the field tells.
  unsigned char lowest = 0xFF;
  for (const char c : field) lowest = std::min(lowest, static_cast<unsigned char>(c));
  bool plain = lowest > 0x2C;
  if (!plain) {
    plain = true;
    for (const char c : field) {
      if (c == separator || c == '"' || c == '\n' || c == '\r') {
        plain = false;
        break;
      }
    }
  }
  if (plain) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (const char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void PutJsonString(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20) {
      switch (c) {
        case '\n':
          out.append("\\n");
          break;
        case '\r':
          out.append("\\r");
          break;
        case '\t':
          out.append("\\t");
          break;
        default:
          out.append("\\u00");
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 15]);
      }
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

}  // namespace brisalo::cli
