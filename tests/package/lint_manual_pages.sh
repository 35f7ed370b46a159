#!/usr/bin/env bash
# The manual pages render without a single warning from groff or mandoc.
set -euo pipefail
status=0
for page in "$1"/*.1; do
  out=$( { groff -ww -z -man "$page"; mandoc -T lint -W warning "$page"; } 2>&1 ) || true
  if [ -n "$out" ]; then
    echo "$page:"; echo "$out"; status=1
  fi
done
exit $status
