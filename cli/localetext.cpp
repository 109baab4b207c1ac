#include "cli/localetext.h"

#include "platform/codepage.h"

#include <langinfo.h>

#include <cstring>

namespace brisalo::cli {
namespace {

// Code page 936 and its kin: GB2312 below it, GB18030 above it.
bool IsGb(const char* codeset) { return codeset != nullptr && std::strncmp(codeset, "GB", 2) == 0; }

}  // namespace

const char* LocaleCodeset() { return ::nl_langinfo(CODESET); }

std::string ToLocale(std::string_view utf8, const char* codeset) {
  return IsGb(codeset) ? Utf8ToCodePage(utf8) : std::string(utf8);
}

std::string FromLocale(std::string_view text, const char* codeset) {
  return IsGb(codeset) ? CodePageToUtf8(text) : std::string(text);
}

}  // namespace brisalo::cli
