#include "cli/records.h"

#include <algorithm>

namespace brisalo::cli {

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
    // Where char is signed, UTF-8 bytes above 0x7F would otherwise compare below 0x20.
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
