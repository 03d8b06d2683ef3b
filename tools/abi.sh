#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The module's exported ABI against the baseline recorded in abi/EllipseToolCore.abi.
#
#   tools/abi.sh renew                      rebuild the module (debug preset: g++, -g) and record its
#                                           ABI as the new baseline; commit it with the change it records
#   tools/abi.sh check LIB [BASELINE [HEADERS_DIR...]]
#                                           fails, printing abidiff's report, when LIB's ABI differs
#                                           from BASELINE (default abi/EllipseToolCore.abi)
#   tools/abi.sh dump LIB OUT [HEADERS_DIR...]
#                                           writes LIB's ABI to OUT
#
# Only the types declared in the public headers (module/include/EllipseToolCore and host/ unless
# other folders are given) and what they reach are recorded, without source locations, build paths
# or DT_NEEDED entries, so that the record depends on the exported classes and functions alone.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
baseline_default=$root/abi/EllipseToolCore.abi

dump() {
  lib=$1 out=$2
  shift 2
  [ $# -gt 0 ] || set -- "$root/module/include/EllipseToolCore" "$root/host"
  headers=""
  for dir in "$@"; do
    headers="$headers --headers-dir $dir"
  done
  # shellcheck disable=SC2086 # one option a word
  abidw --no-corpus-path --no-comp-dir-path --no-show-locs --no-architecture --no-elf-needed \
    --drop-undefined-syms --drop-private-types --type-id-style hash $headers --out-file "$out" "$lib"
}

case "${1:-}" in
  renew)
    cmake --preset debug >/dev/null
    cmake --build --preset debug --target EllipseToolCore
    dump "$root/build/debug/bin/libEllipseToolCore.so" "$baseline_default"
    echo "renewed $baseline_default"
    ;;
  check)
    [ $# -ge 2 ] || { echo "usage: $0 check LIB [BASELINE [HEADERS_DIR...]]" >&2; exit 2; }
    lib=$2
    baseline=${3:-$baseline_default}
    [ $# -ge 3 ] && shift 3 || shift $#
    current=$(mktemp)
    trap 'rm -f "$current"' EXIT
    dump "$lib" "$current" "$@"
    if abidiff --no-show-locs "$baseline" "$current"; then
      echo "ABI unchanged"
    else
      status=$?
      echo "The exported ABI differs from $baseline (abidiff status $status)."
      echo "If the change is meant, renew the baseline in the same commit: tools/abi.sh renew"
      exit 1
    fi
    ;;
  dump)
    [ $# -ge 3 ] || { echo "usage: $0 dump LIB OUT [HEADERS_DIR...]" >&2; exit 2; }
    lib=$2 out=$3
    shift 3
    dump "$lib" "$out" "$@"
    ;;
  *)
    echo "usage: $0 renew | check LIB [BASELINE [HEADERS_DIR...]] | dump LIB OUT [HEADERS_DIR...]" >&2
    exit 2
    ;;
esac
