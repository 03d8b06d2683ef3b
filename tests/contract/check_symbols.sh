#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Checks a built module's symbols: CreateQuilCoreComponent exported under its plain name, and no
# GNU unique symbol, which would keep the library from ever being unloaded.
# Usage: check_symbols.sh NM READELF LIBRARY
set -eu
nm_tool=$1
readelf_tool=$2
library=$3

status=0
if ! "$nm_tool" -D --defined-only "$library" | grep -Eq '^[0-9a-f]+ T CreateQuilCoreComponent$'; then
  echo "CreateQuilCoreComponent is not exported undecorated:"
  "$nm_tool" -D --defined-only "$library" | grep CreateQuilCoreComponent || echo "  (absent)"
  status=1
fi
unique=$("$readelf_tool" -Ws "$library" | grep -w UNIQUE || true)
if [ -n "$unique" ]; then
  echo "UNIQUE symbols:"
  echo "$unique" | c++filt
  status=1
fi
if [ "$status" -eq 0 ]; then
  echo "symbols ok"
fi
exit "$status"
