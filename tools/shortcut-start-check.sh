#!/usr/bin/env bash
# Starts the real program, as a new user would, with each of three "zkratky.json" files that an
# import would have had something to say about, on a virtual display with openbox and a JACK
# dummy server of its own, and leaves a screenshot of what the start says about each:
#   01-space-for-save    {"save":["Space"]}: Save takes Space, "Přehrát / pauza" is left without a key
#   02-one-key-for-two   Ctrl+S named for Save and for Play: one of them keeps it, the other is named
#   03-never-pressed     "Ctrl+Shift+ě" for Save: a key no keyboard can send, left out and named
# After each start the card is closed and the file checked: written without what was left out
# or moved, the original kept beside it as "zkratky-poskozene.json"; a second start says nothing.
#
#   tools/shortcut-start-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, xdotool, xwininfo, jq and
# ImageMagick's import. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

settings="$HOME/.config/Brenvo"
mkdir -p "$settings"
# The card's title is drawn into the window: a screenshot shows it; the file tells the rest.
quit_brenvo() { kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; }

run_case() { # run_case NAME JSON
    rm -f "$settings"/zkratky*.json
    printf '%s\n' "$2" >"$settings/zkratky.json"
    start_brenvo ""
    shot "$1"
    xdotool key Return; sleep 0.8
    shot "$1-closed"
    check "$1: the original is kept beside it" cmp -s <(printf '%s\n' "$2") "$settings/zkratky-poskozene.json"
    echo "$1: save $(jq -c '.save' "$settings/zkratky.json"), play $(jq -c '.play' "$settings/zkratky.json")"
    quit_brenvo
    start_brenvo ""
    shot "$1-second-start"
    quit_brenvo
}

run_case 01-space-for-save '{"save":["Space"]}'
run_case 02-one-key-for-two '{"save":["ctrl + S"],"play":["ctrl + S","F5"]}'
run_case 03-never-pressed '{"save":["Ctrl+Shift+ě","F9"]}'
echo "failures: $failures; screenshots in $out"
