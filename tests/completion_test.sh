#!/usr/bin/env bash
# The installer's bash completion offers exactly the options its --help
# lists, and after each valued option what that option takes.
#   completion_test.sh COMPLETION_SCRIPT MOSSBELL_INSTALL
set -euo pipefail
completion="$1"
installer="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }

# shellcheck source=/dev/null
source "$completion"
complete -p mossbell-install >/dev/null || fail "the script registers no completion"
offered() {
  COMP_WORDS=(mossbell-install "$@")
  COMP_CWORD=$(($# ))
  COMPREPLY=()
  _mossbell_install
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

listed="$("$installer" --help | grep -oE '^  (-h, )?--[a-z-]+' | grep -oE -- '-h|--[a-z-]+' |
  LC_ALL=C sort)"
[ -n "$listed" ] || fail "no option found in --help"
diff -u <(printf '%s\n' "$listed") <(offered "") || fail "completion and --help differ"

[ "$(offered --ch)" = "--check" ] || fail "--ch does not complete to --check"
[ "$(offered --frame-colour 1 | tr '\n' ' ')" = "1 10 11 12 13 14 15 " ] ||
  fail "colour numbers after --frame-colour: $(offered --frame-colour 1)"
[ -z "$(offered --title "")" ] || fail "something offered for a title"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/board dir"
touch "$work/USER.BBS"
[ "$(offered --dir "$work/bo")" = "$work/board dir" ] || fail "directory after --dir"
[ "$(offered --caller-record "$work/US")" = "$work/USER.BBS" ] || fail "file after --caller-record"
echo "completion ok: $(wc -l <<<"$listed") options"
