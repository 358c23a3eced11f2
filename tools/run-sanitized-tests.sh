#!/usr/bin/env bash
# Builds the parsers' and decoders' tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (tools/build.sh --sanitize) and runs them: the fiscal XML reader and writer with the XML base, the
# printer command sets and tag decoder, the stand-in printer's decoder, and the card clients with the
# buffers their libraries fill to the end. Any sanitizer report, from a test program or a program it
# starts, fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup-debian.sh"
"$root/tools/build.sh" --sanitize --target test_fiscal_xml --target test_fiscal_xml_registro --target test_printers \
  --target test_tef
build=${MAVOPDV_SANITIZE_BUILD_DIR:-$root/build-sanitize}
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:strict_init_order=1:check_initialization_order=1"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"
cd "$build"
status=0
# The locale reruns of the fiscal XML suite add nothing a sanitizer would see.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 1200 \
  -L '^(fiscal_xml|printers|tef)$' -E '^fiscal_xml\.Suite' "$@" || status=$?
if compgen -G "$reports/*" >/dev/null; then
  echo "Relatórios dos sanitizadores:" >&2
  cat "$reports"/* >&2
  exit 1
fi
exit "$status"
