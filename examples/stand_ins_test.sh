#!/usr/bin/env bash
# The Windows zip's stand-in program (examples/windows/stand_in.cpp, built
# natively here) against the example board's shell stand-ins: for each
# case, both run in a fresh copy of the same board and must print the same
# bytes, end with the same status and leave the same files, and the board
# must then hold exactly what the case expects (BASE.mec and nothing else).
#
#   stand_ins_test.sh STAND_IN_PROGRAM
set -euo pipefail
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The two sets of stand-ins, each in a folder of its own outside the boards.
mkdir "$work/shell" "$work/built"
cp "$here/board/bin/ansi2mec" "$here/board/bin/mecca" "$work/shell/"
cp "$program" "$work/built/ANSI2MEC.EXE"  # the role is taken in any letter case
cp "$program" "$work/built/mecca"

# A board as the run leaves it before the converter starts: a bulletin in
# misc/, a .mec of an earlier run.
board() {
  mkdir -p "$1/misc"
  printf 'bulletin\r\n' >"$1/misc/CALLERS.ans"
  printf 'old\r\n' >"$1/misc/CALLERS.mec"
}

# Runs ROLE ARG with the stand-in of SET in a fresh board; leaves its
# console in $work/SET.out, its status in $work/SET.status.
run() {
  local set="$1" name="$2" arg="$3" status=0
  rm -rf "$work/board-$set"
  board "$work/board-$set"
  (cd "$work/board-$set" && "$work/$set/$name" "$arg") >"$work/$set.out" 2>/dev/null || status=$?
  echo "$status" >"$work/$set.status"
}

# role|argument|expected console|expected new BASE.mec ("-": none)
cases=(
  "ansi2mec|misc/CALLERS.ans|ansi2mec (stand-in): wrote misc/CALLERS.mec|misc/CALLERS.mec"
  "ansi2mec|a b&c.ans|ansi2mec (stand-in): wrote a b&c.mec|a b&c.mec"
  "ansi2mec|NOENDING|ansi2mec (stand-in): wrote NOENDING.mec|NOENDING.mec"
  "mecca|misc/CALLERS.mec|mecca (stand-in): would compile misc/CALLERS.mec|-"
)
for row in "${cases[@]}"; do
  IFS='|' read -r role arg console written <<<"$row"
  run shell "$role" "$arg"
  built="$role"
  [ "$role" = ansi2mec ] && built=ANSI2MEC.EXE
  run built "$built" "$arg"
  cmp -s "$work/shell.out" "$work/built.out" ||
    fail "$role $arg: the consoles differ: $(cat "$work/shell.out") / $(cat "$work/built.out")"
  [ "$(cat "$work/built.out")" = "$console" ] || fail "$role $arg printed: $(cat "$work/built.out")"
  [ "$(cat "$work/built.status")" = 0 ] || fail "$role $arg ended with $(cat "$work/built.status")"
  [ "$(cat "$work/shell.status")" = 0 ] || fail "$role $arg (shell) ended with $(cat "$work/shell.status")"
  diff -r "$work/board-shell" "$work/board-built" >/dev/null || fail "$role $arg: the boards differ"
  # Exactly the board's files and the one written, nothing else.
  expected=$'misc\nmisc/CALLERS.ans\nmisc/CALLERS.mec'
  if [ "$written" != - ] && [ "$written" != misc/CALLERS.mec ]; then
    expected+=$'\n'"$written"
  fi
  listed="$(cd "$work/board-built" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort)"
  [ "$listed" = "$(LC_ALL=C sort <<<"$expected")" ] || fail "$role $arg left: $listed"
  if [ "$written" = - ]; then
    [ "$(cat "$work/board-built/misc/CALLERS.mec")" = $'old\r' ] || fail "$role changed CALLERS.mec"
  else
    printf '; stand-in conversion of %s\r\n[cls]\r\n' "$arg" | cmp - "$work/board-built/$written" ||
      fail "$role $arg wrote other bytes to $written"
  fi
done

# A BASE.mec in a missing directory: both fail with status 1 and write nothing.
run shell ansi2mec "gone/CALLERS.ans"
run built ANSI2MEC.EXE "gone/CALLERS.ans"
[ "$(cat "$work/shell.status")" = 1 ] || fail "shell: status $(cat "$work/shell.status")"
[ "$(cat "$work/built.status")" = 1 ] || fail "built: status $(cat "$work/built.status")"
[ ! -s "$work/built.out" ] || fail "a failed conversion printed: $(cat "$work/built.out")"
diff -r "$work/board-shell" "$work/board-built" >/dev/null || fail "a failed conversion left files"

# Another name, or no argument: status 2, a line on standard error, nothing written.
cp "$program" "$work/built/other"
for call in "other misc/CALLERS.ans" "mecca"; do
  status=0
  err="$(cd "$work/board-built" && $work/built/$call 2>&1 >/dev/null)" || status=$?
  [ "$status" = 2 ] || fail "$call: status $status"
  [ -n "$err" ] || fail "$call: nothing on standard error"
done
echo "stand-ins ok: ${#cases[@]} cases and three refusals"
