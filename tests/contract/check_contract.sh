#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Compares a built module's dynamic symbols with the lists written from the host contract: what it
# imports must be exactly the host functions of imports.txt, what it exports exactly the entry
# point and exported classes of exports.txt. Runtime symbols (versioned ones from the C and C++
# runtimes, weak ones, the sanitizers') are not the contract's and are left out. The module must
# also reach its own definitions directly: no dynamic relocation may name a symbol it defines,
# or a host exporting the same name would take its place.
# A sanitized build (SANITIZED given as the fifth argument) also imports, unversioned, what the
# sanitizer runtime intercepts (allocation, the C string functions, __cxa_atexit, the lookup of
# thread-local storage) and the type information of host classes that the vptr check compares;
# those are left out too.
# Usage: check_contract.sh NM READELF LIBRARY IMPORTS EXPORTS [SANITIZED]
set -eu
nm_tool=$1
readelf_tool=$2
library=$3
imports=$4
exports=$5
sanitized=${6:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One spelling for what differs between builds and is no part of the names: the host's wide
# string, libstdc++'s ABI tags and default allocator arguments.
normalise() {
  sed -e 's/std::__cxx11::basic_string<wchar_t, std::char_traits<wchar_t>, std::allocator<wchar_t> >/CString/g' \
      -e 's/\[abi:cxx11\]//g' \
      -e 's/std::vector<WNodeHandle\*, std::allocator<WNodeHandle\*> >/std::vector<WNodeHandle*>/g'
}
expected() { grep -v -e '^#' -e '^$' "$1" | sort -u; }

"$nm_tool" -DC --undefined-only "$library" | grep -E '^ +U ' | sed -e 's/^ *U //' | grep -v '@' \
  | grep -v -e '^__asan' -e '^__ubsan' -e '^__sanitizer' -e '^__lsan' | normalise | sort -u >"$work/imports"
if [ "$sanitized" = SANITIZED ]; then
  grep -v -E -e '^operator (new|delete)' -e '^(__cxa_atexit|free|malloc|calloc|realloc)$' \
      -e '^(mem|str|wcs|wmem)[a-z]*$' -e '^__tls_get_addr$' "$work/imports" >"$work/imports.run" || true
  grep -v -e '^#' -e '^$' "$imports" | grep '^typeinfo for ' >"$work/typeinfo.expected" || true
  grep '^typeinfo for ' "$work/imports.run" | grep -v -x -F -f "$work/typeinfo.expected" >"$work/typeinfo.vptr" || true
  grep -v -x -F -f "$work/typeinfo.vptr" "$work/imports.run" >"$work/imports" || true
fi
"$nm_tool" -DC --defined-only "$library" | grep -E '^[0-9a-f]+ [TVWBDR] ' | sed -e 's/^[0-9a-f]* [A-Z] //' \
  | normalise | sort -u >"$work/exports"
expected "$imports" >"$work/imports.expected"
expected "$exports" >"$work/exports.expected"

# A relocation against a symbol with a value is one against the library's own definition.
"$readelf_tool" -rW -C "$library" | awk '$3 ~ /GLOB_DAT|JUMP_SLOT|R_X86_64_64/ && $4 !~ /^0+$/ {
    name = ""; for (i = 5; i <= NF; ++i) name = name (i > 5 ? " " : "") $i
    sub(/ \+ [0-9a-f]+$/, "", name); print name }' | normalise | sort -u >"$work/interposable"
{
  sed 's/^/interposable reference: /' "$work/interposable"
  comm -23 "$work/imports" "$work/imports.expected" | sed 's/^/unexpected import: /'
  comm -13 "$work/imports" "$work/imports.expected" | sed 's/^/missing import: /'
  comm -23 "$work/exports" "$work/exports.expected" | sed 's/^/unexpected export: /'
  comm -13 "$work/exports" "$work/exports.expected" | sed 's/^/missing export: /'
} >"$work/differences"
cat "$work/differences"
differences=$(wc -l <"$work/differences" | tr -d ' ')
if [ "$differences" -eq 0 ]; then
  echo "contract ok"
  exit 0
fi
echo "contract: $differences differences"
exit 1
