#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs a test program under valgrind memcheck: any error or leak fails; no valgrind skips (77).
suppressions=$1
shift
if ! command -v valgrind >/dev/null 2>&1; then
  echo "valgrind is not installed: skipped"
  exit 77
fi
exec valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible \
  --track-origins=yes --quiet --suppressions="$suppressions" "$@"
