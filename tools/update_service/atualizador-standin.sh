#!/bin/sh
# Stand-in installer: records its arguments and working folder, then exits.
out="${MAVOPDV_INSTALADOR_SAIDA:-$(dirname "$0")/instalador.txt}"
{ echo "pwd=$(pwd)"; for a in "$@"; do echo "arg=$a"; done; } > "$out"
