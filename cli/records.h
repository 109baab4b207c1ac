#pragma once

// The fields of the command line's output: delimited text (RFC 4180 quoting)
// and JSON strings. Its input records are read by platform/delimited.h.

#include <string>
#include <string_view>

namespace brisalo::cli {

// Appends a field of delimited output, quoted where it holds the separator, a
// quote, CR or LF.
void PutDelimitedField(std::string& out, std::string_view field, char separator);
// Appends a JSON string (the quotes included) for UTF-8 text.
void PutJsonString(std::string& out, std::string_view utf8);

}  // namespace brisalo::cli
