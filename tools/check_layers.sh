#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own. From the
# top: apps, the tools' windows and the command line, the tools, the shell, the
# data tables, and at the bottom the platform and the identity-number rules. Folders of one layer
# may include each other's headers; tests, benchmarks and fuzzers may include any.
#   tools/check_layers.sh [source folder]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

find apps cli idtool phonetool shell data platform rules -type f \( -name '*.cpp' -o -name '*.h' \) \
  -exec grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' {} + | sort |
  awk '
    # The layer of a path, higher above; 0 for a path outside the layers.
    function layer(path) {
      if (path ~ /^apps\//) return 6
      if (path ~ /^(idtool|phonetool)\/ui\// || path ~ /^cli\//) return 5
      if (path ~ /^(idtool|phonetool)\//) return 4
      if (path ~ /^shell\//) return 3
      if (path ~ /^data\//) return 2
      if (path ~ /^(platform|rules)\//) return 1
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
