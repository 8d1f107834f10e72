#!/usr/bin/env bash
# Opens a package of about 1 MB that unpacks to 1 GiB (one deflated member of silence) through
# "Soubor" > "Otevřít balík…", as a user would, with the Documents folder on a file system of
# 300 MB, on a virtual display with openbox and a JACK dummy server of its own. The program must
# refuse it with a message naming the space it needs and the space that is free, and write
# nothing there. Prints "ok"/"FAIL" lines and leaves screenshots.
#
#   tools/package-space-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo. Runs as root (it mounts a tmpfs); needs Xvfb, openbox, jackd,
# xdotool, python3 and ImageMagick's import. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

documents="$HOME/Documents"
mkdir -p "$documents"
mount -t tmpfs -o size=300m tmpfs "$documents"
trap 'umount "$documents" 2>/dev/null || true; cleanup' EXIT

package="$work/Ticho.brenvobalik"
/usr/bin/python3 - "$package" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("projekt.brenvo", '{"format": "brenvo-project", "version": 3, "tracks": []}')
    with z.open("projekt_zvuk/ticho.wav", "w") as member:
        block = bytes(1 << 20)
        for _ in range(1024):
            member.write(block)
PY
echo "package: $(du -k "$package" | cut -f1) kB, free in Documents: $(df -m --output=avail "$documents" | tail -1) MB"

start_brenvo "" "${OPEN_WAIT:-8}"
click() { xdotool mousemove --sync "$(sx "$1")" "$(sy "$2")"; sleep 0.2; xdotool click "${3:-1}"; sleep 0.8; }
shot 00-started 0

# "Soubor" > "Otevřít balík…" (the sixth item).
click 192 21
for _ in $(seq 6); do xdotool key Down; sleep 0.1; done
xdotool key Return
choose "Otevřít balík projektu" 01-chooser "$package"
shot 02-answer 2

used_kb="$(du -sk "$documents" | cut -f1)"
echo "written into Documents: $used_kb kB"
check "nothing of the package was written" [ "$used_kb" -lt 1024 ]
check "the program still runs" kill -0 "$app"
echo "failures: $failures"
[ "$failures" -eq 0 ]
