#!/usr/bin/env bash
# Starts the real program as a user would, on a virtual display with openbox and a JACK dummy
# server of its own, and leaves screenshots to look at:
#   - "pluginy.xml" a link to a pipe: after a start (and its plug-in scan) the pipe is still a pipe,
#     nothing was written into it or over it, and one card says so;
#   - a song that is UTF-8 but for one 0xFF byte in a marker's name: it opens with the names as
#     written, the bad byte marked, and a message that names the marker.
#
#   tools/linked-files-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, xdotool, xwininfo and ImageMagick's
# import. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

settings="$HOME/.config/Brenvo"
mkdir -p "$settings" "$work/Pisen"
mkfifo "$work/roura"
ln -s "$work/roura" "$settings/pluginy.xml"

alive() { kill -0 "$app" 2>/dev/null; }
stop_brenvo() {
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
}
is_pipe() { [ -p "$1" ]; }
is_link() { [ -L "$1" ]; }

for run in 1 2; do
    start_brenvo "" 10
    shot "linked-list-start-$run" 0
    check "runs on with the list linked to a pipe ($run)" alive
    check "the pipe is still a pipe ($run)" is_pipe "$work/roura"
    check "the list is still the link ($run)" is_link "$settings/pluginy.xml"
    xdotool key Escape; sleep 1
    shot "linked-list-closed-$run" 0
    stop_brenvo
done
echo "left in the settings folder: $(ls -A "$settings" | tr '\n' ' ')"

# One 0xFF byte in a marker's name, the rest good UTF-8.
song="$work/Pisen/Pisen.brenvo"
printf '{"format": "brenvo-project", "version": 3, "tracks": [{"uid": 1, "name": "Zp\xc4\x9bv"}], "markers": [[1, "Zp\xc4\x9bv \xe2\x80\x93 refr\xc3\xa9n\xff"], [4, "Sloka"]]}' >"$song"
start_brenvo "$song" 8
shot song-opened 0
check "runs on after the song" alive
xdotool key Escape; sleep 1
shot song-card-closed 0
stop_brenvo

echo "failures: $failures"
exit $((failures > 0))
