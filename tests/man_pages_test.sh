#!/usr/bin/env bash
# The manual pages: no complaint from mandoc -Tlint (where mandoc is
# installed) or groff -ww; every section a page needs; every option each
# program's --help lists, in that page's OPTIONS.
#   man_pages_test.sh MAN_DIR MOSSBELL MOSSBELL_INSTALL
set -euo pipefail
man="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
pages=("$man/mossbell.1" "$man/mossbell-install.1")

if command -v mandoc >/dev/null; then
  lint="$(mandoc -Tlint -W all "${pages[@]}" 2>&1)" || true
  [ -z "$lint" ] || fail "mandoc -Tlint: $lint"
  linted="mandoc and groff clean"
else
  linted="groff clean (mandoc is not installed: scripts/deps test installs it)"
fi
for page in "${pages[@]}"; do
  complaints="$(groff -ww -z -man "$page" 2>&1)"
  [ -z "$complaints" ] || fail "groff -ww on $page: $complaints"
done

sections=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO")
for page in "${pages[@]}"; do
  for section in "${sections[@]}"; do
    grep -qx "\\.SH \"*$section\"*" "$page" || fail "$page has no $section section"
  done
done

# An option's tag in OPTIONS: a .B or .BI line (after .TP) naming it, its
# dashes escaped as \-.
options_of() { "$1" --help | grep -oE '^  (-h, )?--[a-z-]+' | grep -oE -- '-h|--[a-z-]+'; }
tagged() {
  local page="$1" option="$2"
  sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | grep -E '^\.(B|BI|BR) ' |
    sed 's/\\-/-/g' | grep -qE -- "(^| |\")$option( |\"|,|$)"
}
shift
for program in "$@"; do
  page="$man/$(basename "$program").1"
  count=0
  while IFS= read -r option; do
    tagged "$page" "$option" || fail "$option of $(basename "$program") --help is not in $page"
    count=$((count + 1))
  done < <(options_of "$program")
  [ "$count" -gt 0 ] || fail "no option found in $(basename "$program") --help"
done
echo "manual pages ok: $linted, every section and every option of --help"
