#!/usr/bin/env bash
# Sets up a Debian machine for Brisalo, builds it, and starts a tool or runs the tests.
#   ./dev.sh run [kadrimo|fenlowa]   install what is missing, build that tool only, start it
#   ./dev.sh test                    install what is missing, check the sources' format and layers,
#                                    build everything, run every test (with CI set, compiler
#                                    warnings are errors and the Debian package is built and checked)
#   ./dev.sh bench                   build and run the benchmarks
#   ./dev.sh package                 build brisalo_<version>_<arch>.deb and the SQL extensions'
#                                    packages here and check them, with lintian too
# The cmake settings of each build are the presets in CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libgtest-dev libgmock-dev
          libbenchmark-dev fonts-arphic-uming fonts-noto-cjk fonts-liberation2 desktop-file-utils
          qt6-translations-l10n appstream dpkg-dev file clang libclang-rt-14-dev
          libxlsxwriter-dev python3-openpyxl libicu-dev libminizip-dev zlib1g-dev libexpat1-dev
          libgsf-1-dev python3-xlwt python3-xlrd)
packages+=(libsqlite3-dev sqlite3 postgresql-15 postgresql-server-dev-15)  # the SQL extensions and their tests
packages+=(clang-format)  # the format check of `test`

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# build <preset>: configure and build everything in build/.
build() {
  cmake --preset "$1"
  cmake --build build --parallel "$(nproc)"
}

# What needs no build: the tracked sources as clang-format writes them, and
# includes that point down the layers only.
check_sources() {
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
  tools/check_layers.sh
}

# The Debian package in build-package/, with Debian's hardening flags and
# warnings as errors; then what it holds and how its programs start.
package_and_check() {
  packaging/build_deb.sh build-package -DBRISALO_WARNINGS_AS_ERRORS=ON
  tests/package/check_package.sh build-package
}

# Each fuzzer for a short fixed time from its committed seeds, then the whole
# suite again, both built by clang with address and undefined-behaviour checks.
# Options given are passed on to cmake.
sanitized_test() {
  local dir=build-sanitize
  export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 UBSAN_OPTIONS=print_stacktrace=1
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
  cmake --preset sanitize "$@"
  cmake --build "$dir" --parallel "$(nproc)"
  # As many fuzzers at a time as there are cores, each for the same time.
  local names=(rules region history phone phonecell textlist profile csv sheet sharedstrings zip xls
               workbook number biff cli) running=() name failed=()
  for name in "${names[@]}"; do
    mkdir -p "$dir/fuzz/found-$name"  # new inputs go here, the seeds stay as committed
    # The fast unwinder on each allocation: the slow one costs most of a fuzzer's time.
    ASAN_OPTIONS=detect_leaks=1 \
      "$dir/fuzz/fuzz_$name" -max_total_time="${FUZZ_SECONDS:-25}" -print_final_stats=1 \
      -artifact_prefix="$dir/fuzz/$name-" "$dir/fuzz/found-$name" "fuzz/corpus/$name" \
      >"$dir/fuzz/$name.log" 2>&1 &
    running+=("$!:$name")
    if [ ${#running[@]} -ge "$(nproc)" ]; then
      wait "${running[0]%%:*}" || failed+=("${running[0]#*:}")
      running=("${running[@]:1}")
    fi
  done
  for job in "${running[@]}"; do wait "${job%%:*}" || failed+=("${job#*:}"); done
  for name in "${names[@]}"; do
    echo "== fuzz_$name"
    if [[ " ${failed[*]} " == *" $name "* ]]; then cat "$dir/fuzz/$name.log"; else tail -n 12 "$dir/fuzz/$name.log"; fi
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz_${failed[*]}: a fault found; the input is in $dir/fuzz/" >&2
    return 1
  fi
  # Last, so that the run ends with ctest's summary.
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 1500)
}

case "${1:-}" in
  run)
    tool=${2:-kadrimo}
    case "$tool" in
      kadrimo | fenlowa) ;;
      *) echo "usage: $0 run [kadrimo|fenlowa]" >&2; exit 2 ;;
    esac
    install_missing
    cmake --preset default
    cmake --build build --parallel "$(nproc)" --target "$tool"
    exec "build/apps/$tool"
    ;;
  test)
    install_missing
    check_sources
    preset=default werror=OFF
    [ -n "${CI:-}" ] && preset=ci werror=ON
    build "$preset"
    (cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 1500)
    if [ -n "${CI:-}" ]; then package_and_check; fi
    sanitized_test "-DBRISALO_WARNINGS_AS_ERRORS=$werror"
    ;;
  bench)
    install_missing
    build default
    for b in build/bench/*/bench_*; do [ -x "$b" ] && "$b"; done
    ;;
  package)
    packages+=(lintian)
    install_missing
    package_and_check
    debs=()
    for deb in build-package/*.deb; do cp "$deb" .; debs+=("$(basename "$deb")"); done
    lintian --fail-on error "${debs[@]}"
    echo "Built ${debs[*]}; install with: sudo apt-get install ./${debs[0]}"
    ;;
  *)
    echo "usage: $0 run [kadrimo|fenlowa] | test | bench | package" >&2
    exit 2
    ;;
esac
