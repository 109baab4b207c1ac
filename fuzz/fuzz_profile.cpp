// The profile writer: the written value reads back, writing it again changes
// nothing, and every byte of the old text is kept but the value replaced.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "shell/profiletext.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::optional<std::string_view> Section(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line[0] != '[' || line.find(']') == std::string_view::npos)
    return std::nullopt;
  return Trim(line.substr(1, line.find(']') - 1));
}

// The value a profile reader finds for the key: first matching section, first matching key.
std::optional<std::string_view> ReadValue(std::string_view text, std::string_view section,
                                          std::string_view key) {
  bool inside = false;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    std::string_view line = text.substr(begin, end == std::string_view::npos ? end : end - begin);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    begin = end == std::string_view::npos ? text.size() : end + 1;
    if (const auto name = Section(line)) {
      if (inside) return std::nullopt;
      inside = SameName(*name, section);
      continue;
    }
    if (!inside) continue;
    const std::size_t equals = line.find('=');
    if (SameName(Trim(line.substr(0, equals)), key))
      return equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
  }
  return std::nullopt;
}

bool FitsName(std::string_view name, std::string_view forbidden) {
  return !name.empty() && Trim(name) == name && name.find_first_of(forbidden) == name.npos;
}

}  // namespace

// Input: section, key and value on the first three lines, then the old file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view parts[3];
  std::size_t begin = 0;
  for (auto& part : parts) {
    const std::size_t end = input.find('\n', begin);
    if (end == std::string_view::npos) return 0;
    part = input.substr(begin, end - begin);
    begin = end + 1;
  }
  const auto [section, key, value] = parts;
  const std::string_view text = input.substr(begin);
  // Names as the tools write them: one line each, no blanks at their ends.
  if (!FitsName(section, "]\r\n") || !FitsName(key, "=\r\n") || key[0] == '[' ||
      value.find_first_of("\r\n") != value.npos)
    return 0;

  const std::string out = brisalo::WithProfileValue(text, section, key, value);
  if (ReadValue(out, section, key) != value) std::abort();
  if (brisalo::WithProfileValue(out, section, key, value) != out) std::abort();

  std::size_t prefix = 0;
  while (prefix < text.size() && prefix < out.size() && text[prefix] == out[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < text.size() - prefix && suffix < out.size() - prefix &&
         text[text.size() - 1 - suffix] == out[out.size() - 1 - suffix])
    ++suffix;
  const std::string_view removed = text.substr(prefix, text.size() - prefix - suffix);
  const std::size_t inserted = out.size() - prefix - suffix;
  // At most part of one line goes, and no more comes than a line end, a section line and a key
  // line.
  if (removed.find('\n') != removed.npos) std::abort();
  if (inserted > 2 + section.size() + 4 + key.size() + value.size() + 3) std::abort();
  return 0;
}
