#!/usr/bin/env bash
# Drives the real program through the effect panels as a user would, on a virtual 1600 x 900
# display with openbox and a JACK dummy server of its own, and leaves screenshots to look at:
#   - the demo song with effects on its tracks: selecting tracks shows their cards, a card dragged
#     to the end of a long chain moves there and one Ctrl+Z puts it back, "Tabulka efektů" opens
#     the effect window, which is moved and resized past its limits, compares A/B and docks;
#   - a one-track song with only an equaliser: "Basy" dragged up 100 px and saved renders a quiet
#     60 Hz tone louder by the equaliser's response at 60 Hz; with the effect off the boost is gone.
#     Levels are measured with sox.
#
#   tools/effect-panels-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo and bench/brenvo-dsp. Needs Xvfb, openbox, jackd, xdotool,
# xwininfo, ImageMagick's import and sox. Takes a few minutes; not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

dsp="$build/bench/brenvo-dsp"
(cd "$work" && "$dsp" demo-song Demo/Demo.brenvo >/dev/null)
(cd "$work" && sox -n -r 48000 -b 24 -c 1 sine60.wav synth 6 sine 60 vol 0.0316 && "$dsp" eq-song sine60.wav Eq/Eq.brenvo >/dev/null)

# Where sx and sy start before the program has shown its window.
origin_x=0 origin_y=0 scale=1
app=0
stop_program() { kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; rm -rf "$HOME/.config/Brenvo/obnova"; }
shot() { sleep 0.4; import -window root "$out/$1.png"; }
click() { xdotool mousemove --sync "$(sx "$1")" "$(sy "$2")"; sleep 0.15; xdotool click "${3:-1}"; sleep 0.5; }
# Press at one point of the main component, move in steps to a screen point, hold, release.
drag_to_screen() {
    local x0 y0 i
    x0="$(sx "$1")" y0="$(sy "$2")"
    xdotool mousemove --sync "$x0" "$y0"; sleep 0.2; xdotool mousedown 1; sleep 0.2
    for i in $(seq 1 12); do
        xdotool mousemove --sync $((x0 + ($3 - x0) * i / 12)) $((y0 + ($4 - y0) * i / 12)); sleep 0.05
    done
    sleep "${5:-0.3}"; [ -n "${6:-}" ] && shot "$6"
    xdotool mouseup 1; sleep 0.5
}
menu_item() { click "$1" 31; local i; for i in $(seq "$2"); do xdotool key Down; sleep 0.15; done; xdotool key Return; sleep 0.6; }

# Places measured in the main component at 1600 x 900: track header rows, the first card's
# header strip, the chain panel's "Tabulka efektů", the "Stopy" menu title.
row_x=78; row_y=(180 249 325 401)
card_x=147 card_y=522
table_x=1136 table_y=487
tracks_menu_x=384

start_brenvo "$work/Demo/Demo.brenvo"
shot 01-drums
for t in 1 2 3; do click $row_x "${row_y[$t]}"; shot "0$((t + 1))-track-$t"; done

# The vocal's five cards need more room than the panel has: held at the right edge the row
# scrolls and the first card goes to the end; one Ctrl+Z puts it back.
click $row_x "${row_y[2]}"
drag_to_screen $card_x $card_y 1595 "$(sy $card_y)" 1.5 05-dragging-to-end
shot 06-dropped-at-end
xdotool key ctrl+z; sleep 0.5
shot 07-undone

# The effect window (940 x 600 at (330, 141) in the 1600 x 882 main component): moved past the
# left and top edges, then past the right and bottom ones, by its title bar 5 px below its top.
click $table_x $table_y
shot 08-window
drag_to_screen 630 146 2 2
drag_to_screen 610 5 2 "$(sy 5)"
shot 09-moved-left-and-up
drag_to_screen 100 5 1598 898
drag_to_screen 726 827 1598 898
shot 10-moved-right-and-down
stop_program

# Resized below and above its limits, A/B compared around a knob change, docked, and closed when
# its track is deleted.
start_brenvo "$work/Demo/Demo.brenvo"
click $row_x "${row_y[2]}"
click $table_x $table_y
# Resize corner of a 940 x 600 window centred in the 1600 x 882 main component at (330, 141).
drag_to_screen 1259 730 "$(sx 300)" "$(sy 200)"
shot 11-smallest
drag_to_screen 959 550 1598 898
shot 12-largest
click 1402 166 # A/B in the largest window's title bar
drag_to_screen 735 520 "$(sx 735)" $(($(sy 520) + 50)) # the first knob, strength, down 50 px
shot 13-playing-b-changed
click 1402 166
shot 14-playing-a
click 1402 166
shot 15-playing-b-again
click $row_x "${row_y[0]}"
click 1509 166 # "Dolů"
shot 16-docked
click $table_x $table_y
menu_item $tracks_menu_x 3 # "Smazat vybranou stopu"
shot 17-track-deleted-window-closed
stop_program

# The equaliser: levels of the render before, with "Basy" up 100 px, and with the effect off.
level() { sox "$1" -n trim 1 4 stats 2>&1 | awk '/RMS lev dB/ { print $4 }'; }
render() { (cd "$work" && "$dsp" render Eq/Eq.brenvo "$1" >/dev/null 2>&1); level "$work/$1"; }
flat="$(render flat.wav)"
start_brenvo "$work/Eq/Eq.brenvo"
basy_x=227 basy_y=689 power_x=48 power_y=532
drag_to_screen $basy_x $basy_y "$(sx $basy_x)" $(($(sy $basy_y) - 100))
xdotool key ctrl+s; sleep 1.5
shot 18-basy-up
boosted="$(render boosted.wav)"
response="$(cd "$work" && "$dsp" eq-response Eq/Eq.brenvo 60 2>/dev/null | grep -o '[-0-9.]* dB at' | cut -d' ' -f1)"
click $power_x $power_y
xdotool key ctrl+s; sleep 1.5
shot 19-equaliser-off
off="$(render off.wav)"
stop_program

echo "RMS at 60 Hz: flat $flat dB, Basy up $boosted dB, equaliser off $off dB"
echo "measured boost $(awk -v a="$boosted" -v b="$flat" 'BEGIN { printf "%.2f", a - b }') dB, eqResponseDb $response dB"
echo "screenshots in $out"
