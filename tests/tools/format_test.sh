#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# tools/format.sh on a small tree of its own: one of the project's headers, formatted and then
# misformatted, beside files the check must leave alone (a seed corpus, an ignored build folder,
# a build folder git does not ignore, an npm package, a text file); in a git work tree and in a plain folder, since the two list files
# differently.
# Usage: format_test.sh FORMAT_SCRIPT PROJECT_ROOT HEADER
set -euo pipefail
script=$1
project=$2
header=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs the script on the tree; sets `out` and `rc`.
run() {
  rc=0
  out=$("$script" "$@" "$work/tree" 2>"$work/stderr") || rc=$?
}

# Something clang-format writes differently whatever the style: two spaces and a cramped body.
misformatted='int  misformatted( ){return 0;}'

build_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/include" "$work/tree/fuzz/corpus/parser" "$work/tree/build/generated" \
    "$work/tree/tests/browser/node_modules/package" "$work/tree/b/CMakeFiles/probe"
  cp "$project/.clang-format" "$work/tree/"
  cp "$header" "$work/tree/include/Header.h"
  echo "$misformatted" >"$work/tree/fuzz/corpus/parser/seed.cpp"
  echo "$misformatted" >"$work/tree/build/generated/Generated.h"
  echo "$misformatted" >"$work/tree/tests/browser/node_modules/package/binding.h"
  echo "$misformatted" >"$work/tree/notes.txt"
  # `cmake -S . -B b`: CMake's probe sources in a folder of its own that no ignore rule names.
  touch "$work/tree/b/CMakeCache.txt"
  echo "$misformatted" >"$work/tree/b/CMakeFiles/probe/CompilerId.cpp"
  echo "/build/" >"$work/tree/.gitignore"
}

check_tree() {
  local kind=$1
  run --fix
  [ "$rc" -eq 0 ] || fail "$kind: --fix exited $rc: $(cat "$work/stderr")"
  run
  [ "$rc" -eq 0 ] || fail "$kind: the formatted tree fails the check (exit $rc): $out"
  for left in fuzz/corpus/parser/seed.cpp build/generated/Generated.h tests/browser/node_modules/package/binding.h \
    b/CMakeFiles/probe/CompilerId.cpp notes.txt; do
    [ "$(cat "$work/tree/$left")" = "$misformatted" ] || fail "$kind: --fix changed $left"
  done

  echo "$misformatted" >>"$work/tree/include/Header.h"
  run
  [ "$rc" -eq 1 ] || fail "$kind: a misformatted header passes the check (exit $rc)"
  [ "$out" = "include/Header.h" ] || fail "$kind: the check listed '$out' instead of the one misformatted header"
  grep -q "1 files differ" "$work/stderr" || fail "$kind: no count of the files that differ: $(cat "$work/stderr")"
}

build_tree
git -C "$work/tree" init -q
check_tree "git work tree"

build_tree
check_tree "plain folder"

rm "$work/tree/.clang-format"
run
[ "$rc" -eq 2 ] || fail "a tree without .clang-format: exit $rc instead of 2"

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "format check: passed"
