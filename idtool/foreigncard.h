// The foreigner's permanent residence card: its test and its description.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brisalo {

// The permanent residence card for foreigners: an 18-character number starting
// with 9, the province of the issuing office in characters 2-3 and the
// nationality (ISO 3166-1 numeric) in 4-6; the rest as on an identity card.
// Characters 2-3 must be a province code of the region tables.
bool IsForeignerCard(std::string_view number18, std::size_t entryBytes);
// "外国人永久居留身份证：受理地 北京市，国籍 哈萨克斯坦（398）" in code page 936;
// a code without a name is shown alone.
std::string ForeignerCardText(std::string_view number18);
// The same text, kept for the life of the program (a region cell points at it).
const std::string& ForeignerCardCell(std::string_view number18);
// The short Chinese name of a three-digit nationality code; empty when unknown.
std::string_view CountryName(std::string_view code3);

}  // namespace brisalo
