#!/usr/bin/env bash
# Builds the Debian packages in the given folder: brisalo_<version>_<arch>.deb and,
# where the engines' headers are installed, postgresql-15-brisalo and libsqlite3-mod-brisalo:
#   packaging/build_deb.sh <build folder> [cmake options...]
# The programs are built as the "package" preset says, to keep their stamp in the
# user's configuration folder (/usr/bin is not the user's to write), with
# Debian's hardening flags.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath -m "$1")
shift

# dpkg-buildflags maps the current folder out of file names in the binaries.
cd "$source_dir"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
cmake --preset package -B "$build_dir" \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" \
  "-DCMAKE_MODULE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" "$@"
cmake --build "$build_dir" --parallel "$(nproc)"
cd "$build_dir"
rm -f ./*.deb
cpack -G DEB
