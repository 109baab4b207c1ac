// The clipboard's HTML table of both tools' lists: every cell marked as text
// the way spreadsheets read a pasted table, and every cell escaped. In code
// page 936; the clipboard carries it as UTF-8, which its header names.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace brisalo {

class TextTableHtml {
 public:
  TextTableHtml();
  void AddRow(std::span<const std::string_view> cells);
  // The whole document; the table ends with it.
  std::string Finish();

 private:
  std::string html_;
};

}  // namespace brisalo
