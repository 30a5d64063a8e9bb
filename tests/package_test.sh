#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root, and runs the
# packaged programs from there on a fresh board.
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
deb=("$work"/out/mossbell_*.deb)
[ -f "${deb[0]}" ] || { echo "no package built"; exit 1; }
dpkg-deb --info "${deb[0]}" | grep -q 'Package: mossbell'
dpkg-deb -x "${deb[0]}" "$work/root"
for f in usr/bin/mossbell usr/bin/mossbell-install usr/share/man/man1/mossbell.1 \
         usr/share/man/man1/mossbell-install.1; do
  [ -f "$work/root/$f" ] || { echo "missing from the package: $f"; exit 1; }
done
mkdir -p "$work/board/bin"
printf '#!/bin/sh\nprintf "MEC\\r\\n" > "${1%%.ans}.mec"\n' > "$work/board/bin/ansi2mec"
printf '#!/bin/sh\ntrue\n' > "$work/board/bin/mecca"
chmod +x "$work/board/bin/"*
export PATH="$work/board/bin:$PATH"
"$work/root/usr/bin/mossbell-install" --dir "$work/board" --batch --caller-record USER.BBS
"$work/root/usr/bin/mossbell-install" --dir "$work/board" --check
printf 'PACKAGED\0' > "$work/board/USER.BBS"
out="$(cd "$work/board" && "$work/root/usr/bin/mossbell" </dev/null)"
[ "$(printf '%s' "$out" | tail -n 1 | tr -d '\r')" = "Done." ] || { echo "run failed: $out"; exit 1; }
head -c 10 "$work/board/MOSSBELL.DAT" | grep -q PACKAGED
echo "package ok: $(basename "${deb[0]}")"
