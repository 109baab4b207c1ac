// The `brisalo` program without its main: reads the command line, runs the
// look-up over the input and writes the output, and gives the exit status.
#pragma once

#include <string>
#include <vector>

namespace brisalo::cli {

// Exit statuses: done, a file that could not be read or written, a usage error.
constexpr int kExitDone = 0;
constexpr int kExitFile = 1;
constexpr int kExitUsage = 2;

// Runs the program with the arguments after its name. Reads standard input
// (file descriptor 0) when no file is named, writes to standard output (1)
// unless an output file is named, and writes messages and the progress line
// to standard error (2), in the locale's encoding.
int RunProgram(const std::vector<std::string>& arguments);

}  // namespace brisalo::cli
