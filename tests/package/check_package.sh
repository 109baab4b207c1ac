#!/usr/bin/env bash
# Checks the Debian package that packaging/build_deb.sh made in a build folder:
# what it holds, and that its programs keep the stamp in the configuration
# folder they are given. Its scratch files go to <build folder>/check.
#   tests/package/check_package.sh <build folder>
set -euo pipefail
build=$(realpath "$1")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
work=$build/check
failures=()
fail() { failures+=("$*"); }

rm -rf "$work"
mkdir -p "$work"
arch=$(dpkg --print-architecture)
deb="$build/brisalo_${version}_${arch}.deb"
[ -f "$deb" ] || { echo "no $deb" >&2; ls "$build" >&2; exit 1; }

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = brisalo ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
for dep in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libicu72 libxlsxwriter4 libminizip1 fonts-arphic-uming \
           fonts-noto-cjk fonts-liberation2 qt6-translations-l10n; do
  [[ ", $depends," =~ ,\ "$dep"[\ ,] ]] || fail "Depends lacks $dep: $depends"
done

# Contents: everything under /usr and owned by root, the programs executable.
listing=$(dpkg-deb -c "$deb")
docs=usr/share/doc/brisalo
expected=(usr/bin/kadrimo usr/bin/fenlowa usr/bin/feedback.exe usr/share/man/man1/kadrimo.1.gz
          usr/share/man/man1/fenlowa.1.gz usr/share/man/man1/feedback.exe.1.gz usr/bin/brisalo usr/share/man/man1/brisalo.1.gz
          "$docs/copyright" "$docs/changelog.gz"
          "$docs/LICENSE-Apache-2.0.txt" "$docs/NOTICE-phonetable.md" "$docs/GB2260.md"
          "$docs/REGION-HISTORY.md" "$docs/PICTURES.md")
for tool in Kadrimo Fenlowa; do
  id=com.example.brisalo.$tool
  expected+=("usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml"
             "usr/share/icons/hicolor/48x48/apps/$id.png"
             "usr/share/icons/hicolor/256x256/apps/$id.png")
done
for path in "${expected[@]}"; do
  grep -q " \./$path\$" <<<"$listing" || fail "missing /$path"
done
for program in kadrimo fenlowa feedback.exe brisalo; do
  grep -Eq "^-rwxr-xr-x root/root .* \./usr/bin/$program\$" <<<"$listing" ||
    fail "/usr/bin/$program is not an executable owned by root"
done
if grep -v ' \./usr/' <<<"$listing" | grep -vq ' \./$'; then fail "files outside /usr"; fi
if grep -vq ' root/root ' <<<"$listing"; then fail "files not owned by root"; fi

# The packaged programs write the stamp into the configuration folder given to
# them, never beside the program file, and share one file.
root="$work/root"
dpkg-deb -x "$deb" "$root"
export XDG_CONFIG_HOME="$work/config" HOME="$work/home" QT_QPA_PLATFORM=offscreen
ini="$XDG_CONFIG_HOME/brisalo/user.ini"
mkdir -p "$HOME"

# Starts the program, waits until the stamp file holds the bytes given (printf
# escapes), then ends it.
start_until() {
  local program=$1 want="$work/want"
  printf '%b' "$2" >"$want"
  "$root/usr/bin/$program" >"$work/$program.log" 2>&1 &
  local pid=$! i
  for ((i = 0; i < 600; ++i)); do
    cmp -s "$ini" "$want" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || fail "$program ended by itself: $(cat "$work/$program.log")"
  wait "$pid" 2>/dev/null || true
  cmp -s "$ini" "$want" || fail "$program: $ini holds '$(cat -A "$ini" 2>/dev/null)'"
}
start_until kadrimo '[softinfo]\r\nver=206\r\n'
printf '[softinfo]\r\nver=200\r\n[other]\r\nb=2\r\n' >"$ini"
start_until fenlowa '[softinfo]\r\nver=206\r\n[other]\r\nb=2\r\n'
[ "$(stat -c %a "$XDG_CONFIG_HOME/brisalo")" = 700 ] || fail "config folder is not private"
[ ! -e "$root/usr/bin/user.ini" ] || fail "user.ini written beside the program"
[ ! -e "$HOME/.config" ] || fail "wrote to ~/.config although XDG_CONFIG_HOME was set"

# The command line answers from the package as it does from the build.
got=$(echo 11010519491231002X | "$root/usr/bin/brisalo" id --format tsv | tail -n 1)
[ "$got" = "$(printf '11010519491231002X\t北京市市辖区朝阳区\t19491231\t女\t11010519491231002X\ttrue')" ] ||
  fail "brisalo id answered: $got"

# The SQL extensions' packages, where this build made them: their fields and
# files, then each extension working from its unpacked files.
sql_root() { echo "$work/$1"; }
check_sql_deb() {
  local name=$1 depends=$2
  shift 2
  local sql_deb="$build/${name}_${version}_${arch}.deb"
  [ -f "$sql_deb" ] || { fail "no $sql_deb"; return; }
  [ "$(dpkg-deb -f "$sql_deb" Package)" = "$name" ] || fail "$name: Package field"
  [[ ", $(dpkg-deb -f "$sql_deb" Depends)," =~ ,\ "$depends"[\ ,] ]] || fail "$name lacks $depends"
  local files
  files=$(dpkg-deb -c "$sql_deb")
  for path in "$@" "usr/share/doc/$name/copyright" "usr/share/doc/$name/changelog.gz"; do
    grep -q " \./$path\$" <<<"$files" || fail "$name: missing /$path"
  done
  if grep -vq ' root/root ' <<<"$files"; then fail "$name: files not owned by root"; fi
  dpkg-deb -x "$sql_deb" "$(sql_root "$name")"
}
if grep -q '^BRISALO_PG_CONFIG:.*=/' "$build/CMakeCache.txt"; then
  pg_config=$(sed -n 's/^BRISALO_PG_CONFIG:[A-Z]*=//p' "$build/CMakeCache.txt")
  pglib=$("$pg_config" --pkglibdir) pgshare=$("$pg_config" --sharedir)
  check_sql_deb postgresql-15-brisalo postgresql-15 "${pglib#/}/brisalo.so" \
    "${pgshare#/}/extension/brisalo.control" "${pgshare#/}/extension/brisalo--$version.sql"
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  check_sql_deb libsqlite3-mod-brisalo libsqlite3-0 "usr/lib/$multiarch/libbrisalo_sqlite.so"
  python3 "$(dirname "$0")/check_sql_packages.py" "$pg_config" \
    "$(sql_root postgresql-15-brisalo)" "$(sql_root libsqlite3-mod-brisalo)" ||
    fail "the SQL extensions do not work from their packages"
fi

if [ ${#failures[@]} -gt 0 ]; then
  printf '%s\n' "${failures[@]}" >&2
  exit 1
fi
echo "package ok: $deb"
