#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# check_header_friends.sh MODULE_DIR
# Every friend that an installed header (MODULE_DIR/include) declares must be a class the module
# itself defines (in MODULE_DIR): a friend defined elsewhere, such as a test's, is a hook for
# code that is not the module's, and an embedder reads its name in the API.
set -u
module=$1
status=0
count=0
for name in $(grep -rhoE 'friend[[:space:]]+(class|struct)[[:space:]]+[A-Za-z_:]+' "$module/include" |
              sed -E 's/.*[[:space:]:]([A-Za-z_]+)$/\1/' | sort -u); do
  count=$((count + 1))
  if ! grep -rqE "(class|struct)[[:space:]]+$name([[:space:]]+final)?[[:space:]]*[:{]" "$module" \
       --include='*.h' --include='*.cpp'; then
    echo "an installed header befriends $name, which the module does not define"
    status=1
  fi
done
echo "friends checked: $count"
[ $status -eq 0 ] && echo "friends ok"
exit $status
