# What the recipe tests share, sourced by each: checks that count what failed, and the closing verdict.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect() { # what expected actual
  [ "$2" = "$3" ] || fail "$1"$'\n'"--- expected"$'\n'"$2"$'\n'"--- got"$'\n'"$3"
}
# finish <test>: the verdict; the status is 1 when a check failed.
finish() {
  if [ "$failures" != 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "$1: all checks passed"
}
