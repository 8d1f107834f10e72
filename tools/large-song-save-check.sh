#!/usr/bin/env bash
# Saves and autosaves a song of 2.5 million MIDI notes (10 tracks x 250 clips x 1000 notes, about
# 290 MB) in the real program as a user would, on a virtual display with openbox and a JACK dummy
# server of its own, and times the window's answers meanwhile in copies of the screen's file:
#  - the autosave step (90 s after the start, once a marker has changed the song): Ctrl+M, which
#    shows and hides the mixer, must be answered within 200 ms every time while it is written;
#  - Ctrl+S: the save's card shows, the pointer on and off its "Zrušit" is answered within 200 ms
#    throughout, Escape is answered within 200 ms and leaves the file as it was; a second Ctrl+S
#    writes the file with the marker.
# Prints "ok"/"FAIL" lines with the figures and leaves screenshots.
#
#   tools/large-song-save-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo (a Release build). Needs Xvfb, openbox, jackd, xdotool, ImageMagick's
# import and python3. Takes about three minutes. Not run by ctest.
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

# answer LIMIT_MS NAME X Y W H COMMAND...: ms until the command is answered in the design's region
# (-1 after 2 s); the limit and the name only say what the call is for.
answer() {
    local ms
    ms="$(/usr/bin/python3 "$answer_tool" "$screen_file" "$(sx "$3")" "$(sy "$4")" \
        "$(awk -v s="$scale" -v w="$5" 'BEGIN { printf "%d", s * w }')" "$(awk -v s="$scale" -v h="$6" 'BEGIN { printf "%d", s * h }')" \
        2000 "${@:7}")"
    echo "$ms"
}
region_hash() { /usr/bin/python3 "$answer_tool" "$screen_file" "$(sx "$1")" "$(sy "$2")" "$3" "$4" region; }
worst() { printf '%s\n' "$@" | awk '$1 < 0 { bad = 1 } $1 > m { m = $1 } END { print bad ? -1 : m + 0 }'; }
within() { [ "$1" -ge 0 ] && [ "$1" -le "$2" ]; }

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
echo "opened at $(seconds) s"
shot opened 0
xdotool mousemove --sync "$(sx 800)" "$(sy 200)"; sleep 0.3
xdotool key shift+m; sleep 0.5 # a marker: the song is changed now

# The autosave step comes 90 s after the program took its lock.
autosave="$HOME/.config/Brenvo/obnova/autosave.brenvo"
while [ "$(seconds)" -lt 84 ]; do sleep 1; done
auto_answers=()
for _ in $(seq 60); do
    auto_answers+=("$(answer 200 mixer 300 250 1000 350 xdotool key ctrl+m)")
    sleep 0.4
    [ -f "$autosave" ] && [ "$(seconds)" -ge 100 ] && break
done
shot autosaved 0.5
check "autosave written ($( [ -f "$autosave" ] && du -m "$autosave" | cut -f1 || echo 0) MB at $(seconds) s)" \
    test -f "$autosave" -a "$(stat -c %s "$autosave" 2>/dev/null || echo 0)" -gt 100000000
check "Ctrl+M answered during the autosave in at most 200 ms (${#auto_answers[@]} times, worst $(worst "${auto_answers[@]}") ms)" \
    within "$(worst "${auto_answers[@]}")" 200
# The mixer's state does not matter for what follows, but the view should be the arrangement.
[ $(( ${#auto_answers[@]} % 2 )) -eq 1 ] && { xdotool key ctrl+m; sleep 0.5; }

# Ctrl+S, then Escape on the card: the file stays as it was. The pointer's answers count while the
# card is up (it shows after 0.3 s, so that quick saves do not flash).
card_free="$(region_hash 560 330 480 40)"
card_up() { [ "$(region_hash 560 330 480 40)" != "$card_free" ]; }
hover_samples() { # hover_samples N: N answers to the pointer on and off "Zrušit" while the card is up
    local i
    for i in $(seq "$1"); do
        card_up || return 0
        if [ $((i % 2)) -eq 1 ]; then hover+=("$(answer 200 hover 894 469 140 42 xdotool mousemove "$(sx 964)" "$(sy 490)")")
        else hover+=("$(answer 200 hover 894 469 140 42 xdotool mousemove "$(sx 700)" "$(sy 640)")"); fi
        sleep 0.2
    done
}
before="$(md5sum "$song" | cut -d' ' -f1)"
hover=()
card_ms="$(answer 2000 card 560 330 480 40 xdotool key ctrl+s)"
shot save-card 0.2
hover_samples 2
escape_ms="$(answer 200 escape 566 427 468 22 xdotool key Escape)"
shot save-cancelling 0.1
wait_until 90 eval '! card_up' || true
sleep 1
check "the save's card shows ($card_ms ms after Ctrl+S, 300 ms of it on purpose)" within "$card_ms" 1000
check "Escape on the card answered in $escape_ms ms" within "$escape_ms" 200
check "the cancelled save left the file as it was" test "$(md5sum "$song" | cut -d' ' -f1)" = "$before"
shot after-cancel 0

# Ctrl+S again, watched until the card has gone.
xdotool mousemove --sync "$(sx 700)" "$(sy 640)"
t0="$(date +%s)"
xdotool key ctrl+s
sleep 0.5
while card_up && [ $(($(date +%s) - t0)) -lt 120 ]; do hover_samples 2; done
shot saved 0.5
check "saved in $(($(date +%s) - t0)) s with the marker" grep -q '"markers"' "$song"
check "pointer on and off Zrušit answered within 200 ms while it saved (${#hover[@]} times, worst $(worst "${hover[@]}") ms)" \
    within "$(worst "${hover[@]}")" 200

echo "screenshots in $out"
exit $((failures > 0))
