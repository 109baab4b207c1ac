// The window tests' fixture files.
#pragma once

#include "platform/files.h"

#include <filesystem>
#include <string>

namespace brisalo::testing {

// One of the window tests' fixture files, whole.
inline std::string Fixture(const char* name) {
  return ReadWholeFile(std::filesystem::path(BRISALO_FIXTURES) / name);
}

}  // namespace brisalo::testing
