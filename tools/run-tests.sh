#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite offscreen
# against a throw-away MariaDB server that CTest starts and removes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup-debian.sh"
"$root/tools/build.sh"
build=${MAVOPDV_BUILD_DIR:-$root/build}
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
