#include "formats/htmltable.h"

#include <utility>

namespace brisalo {
namespace {

void AppendEscaped(std::string& html, std::string_view cell) {
  // Trail bytes of code page 936 are 0x40 and above, so these bytes are always characters.
  for (const char c : cell) {
    switch (c) {
      case '&':
        html += "&amp;";
        break;
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '"':
        html += "&quot;";
        break;
      case '\'':
        html += "&#39;";
        break;
      default:
        html += c;
    }
  }
}

}  // namespace

// Excel and WPS keep a cell marked with mso-number-format "@" and x:str as text, so all
// the digits of a long number stay; LibreOffice Calc reads only its own sdnum mark, with the same
// "@".
TextTableHtml::TextTableHtml()
    : html_(
          "<html xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\n<head>\n"
          "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
          "<style>td {mso-number-format:\"\\@\";}</style>\n</head>\n<body>\n<table>\n") {}

void TextTableHtml::AddRow(std::span<const std::string_view> cells) {
  html_ += "<tr>";
  for (const std::string_view cell : cells) {
    html_ += "<td style='mso-number-format:\"\\@\"' x:str sdnum=\"1033;0;@\">";
    AppendEscaped(html_, cell);
    html_ += "</td>";
  }
  html_ += "</tr>\n";
}

std::string TextTableHtml::Finish() {
  html_ += "</table>\n</body>\n</html>\n";
  return std::move(html_);
}

}  // namespace brisalo
