#!/usr/bin/env bash
# Drives the bar-rule panel ("Vzory") of the real program as a new user would, on a virtual
# 1600 x 900 display with openbox and a JACK dummy server of its own, and leaves screenshots:
# a rule added on a track with a compressor and an EQ, its bar word changed through its menu, its
# position set to the whole bar, playback moving the playhead, its lane dragged, the rules saved
# as "Můj vzor" and applied on the second track, "Upravit křivku ručně", the song saved (the
# automation points are printed with jq), two Ctrl+Z, and the window at 1024 x 600.
#
#   tools/pattern-panel-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, xdotool, ImageMagick's import, sox
# and jq. Takes about a minute; not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"
mkdir -p "$work/song/Zvuk"

# Two tracks with a compressor and an EQ each (in opposite orders) over a 40 s tone.
sox -n -r 48000 -b 16 -c 1 "$work/song/Zvuk/ton.wav" synth 40 sine 220 vol 0.3
song="$work/song/Vzory.brenvo"
cat >"$song" <<'JSON'
{ "format": "brenvo-project", "version": 3, "tempoMap": [[0, 120.0, 4, 4]], "tempo": 120.0,
  "tracks": [
    { "uid": 1, "name": "Zpěv", "colour": "ffa05cf2",
      "effects": [ { "type": "compressor", "name": "Kompresor" }, { "type": "eq", "name": "Ekvalizér" } ],
      "clips": [ { "file": "Zvuk/ton.wav", "start": 0.0, "length": 40.0, "name": "ton" } ] },
    { "uid": 2, "name": "Kytara", "colour": "ff2d8a9c",
      "effects": [ { "type": "eq", "name": "Ekvalizér" }, { "type": "compressor", "name": "Kompresor" } ],
      "clips": [ { "file": "Zvuk/ton.wav", "start": 0.0, "length": 40.0, "name": "ton" } ] } ] }
JSON

"$build/src/app/Brenvo" "$song" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
for _ in $(seq 100); do xdotool search --name '^Brenvo$' >/dev/null 2>&1 && break; sleep 0.1; done
sleep 8

# Screen places at 1600 x 900 with the window maximised by openbox.
shot() { sleep 0.4; import -window root "$out/$1.png"; }
click() { xdotool mousemove --sync "$1" "$2"; sleep 0.2; xdotool click 1; sleep 0.8; }
choose() { local i; for i in $(seq "$1"); do xdotool key Down; sleep 0.15; done; xdotool key Return; sleep 0.8; }

click 354 514; shot 01-tab                        # "Vzory"
click 109 870; shot 02-rule-added                 # "+ Přidat pravidlo"
click 201 596; shot 03-bar-menu; choose 2         # "4. takt" -> "Každý 2. takt"
shot 04-every-second-bar
click 307 596; choose 1; shot 05-whole-bar        # "poslední době" -> "Celý takt"
xdotool key space; sleep 3; shot 06-playing; xdotool key space; sleep 0.5
x0=714 y0=588 x1=835                              # the lane, dragged into the fourth bar
xdotool mousemove --sync $x0 $y0; sleep 0.2; xdotool mousedown 1; sleep 0.2
for i in 1 2 3 4 5 6; do xdotool mousemove --sync $((x0 + (x1 - x0) * i / 6)) $y0; sleep 0.05; done
xdotool mouseup 1; sleep 0.6; shot 07-lane-dragged
click 385 870; shot 08-save-prompt; xdotool key Return; sleep 0.8   # "Uložit vzor jako předvolbu"
click 103 283                                     # the second track
click 237 870; shot 09-preset-menu; choose 1; shot 10-preset-applied
click 698 865; shot 11-curve-message              # "Upravit křivku ručně"
click 971 518; xdotool key ctrl+s; sleep 2        # "Rozumím", save
jq -c '[.tracks[] | {name, rules: [.barRules[]? | [.on, .every, .when, .effect, .target]],
        lanes: [.autoLanes[]? | {target, effect, points: (.points | length)}]}]' "$song"
xdotool key ctrl+z; sleep 0.7; shot 12-undo-curve
xdotool key ctrl+z; sleep 0.7; shot 13-undo-preset
xdotool windowsize "$(xdotool search --name '^Brenvo$' | head -1)" 1024 600; sleep 1.5
click 75 159; import -window root -crop 1100x660+0+0 "$out/14-small.png"
echo "screenshots in $out"
