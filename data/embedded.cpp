#include "data/embedded.h"

// The tables are pulled into the object file by the assembler, so the build
// needs no generator and the program reads no file at run time.
#define BRISALO_INCBIN(name, file)                \
  __asm__(                                        \
      ".section .rodata\n"                        \
      ".balign 16\n"                              \
      ".global brisalo_" #name                    \
      "_begin\n"                                  \
      "brisalo_" #name                            \
      "_begin:\n"                                 \
      ".incbin \"" file                           \
      "\"\n"                                      \
      ".global brisalo_" #name                    \
      "_end\n"                                    \
      "brisalo_" #name                            \
      "_end:\n"                                   \
      ".byte 0\n"                                 \
      ".previous\n");                             \
  extern "C" const char brisalo_##name##_begin[]; \
  extern "C" const char brisalo_##name##_end[];

BRISALO_INCBIN(regiontable, BRISALO_REGION_TABLE_FILE)
BRISALO_INCBIN(phonetable, BRISALO_PHONE_TABLE_FILE)

namespace brisalo {

std::string_view RegionTableBytes() {
  return {brisalo_regiontable_begin,
          static_cast<std::size_t>(brisalo_regiontable_end - brisalo_regiontable_begin)};
}

std::string_view PhoneTableBytes() {
  return {brisalo_phonetable_begin,
          static_cast<std::size_t>(brisalo_phonetable_end - brisalo_phonetable_begin)};
}

}  // namespace brisalo
