#!/bin/bash
# Kills `brisalo -o` at random times and checks what the next run leaves:
# for CSV and .xlsx output, each on the rename path (a folder of its own) and
# on the in-place path (a file with another hard link), RUNS runs are killed
# with SIGKILL somewhere between their start and their end, then one more run
# goes to the end. After it there must be no working file: nothing in
# $TMPDIR, no hidden temporary file beside the output, no working backup
# (.part) or note in the backup folder. Backups of files a killed save tore
# stay, named; the script counts them.
#
#   tools/kill_soak.sh [build/apps/brisalo] [runs, 50 by default]
#
# Long (minutes): a developer's check, not a test of the suite.
set -u
brisalo=$(realpath "${1:-build/apps/brisalo}")
runs=${2:-50}
[ -x "$brisalo" ] || { echo "no program at $brisalo" >&2; exit 2; }

soak=$(mktemp -d "${TMPDIR:-/tmp}/brisalo-soak.XXXXXX")
trap 'rm -rf "$soak"' EXIT
export TMPDIR=$soak/tmp XDG_STATE_HOME=$soak/state LC_ALL=C.UTF-8
mkdir -p "$TMPDIR" "$XDG_STATE_HOME"

# Inputs that take a second or so: the workbook writer is the slower one.
python3 - "$soak" <<'EOF'
import sys
for name, lines in (("list-csv.txt", 4_000_000), ("list-xlsx.txt", 250_000)):
    with open(f"{sys.argv[1]}/{name}", "w") as out:
        out.write("11010519491231002X\n" * lines)
EOF

failures=0
# Seconds, with milliseconds, that `brisalo` takes for this output.
measure() {
  local start end
  start=$(date +%s%N)
  "$brisalo" id "$1" -o "$2" 2>/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

soak_case() {
  local kind=$1 path=$2
  local folder=$soak/out-$kind-$path input=$soak/list-$kind.txt
  mkdir -p "$folder"
  local target=$folder/x.$kind
  "$brisalo" id "$input" -o "$target" 2>/dev/null
  [ "$path" = in-place ] && ln -f "$target" "$folder/other-link.$kind"
  local took
  took=$(measure "$input" "$target")
  local killed=0 finished=0
  for ((i = 0; i < runs; ++i)); do
    "$brisalo" id "$input" -o "$target" 2>>"$soak/said-$kind-$path" &
    local pid=$!
    # Anywhere from its start to a little past its usual end.
    local wait=$((RANDOM % (took * 11 / 10 + 1)))
    sleep "$(printf '%d.%03d' $((wait / 1000)) $((wait % 1000)))"
    if kill -9 "$pid" 2>/dev/null; then killed=$((killed + 1)); else finished=$((finished + 1)); fi
    wait "$pid" 2>/dev/null
  done
  # One more run, to its end: it sweeps what the killed ones left.
  "$brisalo" id "$input" -o "$target" 2>>"$soak/said-$kind-$path"
  local status=$?
  local left_tmp left_beside left_state named
  left_tmp=$(find "$TMPDIR" -mindepth 1 | wc -l)
  left_beside=$(find "$folder" -mindepth 1 -name '.*' | wc -l)
  left_state=$(find "$XDG_STATE_HOME" -name '.*' -type f | wc -l)
  named=$(find "$XDG_STATE_HOME" -name '*.bak' ! -name '.*' | wc -l)
  local verdict=ok
  if [ "$status" -ne 0 ] || [ "$left_tmp" -ne 0 ] || [ "$left_beside" -ne 0 ] ||
    [ "$left_state" -ne 0 ]; then
    verdict=FAILED
    failures=$((failures + 1))
  fi
  printf '%-5s %-9s run %4d ms; %d killed, %d ended first; then: exit %d, %d in $TMPDIR, %d hidden beside the file, %d working files in the backup folder; %d torn files'"'"' backups named: %s\n' \
    "$kind" "$path" "$took" "$killed" "$finished" "$status" "$left_tmp" "$left_beside" \
    "$left_state" "$named" "$verdict"
  if [ "$verdict" != ok ]; then
    find "$TMPDIR" "$folder" "$XDG_STATE_HOME" -mindepth 1 | sed 's/^/    /'
  fi
  rm -rf "${XDG_STATE_HOME:?}"/*
}

for kind in csv xlsx; do
  for path in rename in-place; do
    soak_case "$kind" "$path"
  done
done
[ "$failures" -eq 0 ] && echo "kill soak: nothing left behind" || echo "kill soak: $failures cases left files"
exit $((failures > 0))
