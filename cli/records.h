// JSON strings of the command line's output. Delimited text is read and
// written by formats/delimited.h.
#pragma once

#include <string>
#include <string_view>

namespace brisalo::cli {

// Appends a JSON string (the quotes included) for UTF-8 text.
void PutJsonString(std::string& out, std::string_view utf8);

}  // namespace brisalo::cli
