// The built-in phone prefix table and its index.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace brisalo {

class PhoneIndex;

// The built-in phone prefix table, "key,place" rows in table order, code page 936:
// for callers of the library that scan or check the rows themselves (the
// reference scan in tests, fuzzing and benchmarks); the window looks up
// through BuiltInPhoneIndex.
const std::vector<std::string>& PhoneTable();

// The built-in table with the index built for it at build time, read in place.
std::unique_ptr<const PhoneIndex> BuiltInPhoneIndex();

}  // namespace brisalo
