#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brisalo {

// Whole-file text lists, bytes taken as they stand. Reading: CR LF, CR or LF
// ends a line, a final line end adds no empty line, a NUL byte ends the text.
std::vector<std::string> SplitTextLines(std::string_view bytes);
// Writing: CR LF after every line, the last one included.
std::string JoinTextLines(const std::vector<std::string>& lines);

}  // namespace brisalo
