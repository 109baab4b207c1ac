// The command line: everything but the locale lives in the cli library.
#include "cli/program.h"

#include <clocale>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  return brisalo::cli::RunProgram(std::vector<std::string>(argv + 1, argv + argc));
}
