#include "cli/localetext.h"

#include "text/codepage.h"
#include "text/textform.h"

#include <langinfo.h>

#include <cstring>

namespace brisalo::cli {
namespace {

// Code page 936 and its kin: GB2312 below it, GB18030 above it.
bool IsGb(const char* codeset) { return codeset != nullptr && std::strncmp(codeset, "GB", 2) == 0; }

}  // namespace

const char* LocaleCodeset() { return ::nl_langinfo(CODESET); }

std::string ToLocale(std::string_view utf8, const char* codeset,
                     const std::vector<std::string>& asTyped) {
  if (!IsGb(codeset)) return std::string(utf8);
  std::string out;
  for (;;) {
    // The first word as typed; ASCII reads the same either way.
    std::size_t at = std::string_view::npos, length = 0;
    for (const std::string& word : asTyped) {
      if (IsAscii(word)) continue;
      const std::size_t found = utf8.find(word);
      if (found < at) {
        at = found;
        length = word.size();
      }
    }
    out += Utf8ToCodePage(utf8.substr(0, at));
    if (at == std::string_view::npos) return out;
    out.append(utf8.substr(at, length));
    utf8.remove_prefix(at + length);
  }
}

std::string FromLocale(std::string_view text, const char* codeset) {
  return IsGb(codeset) ? CodePageToUtf8(text) : std::string(text);
}

}  // namespace brisalo::cli
