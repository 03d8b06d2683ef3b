#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# tools/format.sh [--fix] [ROOT]: the project's C++ sources and headers against its .clang-format,
# with Debian's clang-format 14 (CLANG_FORMAT names another binary).
#   check (default)  lists each file that clang-format would change and exits 1 when there is one
#   --fix            formats those files in place
# ROOT is the tree to look at (default: the project this script belongs to); its .clang-format is
# the style. In a git work tree the files are the tracked and untracked ones git does not ignore,
# elsewhere every file under ROOT but build/, .cache/ and .git/; either way the fuzzers' seed
# corpora and installed npm packages are left out, as they are inputs or others' code, not this
# project's. Exits 2 on a usage error or a missing clang-format.
set -euo pipefail

fix=0
root=
for arg in "$@"; do
  case $arg in
    --fix) fix=1 ;;
    -h | --help) sed -n '2,10s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "format.sh: unknown option $arg" >&2; exit 2 ;;
    *) [ -z "$root" ] || { echo "format.sh: one ROOT at most" >&2; exit 2; }; root=$arg ;;
  esac
done
root=$(cd "${root:-$(dirname "$0")/..}" && pwd)
clang_format=${CLANG_FORMAT:-clang-format-14}
command -v "$clang_format" >/dev/null || {
  echo "format.sh: $clang_format not found (Debian: apt-get install clang-format-14)" >&2
  exit 2
}
style=$root/.clang-format
[ -f "$style" ] || { echo "format.sh: no .clang-format in $root" >&2; exit 2; }

patterns=('*.cpp' '*.cc' '*.cxx' '*.h' '*.hh' '*.hpp')
# Paths relative to ROOT, one a line.
list_files() {
  if [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
    git -C "$root" ls-files --cached --others --exclude-standard -- "${patterns[@]}"
  else
    local names=()
    for pattern in "${patterns[@]}"; do
      names+=(-o -name "$pattern")
    done
    (cd "$root" && find . \( -path ./build -o -path ./.cache -o -name .git \) -prune -o -type f \( "${names[@]:1}" \) -print |
      sed 's|^\./||')
  fi | grep -v -e '^fuzz/corpus/' -e '/corpus/' -e '^node_modules/' -e '/node_modules/' | not_built | sort -u
}
# Drops what lies in a build folder (one holding a CMakeCache.txt) wherever it was made, such as
# `cmake -B b`: CMake's own probe sources are not this project's.
not_built() {
  local builds
  builds=$(cd "$root" && find . -name .git -prune -o -name CMakeCache.txt -print | sed 's|^\./||; s|CMakeCache.txt$||')
  awk -v builds="$builds" 'BEGIN { n = split(builds, prefix, "\n") }
    { for (i = 1; i <= n; i++) if (prefix[i] != "" && index($0, prefix[i]) == 1) next; print }'
}

differ=0
while IFS= read -r file; do
  # A file git still lists but the work tree no longer has is not there to format.
  [ -f "$root/$file" ] || continue
  if ! "$clang_format" --style="file:$style" "$root/$file" | cmp -s - "$root/$file"; then
    differ=$((differ + 1))
    if [ "$fix" -eq 1 ]; then
      "$clang_format" --style="file:$style" -i "$root/$file"
      echo "formatted $file"
    else
      echo "$file"
    fi
  fi
done < <(list_files)

if [ "$fix" -eq 0 ] && [ "$differ" -gt 0 ]; then
  echo "format.sh: $differ files differ from .clang-format; tools/format.sh --fix formats them" >&2
  exit 1
fi
exit 0
