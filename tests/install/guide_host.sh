#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The hosts of docs/embedding.md built from the page alone: installs the build into a scratch
# prefix, takes the page's code blocks, checks that the unnamed ones are examples/host/ as it
# stands, builds them against the prefix with CMake and, with the page's own commands, with
# pkg-config, builds the policy library and its host from the blocks that name their files, and
# runs all three.
# Usage: guide_host.sh CMAKE BUILD_DIR SOURCE_DIR WORK GENERATOR CXX [PREFIX]
# BUILD_DIR - with PREFIX: build against the packages already unpacked under PREFIX instead.
set -eu
cmake=$1
build=$2
source=$3
work=$4
generator=$5
cxx=$6
guide=$source/docs/embedding.md

rm -rf "$work"
mkdir -p "$work/guide/policies"
if [ "$build" = - ]; then
  prefix=$7
else
  prefix=$work/prefix
  "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"
fi

# The page's blocks of one language, in order, one blank line between two.
blocks() {
  awk -v fence="\`\`\`$1" '
    $0 == fence { if (n++) print ""; inside = 1; next }
    inside && $0 == "```" { inside = 0; next }
    inside { print }' "$guide"
}
blocks cpp >"$work/guide/example_host.cpp"
blocks cmake >"$work/guide/CMakeLists.txt"
blocks sh >"$work/guide/build.sh"
for file in example_host.cpp CMakeLists.txt; do
  if ! cmp -s "$work/guide/$file" "$source/examples/host/$file"; then
    echo "the code blocks of docs/embedding.md are not examples/host/$file:"
    diff -u "$source/examples/host/$file" "$work/guide/$file" || true
    exit 1
  fi
done
[ -s "$work/guide/build.sh" ] || { echo "docs/embedding.md has no sh block"; exit 1; }
# The blocks that name their file after the language (```cpp policies/policy_host.cpp), each
# file the page's blocks of that name in order.
awk -v out="$work/guide" '
  /^```[a-z]+ [^ ]+$/ { file = out "/" $2; if (seen[file]++) print "" >> file; inside = 1; next }
  inside && $0 == "```" { inside = 0; next }
  inside { print >> file }' "$guide"
for file in policies/CMakeLists.txt policies/policy_library.cpp policies/policy_host.cpp; do
  [ -s "$work/guide/$file" ] || { echo "docs/embedding.md has no block of $file"; exit 1; }
done

echo "== CMake"
"$cmake" -S "$work/guide" -B "$work/guide/cmake-build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/configure.log"
"$cmake" --build "$work/guide/cmake-build" >"$work/build.log"
"$work/guide/cmake-build/example-host"

echo "== CMake: the policy library and its host"
"$cmake" -S "$work/guide/policies" -B "$work/guide/policies-build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/policies-configure.log"
"$cmake" --build "$work/guide/policies-build" >"$work/policies-build.log"
"$work/guide/policies-build/policy-host"

echo "== pkg-config"
PKG_CONFIG_PATH=$(echo "$prefix"/lib*/pkgconfig "$prefix"/lib*/*/pkgconfig | tr ' ' ':')
export PKG_CONFIG_PATH
# The guide's pkg-config with what it says to add for a package unpacked elsewhere; under the
# prefix the files were installed for, the same paths.
mkdir -p "$work/bin"
printf '#!/bin/sh\nexec %s --define-variable=prefix=%s "$@"\n' "$(command -v pkg-config)" "$prefix" >"$work/bin/pkg-config"
chmod +x "$work/bin/pkg-config"
PATH=$work/bin:$PATH
libs=$(pkg-config --libs EllipseToolCore)
if [ -n "$libs" ]; then
  echo "EllipseToolCore.pc links something: $libs"
  exit 1
fi
(cd "$work/guide" && sh -eu build.sh)
