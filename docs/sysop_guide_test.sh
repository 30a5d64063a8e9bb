#!/usr/bin/env bash
# The sysop's guide against the programs: it holds no developer material,
# quotes every console text of a run as the code spells it (each stage's
# two lines as a pair), names every option of mossbell-install --help, and
# gives the after-call line for a shell and for a batch file.
#
#   sysop_guide_test.sh GUIDE SOURCE_ROOT MOSSBELL_INSTALL
set -euo pipefail
guide="$1"
src="$2"
installer="$3"
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -s "$guide" ] || fail "no guide at $guide"

# Developer material: the repository's folders and build tools.
if grep -nE 'scripts/|src/|tests/|git clone|\bclone\b|\bcmake\b|\bctest\b' "$guide"; then
  fail "the guide holds developer material (lines above)"
fi

# The guide's text as one line, wrapped lines and list indentation joined.
flat="$(tr '\n' ' ' <"$guide" | tr -s ' ')"
quoted() { grep -qF -- "\"$1\"" <<<"$flat" || fail "the guide does not quote \"$1\""; }

# A quoted text of a C++ source: the string literal after NAME = or NAME{.
literal() {
  sed -n "s/.*\\b$2\\b *[={] *\"\\([^\"]*\\)\".*/\\1/p" "$src/$1" | head -n 1
}

# Each stage's pair, as "LINE 1" / "LINE 2".
pairs=0
while IFS='|' read -r first second; do
  grep -qF -- "\"$first\" / \"$second\"" <<<"$flat" ||
    fail "the guide does not give the pair \"$first\" / \"$second\""
  pairs=$((pairs + 1))
done < <(tr '\n' ' ' <"$src/src/run/message_pairs.h" |
         grep -oE 'Pair\{"[^"]*", *"[^"]*"\}' | sed -E 's/Pair\{"([^"]*)", *"([^"]*)"\}/\1|\2/')
[ "$pairs" -eq 4 ] || fail "read $pairs message pairs from message_pairs.h, not 4"

# The run's own lines and the reports of status 255.
for name in banner exclusionText doneText; do
  text="$(literal src/run/run_control.cpp "$name")"
  [ -n "$text" ] || fail "run_control.cpp: no text $name"
  quoted "$text"
done
memory="$(literal src/run/last_resort.h outOfMemoryText)"
for name in atStartText noExceptionText; do
  quoted "$memory $(literal src/run/last_resort.h "$name")"
done
reports="$(sed -n 's/^ *return "\([^"]*\)";/\1/p' "$src/src/run/last_resort.cpp")"
[ "$(wc -l <<<"$reports")" -eq 4 ] || fail "last_resort.cpp: not four reports: $reports"
while IFS= read -r text; do quoted "$text"; done <<<"$reports"
quoted "while closing the open file"
quoted "Hit any key to return to system"

# Every option of the installer's help.
options="$("$installer" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u)"
[ -n "$options" ] || fail "mossbell-install --help names no option"
while IFS= read -r option; do
  grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" "$guide" || fail "the guide does not name $option"
done <<<"$options"

# The after-call line: the program by its full path, the board's path quoted.
grep -qE "^cd '/[^']*' && .* /usr/bin/mossbell \|\|" "$guide" || fail "no shell after-call line"
grep -qE '^cd /d "[^"]*"' "$guide" || fail "no batch file's cd /d line"
grep -qE '^"[^"]*\\mossbell\.exe"' "$guide" || fail "no batch file's mossbell.exe line"
echo "guide ok: $pairs pairs, $(wc -l <<<"$options") options"
