#!/usr/bin/env bash
# Configures and builds the tree in ./build (or $MAVOPDV_BUILD_DIR).
#   build.sh --sanitize [targets...]   the same sources with AddressSanitizer and UndefinedBehaviorSanitizer,
#                                      in ./build-sanitize (or $MAVOPDV_SANITIZE_BUILD_DIR); any report aborts
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MAVOPDV_BUILD_DIR:-$root/build}
flags=()
if [ "${1:-}" = --sanitize ]; then
  shift
  build=${MAVOPDV_SANITIZE_BUILD_DIR:-$root/build-sanitize}
  san="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
  flags=(-DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" -DCMAKE_EXE_LINKER_FLAGS="$san"
         -DCMAKE_SHARED_LINKER_FLAGS="$san" -DCMAKE_MODULE_LINKER_FLAGS="$san")
fi
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Paths relative to the tree, so another checkout of the same sources reuses the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
# A tree configured for another checkout or generator cannot be reused: configure it afresh.
cache=$build/CMakeCache.txt
if [ -f "$cache" ] && ! { grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$cache" && grep -qxF "CMAKE_GENERATOR:INTERNAL=Ninja" "$cache"; }; then
  rm -rf "$cache" "$build/CMakeFiles"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
cmake --build "$build" --parallel "${MAVOPDV_JOBS:-$(nproc)}" "$@"
