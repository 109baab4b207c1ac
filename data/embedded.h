// The built-in tables' bytes, linked into the programs that use them.
#pragma once

#include <string_view>

namespace brisalo {

// The built-in tables, as committed in this folder: code page 936, one row per
// line, each line ended by LF (a separator row is an empty line). Each lives in
// its own library, so that a program carries only the table it uses.
std::string_view RegionTableBytes();  // brisalo_region_data
std::string_view PhoneTableBytes();   // brisalo_phone_data
// Made at build time from cn-region-history.csv and cn-country-names.csv:
// "CODE,START,END,FULL NAME,SUCCESSORS" rows by code and start year, and
// "NNN,NAME" rows by nationality code.
std::string_view RegionHistoryBytes();  // brisalo_history_data
std::string_view CountryNameBytes();    // brisalo_history_data
// The index of the region table, built from it at build time; 16-byte aligned.
std::string_view RegionIndexBytes();  // brisalo_region_data
// The index of the phone table, built from it at build time; 16-byte aligned.
std::string_view PhoneIndexBytes();  // brisalo_phone_data
// cn-area-codes.csv as committed (UTF-8, a header line first): the length of
// local numbers under each area code.
std::string_view AreaCodeBytes();  // brisalo_phone_data

}  // namespace brisalo
