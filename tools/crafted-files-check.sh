#!/usr/bin/env bash
# Starts the real program on crafted and unreadable files, as a user would meet them, on a virtual
# display with openbox and a JACK dummy server of its own, and leaves screenshots to look at:
#   - a song of brackets in an overlong UTF-8 form (C1 9B, read by the framework as "["), named on
#     the command line: the program runs on and says the file is no song or a damaged one;
#   - a pipe named as the song: the message says so, not "damaged";
#   - "zkratky.json" and "pluginy.xml" of such forms ("<" as C0 BC): the program starts, a key
#     works, and a card says which settings file gave way to defaults and where its copy is.
#
#   tools/crafted-files-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, xdotool, xwininfo and ImageMagick's
# import. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

settings="$HOME/.config/Brenvo"
repeat() { # repeat COUNT PRINTF_FORMAT: the bytes COUNT times
    local i
    for ((i = 0; i < $1; i += 1000)); do printf "%.0s$2" $(seq 1000); done
}

mkdir -p "$work/Prevlek" "$settings"
repeat 300000 '\xc1\x9b' >"$work/Prevlek/Prevlek.brenvo"
mkfifo "$work/Roura.brenvo"

alive() { kill -0 "$app" 2>/dev/null; }
stop_brenvo() {
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
}

for song in Prevlek/Prevlek.brenvo Roura.brenvo; do
    name="$(basename "$song" .brenvo)"
    start_brenvo "$work/$song" 8
    shot "song-$name" 0
    check "runs on after the song $name" alive
    stop_brenvo
done

# The settings files: the plug-in list is read at the start, the shortcuts at the first key.
{ printf '<?xml version="1.0" encoding="UTF-8"?>\n<KNOWNPLUGINS>'; repeat 300000 '\xc0\xbcPLUGIN>'; printf '</KNOWNPLUGINS>\n'; } \
    >"$settings/pluginy.xml"
repeat 300000 '\xc1\x9b' >"$settings/zkratky.json"
start_brenvo "" 8
shot settings-start 0
check "runs on after the plug-in list" alive
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool mousemove --sync "$(sx 800)" "$(sy 600)"; sleep 0.2
xdotool key Escape; sleep 1   # closes the card
shot settings-card-closed 0
xdotool key space; sleep 2
shot settings-first-key 0
check "runs on after the first key" alive
check "the plug-in list was kept aside" test -s "$settings/pluginy-poskozene.xml"
check "the shortcuts were kept aside" test -s "$settings/zkratky-poskozene.json"
stop_brenvo

# The next start: the same damaged files are told no more.
start_brenvo "" 8
xdotool key space; sleep 2
shot settings-next-start 0
check "runs on at the next start" alive
stop_brenvo

echo "failures: $failures"
exit $((failures > 0))
