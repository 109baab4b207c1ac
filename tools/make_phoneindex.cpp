// Writes the index of the phone prefix table, read in place by the program:
//   make_phoneindex <phonetable.txt> <phoneindex.bin>
// Run by the build, so the index always belongs to the table it is built with.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "phonetool/indexlayout.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <phonetable.txt> <phoneindex.bin>\n", argv[0]);
    return 2;
  }
  try {
    using namespace brisalo::phone_detail;
    const std::string text = brisalo::ReadWholeFile(argv[1]);
    const std::vector<std::uint64_t> block = BuildIndexBlock(text, RowStartsOfLines(text));
    brisalo::WriteFileAtomically(
        argv[2], std::string(reinterpret_cast<const char*>(block.data()), block.size() * 8));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
