#pragma once

#include <string>
#include <vector>

namespace brisalo {

// The built-in phone prefix table, "key,place" rows in table order, code page 936.
const std::vector<std::string>& PhoneTable();

}  // namespace brisalo
