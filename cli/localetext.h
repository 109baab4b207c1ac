// The program's text on the locale's side: messages and help are written, and
// names typed on the command line read, in the encoding of the locale's
// character set. The program's own text is UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brisalo::cli {

// The character set of the present locale (nl_langinfo(CODESET)).
const char* LocaleCodeset();
// UTF-8 text as written under a locale of that character set: code page 936
// under GB2312, GBK and GB18030, else as it is. `asTyped` are words from the
// command line, already in the locale's encoding (a file's name), that the
// text may hold: they are written as they came.
std::string ToLocale(std::string_view utf8, const char* codeset,
                     const std::vector<std::string>& asTyped = {});
// Text typed under such a locale, as UTF-8.
std::string FromLocale(std::string_view text, const char* codeset);

}  // namespace brisalo::cli
