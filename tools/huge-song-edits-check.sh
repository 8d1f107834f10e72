#!/usr/bin/env bash
# Edits a song of 2.5 million MIDI notes (10 tracks x 250 clips x 1000 notes, about 290 MB) in the
# real program as a user would, on a virtual display with openbox and a JACK dummy server of its
# own, and reads the program's resident memory from /proc meanwhile:
#  - Alt+M (mute the selected track) 60 times: each must be answered within 200 ms in a copy of
#    the screen's file (beside it, for comparison, the answers to selecting a track, which only repaints);
#  - then 20 moves of a clip between tracks with the cursor keys and 20 undos;
#  - the resident size after all these edits must stay within 1 GB of the size with the song open;
#  - Ctrl+N and "Neukládat": the size with the new song is printed beside the others.
# Prints "ok"/"FAIL" lines with the figures and leaves screenshots.
#
#   tools/huge-song-edits-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, xdotool, ImageMagick's import and
# python3. Takes about three minutes. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"
framebuffer=1

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

answer_tool="$(dirname "${BASH_SOURCE[0]}")/window-answer.py"
screen_file="$work/Xvfb_screen0"
started="$(date +%s)"
seconds() { echo $(($(date +%s) - started)); }

song="$work/Obri/Obri.brenvo"
mkdir -p "$work/Obri"
/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/write-huge-song.py" "$song"
echo "song: $(du -m "$song" | cut -f1) MB"

# answer X Y W H COMMAND...: ms until the command is answered in the design's region (-1 after 2 s).
answer() {
    /usr/bin/python3 "$answer_tool" "$screen_file" "$(sx "$1")" "$(sy "$2")" \
        "$(awk -v s="$scale" -v w="$3" 'BEGIN { printf "%d", s * w }')" "$(awk -v s="$scale" -v h="$4" 'BEGIN { printf "%d", s * h }')" \
        2000 "${@:5}"
}
region_hash() { /usr/bin/python3 "$answer_tool" "$screen_file" "$(sx "$1")" "$(sy "$2")" "$3" "$4" region; }
worst() { printf '%s\n' "$@" | awk '$1 < 0 { bad = 1 } $1 > m { m = $1 } END { print bad ? -1 : m + 0 }'; }
within() { [ "$1" -ge 0 ] && [ "$1" -le "$2" ]; }
resident_mb() { awk '/^VmRSS:/ { printf "%d", $2 / 1024 }' "/proc/$app/status"; }

start_brenvo "$song" 4
xdotool windowactivate --sync "$window" 2>/dev/null || true
# Opening: wait until the card has gone (the middle of the window holds still for 3 s).
last=""; still=0
for _ in $(seq 120); do
    now="$(region_hash 560 300 480 260)"
    if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; fi
    last="$now"
    [ "$still" -ge 6 ] && break
    sleep 0.5
done
sleep 2
opened_mb="$(resident_mb)"
# The resident size and the autosave's file, every second, into rss.log.
autosave="$HOME/.config/Brenvo/obnova/autosave.brenvo"
( while kill -0 "$app" 2>/dev/null; do
      echo "$(date +%T) $(resident_mb) MB, autosave $(stat -c %s "$autosave" 2>/dev/null || echo none)"
      sleep 1
  done ) >"$out/rss.log" 2>/dev/null &
pids+=($!)
echo "opened: $opened_mb MB resident"
shot opened 0

# An autosave step comes every 90 s after the start while the song has changes, and writing this
# song takes its own memory for a while: the edits start just after the first step (the song is
# unchanged then, so it writes nothing) and end before the second.
while [ "$(seconds)" -lt 93 ]; do sleep 1; done

# For comparison, what only repaints: the first and second tracks' headers selected in turn (the
# click is on the track's icon: on its name it would start a rename).
selects=()
for i in $(seq 20); do
    if [ $((i % 2)) -eq 1 ]; then y=270; else y="${TRACK_Y:-200}"; fi
    selects+=("$(answer 0 94 296 600 xdotool mousemove --sync "$(sx "${HEADER_X:-40}")" "$(sy "$y")" click 1)")
    sleep 0.15
done
echo "selecting a track (a repaint, no edit) answered in: ${selects[*]} ms (worst $(worst "${selects[@]}") ms)"
shot selected 0.3
mutes=()
for _ in $(seq 60); do
    mutes+=("$(answer 0 94 296 600 xdotool key alt+m)")
    sleep 0.15
done
shot muted 0.5
check "Alt+M answered within 200 ms 60 times (worst $(worst "${mutes[@]}") ms, all: ${mutes[*]})" within "$(worst "${mutes[@]}")" 200
after_mutes_mb="$(resident_mb)"

# A clip of that track, moved a track down and up with the cursor keys, then every move undone.
xdotool mousemove --sync "$(sx "${CLIP_X:-420}")" "$(sy "${TRACK_Y:-200}")" click 1; sleep 0.5
moves=()
for i in $(seq 20); do
    if [ $((i % 2)) -eq 1 ]; then key=Down; else key=Up; fi
    moves+=("$(answer 296 94 1296 600 xdotool key "$key")")
    sleep 0.15
done
shot moved 0.5
for _ in $(seq 20); do xdotool key ctrl+z; sleep 0.1; done
sleep 1
edited_mb="$(resident_mb)"
shot undone 0.5
echo "clip moves answered in: ${moves[*]} ms"
check "resident after 60 mutes: $after_mutes_mb MB; after 20 moves and 20 undos: $edited_mb MB (opened: $opened_mb MB)" \
    test "$edited_mb" -le $((opened_mb + 1024))

xdotool key ctrl+n; sleep 1
shot new-song-question 0
# "Neukládat": the middle of the question's three buttons, found on the screenshot's layout.
xdotool key Tab; sleep 0.2
xdotool mousemove --sync "$(sx "${DISCARD_X:-800}")" "$(sy "${DISCARD_Y:-490}")" click 1
sleep 3
new_mb="$(resident_mb)"
shot new-song 0
echo "new song: $new_mb MB resident"
echo "screenshots in $out"
exit $((failures > 0))
