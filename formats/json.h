// JSON strings, as the command line's NDJSON and the SQL extensions' answers
// write them.
#pragma once

#include <string>
#include <string_view>

namespace brisalo {

// Appends a JSON string (the quotes included) for UTF-8 text.
void PutJsonString(std::string& out, std::string_view utf8);

}  // namespace brisalo
