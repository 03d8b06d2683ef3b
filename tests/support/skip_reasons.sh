#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Run by ctest after the tests (CTEST_CUSTOM_POST_TEST): names each test the run skipped and why,
# which ctest's own summary leaves out. The reason is the line a GoogleTest skip printed after
# "Skipped", or for a script test the skip expression it matched, which is its reason.
# Usage: skip_reasons.sh BUILD_DIR
# While the post-test step runs, ctest still writes this run's log under its .tmp name; the log
# without it is the run before.
log=$1/Testing/Temporary/LastTest.log.tmp
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); name = $0; reason = ""; after = 0; next }
  after { if (reason == "") reason = $0; after = 0 }
  /: Skipped$/ { after = 1 }
  /^Skip regular expression found in output\. Regex=\[/ {
    if (reason == "") { reason = $0; sub(/^[^[]*\[/, "", reason); sub(/\]$/, "", reason) }
    lines[++n] = "  " name ": " reason
  }
  END {
    if (n == 0) exit
    print "Skipped, and why:"
    for (i = 1; i <= n; i++) print lines[i]
  }' "$log"
