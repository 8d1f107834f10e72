#!/usr/bin/env bash
# Opens a song of a million markers (about 14 MB) in the real program as a user would, on a
# virtual display with openbox and a JACK dummy server of its own: the song opens with a message
# that says how many markers were kept, and the window answers Ctrl+M (the mixer shown and hidden)
# within 200 ms, also with the whole song in view ("F") and zoomed in. Prints "ok"/"FAIL" lines
# with the figures and leaves screenshots.
#
#   tools/many-markers-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, xdotool, ImageMagick's import and
# python3. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"
framebuffer=1

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

answer_tool="$(dirname "${BASH_SOURCE[0]}")/window-answer.py"
screen_file="$work/Xvfb_screen0"

song="$work/Znacky/Znacky.brenvo"
mkdir -p "$work/Znacky"
/usr/bin/python3 - "$song" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write('{"format": "brenvo-project", "version": 3, "tracks": [{"uid": 1, "name": "Stopa 1"}], "markers": [')
    f.write(",".join('[%g, "Z %d"]' % (i * 0.0005, i + 1) for i in range(1000000)))
    f.write("]}")
PY
echo "song: $(du -m "$song" | cut -f1) MB"

answer() { # answer X Y W H COMMAND...: ms until the command is answered in the design's region (-1 after 2 s)
    /usr/bin/python3 "$answer_tool" "$screen_file" "$(sx "$1")" "$(sy "$2")" \
        "$(awk -v s="$scale" -v w="$3" 'BEGIN { printf "%d", s * w }')" "$(awk -v s="$scale" -v h="$4" 'BEGIN { printf "%d", s * h }')" \
        2000 "${@:5}"
}
region_hash() { /usr/bin/python3 "$answer_tool" "$screen_file" "$(sx "$1")" "$(sy "$2")" "$3" "$4" region; }
within() { [ "$1" -ge 0 ] && [ "$1" -le "$2" ]; }

start_brenvo "$song" 4
xdotool windowactivate --sync "$window" 2>/dev/null || true
# Opening: wait until the middle of the window holds still for 3 s.
last=""; still=0
for _ in $(seq 120); do
    now="$(region_hash 560 300 480 260)"
    if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; fi
    last="$now"
    [ "$still" -ge 6 ] && break
    sleep 0.5
done
shot 01-opened 0
xdotool mousemove --sync "$(sx 975)" "$(sy 500)" click 1; sleep 1 # "Rozumím"
shot 02-message-closed 0

for view in whole zoomed; do
    if [ "$view" = whole ]; then xdotool key f; else for _ in 1 2 3 4 5 6 7 8; do xdotool key plus; sleep 0.2; done; fi
    sleep 1
    shot "03-$view" 0
    worst=0
    for _ in 1 2 3 4 5 6; do
        ms="$(answer 300 250 1000 350 xdotool key ctrl+m)"
        [ "$ms" -lt 0 ] && worst=-1 && break
        [ "$ms" -gt "$worst" ] && worst="$ms"
        sleep 0.3
    done
    check "Ctrl+M answered with the $view song in view within 200 ms (worst $worst ms)" within "$worst" 200
done
check "the program still runs" kill -0 "$app"
exit "$failures"
