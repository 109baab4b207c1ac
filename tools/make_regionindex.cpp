// Writes the index of the region code table, read in place by the program:
//   make_regionindex <regiontable.txt> <regionindex.bin>
// Run by the build, so the index always belongs to the table it is built with.

#include <cstdio>
#include <exception>

#include "idtool/regionlayout.h"
#include "platform/files.h"
#include "text/textlist.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <regiontable.txt> <regionindex.bin>\n", argv[0]);
    return 2;
  }
  try {
    brisalo::WriteFileAtomically(argv[2],
                                 brisalo::region_detail::BuildRegionIndexBlock(
                                     brisalo::SplitTextLines(brisalo::ReadWholeFile(argv[1]))));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
