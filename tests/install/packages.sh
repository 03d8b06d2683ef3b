#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# tests/install/packages.sh BUILD: the Debian packages that `cmake --workflow --preset package`
# left in BUILD, checked as a distribution would: lintian --pedantic with no error and no warning
# (lintian exits non-zero on either), each package's control and files listed, the manual page
# rendered with man's warnings on, then all of them unpacked into a folder outside /usr and a host
# built against that folder, with CMake and with pkg-config, from the guide's code alone.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
shopt -s nullglob
packages=("$build"/*.deb "$build"/*.ddeb)
[ ${#packages[@]} -ge 5 ] || { echo "expected 5 packages in $build, found ${#packages[@]}" >&2; exit 1; }

echo "== lintian --pedantic"
lintian --pedantic -I --fail-on error,warning "${packages[@]}"
echo "lintian: no error, no warning"

for package in "${packages[@]}"; do
  echo "== $(basename "$package")"
  dpkg-deb --info "$package"
  dpkg-deb --contents "$package"
done

root=$(mktemp -d /tmp/ellipsetoolcore-unpacked.XXXXXX)
trap 'rm -rf "$root"' EXIT
for package in "${packages[@]}"; do
  dpkg-deb -x "$package" "$root"
done

echo "== man ellipse-shell"
man_warnings=$(MANWIDTH=100 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/ellipse-shell.1.gz" 2>&1 >"$root/man.txt")
cat "$root/man.txt"
[ -z "$man_warnings" ] || { echo "man: $man_warnings" >&2; exit 1; }

echo "== the packages unpacked in $root, built against"
cmake -DPREFIX="$root/usr" -DCONSUMER="$source/tests/install/consumer" -DWORK="$root/consumer" -DGENERATOR=Ninja \
  -DCXX=c++ -DREADELF=readelf -P "$source/tests/install/CheckPackage.cmake"
sh "$source/tests/install/guide_host.sh" cmake - "$source" "$root/guide" Ninja c++ "$root/usr"
