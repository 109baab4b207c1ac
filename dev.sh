#!/usr/bin/env bash
# Sets up a Debian machine for Brisalo, builds it, and starts a tool or runs the tests.
#   ./dev.sh run [kadrimo|fenlowa]   install what is missing, build that tool only, start it
#   ./dev.sh test                    install what is missing, build everything, run every test
#                                    (with CI set, compiler warnings are errors)
#   ./dev.sh bench                   build and run the benchmarks
#   ./dev.sh package                 build brisalo_<version>_<arch>.deb here and check it with lintian
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libgtest-dev libgmock-dev
          libbenchmark-dev fonts-arphic-uming fonts-noto-cjk fonts-liberation2 desktop-file-utils
          qt6-translations-l10n appstream dpkg-dev file clang libclang-rt-14-dev
          libxlsxwriter-dev python3-openpyxl)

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

# build [cmake options...]: configure and build everything.
build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
  cmake --build build --parallel "$(nproc)"
}

# Each fuzzer for a short fixed time from its committed seeds, then the whole
# suite again, both built by clang with address and undefined-behaviour checks.
# Options given are passed on to cmake.
sanitized_test() {
  local dir=build-sanitize checks="-fsanitize=address,undefined -fno-sanitize-recover=all"
  export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 UBSAN_OPTIONS=print_stacktrace=1
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="$checks -fno-omit-frame-pointer -fsanitize=fuzzer-no-link" \
    -DCMAKE_EXE_LINKER_FLAGS="$checks" -DBRISALO_BUILD_BENCH=OFF -DBRISALO_BUILD_FUZZERS=ON \
    -DBRISALO_TEST_PACKAGE=OFF "$@"
  cmake --build "$dir" --parallel "$(nproc)"
  for name in rules region history phone textlist profile; do
    mkdir -p "$dir/fuzz/found-$name"  # new inputs go here, the seeds stay as committed
    # The fast unwinder on each allocation: the slow one costs most of a fuzzer's time.
    ASAN_OPTIONS=detect_leaks=1 \
      "$dir/fuzz/fuzz_$name" -max_total_time="${FUZZ_SECONDS:-25}" -print_final_stats=1 \
      -artifact_prefix="$dir/fuzz/" "$dir/fuzz/found-$name" "fuzz/corpus/$name"
  done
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
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build build --parallel "$(nproc)" --target "$tool"
    exec "build/apps/$tool"
    ;;
  test)
    install_missing
    werror=OFF
    [ -n "${CI:-}" ] && werror=ON
    build "-DBRISALO_WARNINGS_AS_ERRORS=$werror"
    (cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 1500)
    sanitized_test "-DBRISALO_WARNINGS_AS_ERRORS=$werror"
    ;;
  bench)
    install_missing
    build
    for b in build/bench/*/bench_*; do [ -x "$b" ] && "$b"; done
    ;;
  package)
    packages+=(lintian)
    install_missing
    packaging/build_deb.sh build-package
    cp build-package/brisalo_*.deb .
    deb=$(basename build-package/brisalo_*.deb)
    lintian --fail-on error "$deb"
    echo "Built $deb; install it with: sudo apt-get install ./$deb"
    ;;
  *)
    echo "usage: $0 run [kadrimo|fenlowa] | test | bench | package" >&2
    exit 2
    ;;
esac
