// A file's bytes built into the program, through the assembler.
#pragma once

#include <cstddef>
#include <string_view>

// Pulls a file into the object file through the assembler, so the build needs
// no generator for it and the program reads no file at run time. Defines
// brisalo_<name>_begin and brisalo_<name>_end (a NUL byte follows the end).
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

#define BRISALO_INCBIN_VIEW(name)          \
  std::string_view(brisalo_##name##_begin, \
                   static_cast<std::size_t>(brisalo_##name##_end - brisalo_##name##_begin))

// Pulls a file in as above and defines brisalo::function(), which gives its bytes.
#define BRISALO_EMBEDDED_BYTES(name, file, function)                \
  BRISALO_INCBIN(name, file)                                        \
  namespace brisalo {                                               \
  std::string_view function() { return BRISALO_INCBIN_VIEW(name); } \
  }
