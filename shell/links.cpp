/*
 * Builds mail subjects and mailto links. MailLink brings the body's line breaks to CR LF, then
 * percent-encodes subject and body, so an & or = inside them cannot be taken for a separator of
 * the link.
 */
#include "shell/links.h"

namespace brisalo {
namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string AdvertisingSubject() { return "Brisalo广告合作"; }

std::string ContactSubject(std::string_view toolName) { return std::string(toolName) + "反馈"; }

std::string FeedbackSubject(std::string_view toolName, std::string_view version) {
  return std::string(toolName) + " " + std::string(version) + "反馈";
}

std::string PercentEncode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char ch : bytes) {
    // Unsigned, so that a byte above 0x7F gives table indexes from 0 to 15: 0xE5 becomes %E5.
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string MailLink(std::string_view address, std::string_view subject, std::string_view body) {
  std::string link = "mailto:" + std::string(address) + "?subject=" + PercentEncode(subject);
  if (body.empty()) return link;
  std::string lines;
  for (std::size_t i = 0; i < body.size(); ++i) {
    // The LF of a CR LF pair writes the break, so its CR is dropped; otherwise the pair would give
    // two.
    if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
    if (body[i] == '\n' || body[i] == '\r') {
      lines += "\r\n";
    } else {
      lines += body[i];
    }
  }
  return link + "&body=" + PercentEncode(lines);
}

}  // namespace brisalo
