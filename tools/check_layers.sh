#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own. From the
# top: apps; the Qt side (the tools' windows, the lists' windows, the shell's
# windows, platform/qt); then the Qt-free core: the command line and the SQL
# extensions, the tools, the lists both tools share, the shell, the data tables,
# the files people keep, the platform and the identity-number rules, and text at
# the bottom. Every Qt folder
# sits above every Qt-free one, so the check, not only the links, keeps Qt out
# of the core.
# Folders of one layer may include each other's headers; tests, benchmarks and
# fuzzers may include any.
#   tools/check_layers.sh [source folder]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

find apps cli sql idtool phonetool lists shell data formats platform rules text -type f \( -name '*.cpp' -o -name '*.h' \) \
  -exec grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' {} + | sort |
  awk '
    # The layer of a path, higher above; 0 for a path outside the layers.
    function layer(path) {
      if (path ~ /^apps\//) return 14
      if (path ~ /^(idtool|phonetool)\/ui\//) return 13
      if (path ~ /^lists\/ui\//) return 12
      if (path ~ /^shell\/ui\//) return 11
      if (path ~ /^platform\/qt\//) return 10
      if (path ~ /^(cli|sql)\//) return 8
      if (path ~ /^(idtool|phonetool)\//) return 7
      if (path ~ /^lists\//) return 6
      if (path ~ /^shell\//) return 5
      if (path ~ /^data\//) return 4
      if (path ~ /^formats\//) return 3
      if (path ~ /^(platform|rules)\//) return 2
      if (path ~ /^text\//) return 1
      return 0
    }
    {
      file = substr($0, 1, index($0, ":") - 1)
      header = $0
      sub(/^[^:]*:[[:space:]]*#[[:space:]]*include[[:space:]]*["<]/, "", header)
      sub(/[">].*/, "", header)
      if (layer(header) <= layer(file)) next
      print file " includes " header " from a layer above its own" > "/dev/stderr"
      failed = 1
    }
    END {
      if (failed) exit 1
      print "layers ok"
    }'
