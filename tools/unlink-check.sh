#!/usr/bin/env bash
# Links an equaliser onto another track in the real program, unlinks it on its source card and
# turns knobs on both tracks, as a user would, on a virtual 1600 x 900 display with openbox and a
# JACK dummy server of its own. After each turn the song is saved and the two tracks' "Basy"
# values are read from the file with jq: a knob moves its own track only. Leaves screenshots.
#
#   tools/unlink-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, xdotool, xwininfo, ImageMagick's
# import and jq. Takes about a minute; not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"
mkdir -p "$work/song"
song="$work/song/Propojeni.brenvo"
cat >"$song" <<'JSON'
{ "format": "brenvo-project", "version": 3, "tempoMap": [[0, 120.0, 4, 4]], "tempo": 120.0,
  "tracks": [
    { "uid": 1, "name": "Zpěv", "colour": "ffa05cf2", "effects": [ { "type": "eq", "name": "Ekvalizér" } ], "clips": [] },
    { "uid": 2, "name": "Kytara", "colour": "ff2d8a9c", "effects": [], "clips": [] } ] }
JSON

shot() { sleep 0.4; import -window root "$out/$1.png"; }
click() { xdotool mousemove --sync "$(sx "$1")" "$(sy "$2")"; sleep 0.2; xdotool click 1; sleep 0.6; }
keys() { local k; for k in "$@"; do xdotool key "$k"; sleep 0.2; done; }
# "Basy" on the first card: pressed on its dial and dragged by $1 pixels (negative is up).
turn_bass() {
    local x y i
    x="$(sx $bass_x)" y="$(sy $bass_y)"
    xdotool mousemove --sync "$x" "$y"; sleep 0.2; xdotool mousedown 1; sleep 0.2
    for i in 1 2 3 4 5 6; do xdotool mousemove --sync "$x" $((y + $1 * i / 6)); sleep 0.05; done
    xdotool mouseup 1; sleep 0.5
}
# The two tracks' "Basy" (parameter 0 of their first effect) and link groups in the saved song.
saved() {
    xdotool key ctrl+s; sleep 1.5
    jq -r '[.tracks[] | (.effects[0] // {}) | "\(.params[0] // "-") link \(.link // 0)"] | join("  |  ")' "$song"
}

# Places in the main component's design: track header rows, the first card's "⋯" and its third
# knob ("Basy").
row_x=78 row_y=(180 249)
more_x=332 more_y=506
bass_x=228 bass_y=668

start_brenvo "$song"
click $row_x "${row_y[0]}"
shot 01-source-card
click $more_x $more_y; shot 02-effect-menu
keys Down Down Down Right Right Down; shot 03-link-item; keys Return   # "Dát na jinou stopu" > Kytara > "Propojit"
echo "linked:             $(saved)"
click $more_x $more_y
keys Down Down Down Down; shot 04-unlink-item; keys Return             # "Zrušit propojení"
echo "unlinked:           $(saved)"
turn_bass -60; shot 05-source-turned
echo "source card turned: $(saved)"
click $row_x "${row_y[1]}"
turn_bass 40; shot 06-other-turned
echo "other card turned:  $(saved)"
xdotool key ctrl+z; sleep 0.5   # knob turns are no undo steps: this undoes the unlink
click $row_x "${row_y[0]}"
turn_bass -20; shot 07-after-undo-turned
echo "after Ctrl+Z, turned: $(saved)"
echo "screenshots in $out"
