#!/usr/bin/env bash
# Builds the Debian package as scripts/package does (into a temporary
# directory, installing nothing; lintian runs when it is installed), unpacks
# it into a temporary root, checks its control fields and its exact file
# list, and runs a board made from the example it ships.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

deb="$("$src/scripts/package" --no-install --out "$work/out" | tail -n 1)"
[ -f "$deb" ] || fail "scripts/package built no package"
case "$deb" in "$work/out/"mossbell_*.deb) ;; *) fail "package in the wrong place: $deb" ;; esac

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = mossbell ] || fail "package name: $(field Package)"
version="$(dpkg-parsechangelog -l "$src/packaging/changelog" -S Version)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version), changelog $version"
# The release build links the C++ runtime in: the programs need the C library alone.
case "$(field Depends)" in *libc6*) ;; *) fail "library dependencies: $(field Depends)" ;; esac
case "$(field Depends)" in *libstdc++*) fail "a C++ runtime dependency: $(field Depends)" ;; esac
case "$(field Maintainer)" in *localhost*) fail "maintainer on localhost: $(field Maintainer)" ;; esac
if field Description | grep -q '^ *;'; then
  fail "stray ';' in the description: $(field Description)"
fi

# The exact file list.
root="$work/root"
dpkg-deb -x "$deb" "$root"
doc=usr/share/doc/mossbell
{
  printf '%s\n' usr/bin/mossbell usr/bin/mossbell-install \
    usr/share/man/man1/mossbell.1.gz usr/share/man/man1/mossbell-install.1.gz \
    usr/share/bash-completion/completions/mossbell-install \
    "$doc/README.md.gz" "$doc/changelog.Debian.gz" "$doc/copyright" \
    usr/share/lintian/overrides/mossbell
  (cd "$src/examples/board" && find . -type f | sed "s|^\./|$doc/examples/board/|")
} | LC_ALL=C sort >"$work/expected"
(cd "$root" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort >"$work/shipped"
diff -u "$work/expected" "$work/shipped" || fail "the package's files differ from the list above"

# The programs are stripped: no symbol table, no debug sections.
for program in mossbell mossbell-install; do
  sections="$(readelf -S -W "$root/usr/bin/$program")"
  grep -q '\.text' <<<"$sections" || fail "readelf read no sections of $program"
  if grep -E '\] \.(symtab|debug_)' <<<"$sections"; then
    fail "$program is not stripped"
  fi
done

# Hardened: read-only relocations bound at start (full RELRO), position
# independent, and the stack protector in use (lintian and hardening-check,
# where installed, look closer in scripts/package).
for program in mossbell mossbell-install; do
  file="$root/usr/bin/$program"
  grep -q GNU_RELRO <<<"$(readelf -l -W "$file")" || fail "$program has no read-only relocations"
  grep -Eq '\(FLAGS\).*BIND_NOW' <<<"$(readelf -d -W "$file")" ||
    fail "$program is not bound at start (no BIND_NOW)"
  grep -q 'DYN (' <<<"$(readelf -h -W "$file")" || fail "$program is not position independent"
  grep -q __stack_chk_fail <<<"$(readelf --dyn-syms -W "$file")" ||
    fail "$program has no stack protector"
done

# Manual pages compressed, and unchanged; the guide and example board as in
# the source.
for page in mossbell mossbell-install; do
  gzip -t "$root/usr/share/man/man1/$page.1.gz"
  zcat "$root/usr/share/man/man1/$page.1.gz" | cmp - "$src/man/$page.1" || fail "$page.1 differs"
done
# The README is the sysop's guide, compressed: no build instructions, and the
# after-call line.
gzip -t "$root/$doc/README.md.gz"
zcat "$root/$doc/README.md.gz" | cmp - "$src/docs/sysop-guide.md" ||
  fail "README.md.gz is not the sysop's guide"
if zgrep -n 'scripts/' "$root/$doc/README.md.gz"; then fail "the installed README names scripts/"; fi
zgrep -q '/usr/bin/mossbell ||' "$root/$doc/README.md.gz" || fail "the installed README gives no after-call line"
cmp "$root/usr/share/bash-completion/completions/mossbell-install" \
  "$src/completion/mossbell-install" || fail "the bash completion differs"
diff -r "$src/examples/board" "$root/$doc/examples/board" || fail "example board differs"
for script in ansi2mec mecca; do
  [ -x "$root/$doc/examples/board/bin/$script" ] || fail "example $script is not executable"
done

# Changelog: compressed, its first entry the package's version. Copyright:
# machine-readable. Overrides: a comment above each.
zcat "$root/$doc/changelog.Debian.gz" | head -n 1 | grep -qF "mossbell ($version) " ||
  fail "changelog.Debian.gz does not start with $version"
head -n 1 "$root/$doc/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
grep -q '^Files: \*$' "$root/$doc/copyright" || fail "copyright covers no files"
grep -q '^License: ' "$root/$doc/copyright" || fail "copyright names no licence"
awk '/^mossbell: / && previous !~ /^#/ { print "override without a comment: " $0; bad = 1 }
     { previous = $0 } END { exit bad }' "$root/usr/share/lintian/overrides/mossbell" ||
  fail "an override is not explained"

# A board made from the shipped example, run by the unpacked programs with
# the example's stand-in converters first on PATH.
board="$work/board"
cp -R "$root/$doc/examples/board" "$board"
line() { sed -n "${2}p" "$board/$1" | tr -d '\r'; }
caller="$(head -c 142 "$board/LASTCALL.BBS" | tr '\0' '\n' | head -n 1)"
[ -n "$caller" ] || fail "the example's caller record holds no name"
newest="$(line MOSSBELL.DAT 1)"
[ "$newest" != "$caller" ] || fail "the example's history already starts with $caller"
export PATH="$board/bin:$PATH"
(cd "$board" && "$root/usr/bin/mossbell-install" --check) || fail "--check on the example board"
set +e
out="$(cd "$board" && "$root/usr/bin/mossbell" </dev/null)"
status=$?
set -e
[ "$status" -eq 0 ] || fail "the run exited with $status: $out"
[ "$(printf '%s' "$out" | tail -n 1 | tr -d '\r')" = "Done." ] || fail "the run did not end with Done.: $out"
[ "$(line MOSSBELL.DAT 1)" = "$caller" ] || fail "the history does not start with $caller"
[ "$(line MOSSBELL.DAT 4)" = "$newest" ] || fail "$newest is not the history's second caller"
[ "$(wc -l <"$board/MOSSBELL.DAT")" -eq 15 ] || fail "the history is not fifteen lines"
grep -qF "$caller" "$board/CALLERS.ans" || fail "the bulletin does not show $caller"
head -n 1 "$board/CALLERS.mec" | grep -q '^; stand-in conversion of CALLERS.ans' ||
  fail "the example's stand-in converter did not run"
if command -v lintian >/dev/null; then linted="lintian clean"; else linted="lintian step skipped: not installed"; fi
if command -v hardening-check >/dev/null; then linted+=", hardening-check passed"; fi
echo "package ok: $(basename "$deb"), $(stat -c %s "$deb") bytes, $linted"
