#!/usr/bin/env bash
# What the start clears away and what it leaves, tried in the real program as a user meets it, on
# a virtual display with openbox and a JACK dummy server of its own:
#   - an export of a two-hour song, killed (SIGKILL) once its hidden temporary holds over 300 MB:
#     the temporary stays in the user's music folder; the next start, over a minute later,
#     removes it and the record that named where it was written;
#   - leftovers the start must keep: a temporary another process holds open in the settings
#     folder, and temporaries inside folders the user made there, one of them named like a
#     temporary itself; a killed run's temporary in the program's own presets folder goes.
# Screenshots: 01-export-running, 02-next-start.
#
#   tools/killed-export-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, xdotool, xwininfo, sox, python3 and
# ImageMagick's import. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

settings="$HOME/.config/Brenvo"
music="$work/Hudba"
mkdir -p "$settings/presets" "$settings/moje zalohy" "$settings/.stare.json.tmp-999999999-Fo1dEr" "$music" "$work/Song"

# Two hours of one ten-second clip: a WAV of 2 GB, long enough to be killed while it is written.
sox -n -r 48000 -c 2 -b 16 "$work/Song/ton.wav" synth 10 pinknoise vol 0.2
python3 - "$work/Song/Dlouha.brenvo" "$work/Song/ton.wav" <<'EOF'
import json, sys
clips = [{"file": sys.argv[2], "start": 10.0 * i, "length": 10.0} for i in range(720)]
json.dump({"format": "brenvo-project", "version": 3, "tracks": [{"uid": 1, "name": "Stopa 1", "clips": clips}]},
          open(sys.argv[1], "w"))
EOF

# Leftovers of a killed run from ten minutes ago.
leftover() { printf 'x' >"$1"; touch -d '10 minutes ago' "$1"; }
leftover "$settings/presets/.Moje.bvfx.tmp-999999999-Ab3dE5"
leftover "$settings/moje zalohy/.zkratky.json.tmp-999999999-Ab3dE5"
leftover "$settings/.stare.json.tmp-999999999-Fo1dEr/.zkratky.json.tmp-999999999-Ab3dE5"
leftover "$settings/.master-sekce.txt.tmp-999999999-H0ldMe"
sleep 3600 <"$settings/.master-sekce.txt.tmp-999999999-H0ldMe" &
holder=$!
pids+=($holder)

click() { xdotool mousemove --sync "$(sx "$1")" "$(sy "$2")"; sleep 0.2; xdotool click 1; sleep 0.6; }
# The export card's "Exportovat…" at 1600 x 860.
export_x=998 export_y=620

start_brenvo "$work/Song/Dlouha.brenvo" 10
xdotool mousemove --sync $((origin_x + 300)) $((origin_y - 12)); xdotool click 1; sleep 0.5
xdotool key ctrl+e; sleep 1
click $export_x $export_y
choose 'Kam uložit hotovou hudbu' 00-chooser "$music/Dlouha.wav"
temporary=""
find_temporary() { temporary="$(find "$music" -maxdepth 1 -name '.Dlouha.wav.tmp-*' | head -1)"; [ -n "$temporary" ]; }
wait_until 30 find_temporary || echo "no temporary in $music"
big_enough() { [ "$(stat -c %s "$temporary")" -gt 300000000 ]; }
wait_until 120 big_enough || echo "the temporary stayed small"
shot 01-export-running 0
kill -KILL "$app"
wait "$app" 2>/dev/null || true
check "the killed export left its temporary" test -f "$temporary"
echo "left: $(ls -la "$music" | grep tmp-), records: $(ls "$settings/rozpracovane-exporty" 2>/dev/null | tr '\n' ' ')"

echo "waiting a minute, as the leftover rule asks of a file that may be written on another machine"
sleep 65
size="$(stat -c %s "$temporary")"
started_at="$(date +%s%N)"
(while [ -e "$temporary" ]; do sleep 0.05; done; date +%s%N >"$work/gone-at") &
pids+=($!)
start_brenvo "" 8
shot 02-next-start
check "the killed export's temporary went" test ! -e "$temporary"
[ -f "$work/gone-at" ] && echo "the start removed the temporary of $((size / 1000000)) MB $(( ($(cat "$work/gone-at") - started_at) / 1000000 )) ms after the program was started"
check "its record went" test -z "$(ls "$settings/rozpracovane-exporty" 2>/dev/null)"
check "the presets folder's leftover went" test ! -e "$settings/presets/.Moje.bvfx.tmp-999999999-Ab3dE5"
check "the one held open stays" test -f "$settings/.master-sekce.txt.tmp-999999999-H0ldMe"
check "the user's folder is not entered" test -f "$settings/moje zalohy/.zkratky.json.tmp-999999999-Ab3dE5"
check "a folder named like a temporary is not entered" test -f "$settings/.stare.json.tmp-999999999-Fo1dEr/.zkratky.json.tmp-999999999-Ab3dE5"
kill "$app" 2>/dev/null || true
echo "failures: $failures; screenshots in $out"
