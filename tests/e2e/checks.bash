# Shared by the command-line tool tests: count failures, and run a command expecting an exit code
# with its output in out.txt and err.txt of the current folder. Sourced, not run by ctest.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_code() { # expected-code description command...
  local want=$1 what=$2; shift 2
  "$@" >out.txt 2>err.txt
  local got=$?
  [ "$got" -eq "$want" ] || fail "$what: exit $got, expected $want ($(cat err.txt))"
}
