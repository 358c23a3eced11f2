#!/bin/sh
# Stand-in installer: records its working folder and arguments, one per line, then exits.
# The record appears whole (written aside, then renamed), so a reader never sees half of it.
out="${MAVOPDV_INSTALADOR_SAIDA:-$(dirname "$0")/instalador.txt}"
{ echo "pwd=$(pwd)"; for a in "$@"; do echo "arg=$a"; done; } > "$out.parcial"
mv "$out.parcial" "$out"
