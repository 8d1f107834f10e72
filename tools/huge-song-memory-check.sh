#!/usr/bin/env bash
# The real program's resident memory through a session on a song of 2.5 million MIDI notes (10
# tracks x 250 clips x 1000 notes, about 290 MB), driven as a user drives it on a virtual display
# with openbox and a JACK dummy server of its own: the song opened, edited (a marker, a track
# muted), autosaved, saved with Ctrl+S, saved under another name with "Uložit jako…", opened again
# with Ctrl+O, edited and autosaved. The size is read from /proc every 5 ms. Each save and autosave
# may raise it by at most 200 MB while it writes and must leave it within 50 MB of where it was.
# Prints the size after each step, "ok"/"FAIL" lines with the figures, and leaves screenshots.
#
#   tools/huge-song-memory-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo (a Release build). Needs Xvfb, openbox, jackd, xdotool, ImageMagick's
# import and python3. Takes about five minutes. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"
framebuffer=1

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

answer_tool="$(dirname "${BASH_SOURCE[0]}")/window-answer.py"
screen_file="$work/Xvfb_screen0"

song="$work/Obri/Obri.brenvo"
copy="$work/Kopie/Kopie.brenvo"
mkdir -p "$work/Obri" "$work/Kopie"
/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/write-huge-song.py" "$song"
echo "song: $(du -m "$song" | cut -f1) MB"

region_hash() { /usr/bin/python3 "$answer_tool" "$screen_file" "$(sx "$1")" "$(sy "$2")" "$3" "$4" region; }
# Waits until the middle of the window has held still for 3 s: a card has come and gone.
window_still() {
    local last="" still=0 now
    for _ in $(seq 240); do
        now="$(region_hash 560 300 480 260)"
        if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; fi
        last="$now"
        [ "$still" -ge 6 ] && return 0
        sleep 0.5
    done
    return 1
}

start_brenvo "$song" 4
xdotool windowactivate --sync "$window" 2>/dev/null || true

# Every 5 ms: the time and the resident size in MB, until the program ends.
rss_log="$out/rss.log"
/usr/bin/python3 - "$app" "$rss_log" <<'PY' &
import os, sys, time
page = os.sysconf("SC_PAGE_SIZE")
with open(sys.argv[2], "w", buffering=1) as log:
    while True:
        try:
            with open("/proc/%s/statm" % sys.argv[1]) as statm:
                resident = int(statm.read().split()[1]) * page / 1e6
        except (OSError, IndexError, ValueError):
            break
        log.write("%.3f %.1f\n" % (time.time(), resident))
        time.sleep(0.005)
PY
pids+=($!)
now() { date +%s.%N; }
peak_since() { awk -v t="$1" '$1 >= t && $2 > m { m = $2 } END { printf "%d", m }' "$rss_log"; }
# The resident size once it has held within 1 MB for 2 s (the program hands freed pages back on a
# thread of its own), at most 60 s.
settled() {
    local last=-1000 still=0 mb
    for _ in $(seq 120); do
        mb="$(tail -n 1 "$rss_log" | awk '{ printf "%d", $2 }')"
        if [ $((mb - last)) -le 1 ] && [ $((last - mb)) -le 1 ]; then still=$((still + 1)); else still=0; fi
        last="$mb"
        [ "$still" -ge 4 ] && break
        sleep 0.5
    done
    echo "$last"
}
step() { printf '%-30s %5d MB resident%s\n' "$1" "$2" "${3:-}"; }
# written NAME BEFORE_MB FROM_TIME: the size after a save or an autosave and the highest it reached
# since FROM_TIME, judged against the targets.
written() {
    local after peak
    after="$(settled)"
    peak="$(peak_since "$3")"
    check "$(printf '%-30s %5d MB resident, %+5d MB at most while writing, %+5d MB after (targets +200, +50)' \
        "$1" "$after" $((peak - $2)) $((after - $2)))" test $((peak - $2)) -le 200 -a $((after - $2)) -le 50
}
edit() {
    xdotool mousemove --sync "$(sx 800)" "$(sy 200)"; sleep 0.3
    xdotool key shift+m; sleep 0.5 # a marker
    xdotool key alt+m; sleep 0.5   # the selected track muted
}
mtime() { stat -c %Y.%y "$1" 2>/dev/null || echo none; }
autosave="$HOME/.config/Brenvo/obnova/autosave.brenvo"
# The window's timer writes the autosave every 90 s while the song has changes; the file comes
# into place whole.
await_autosave() { wait_until 200 test -s "$autosave"; }

t0="$(now)"
window_still
sleep 1
opened="$(settled)"
step "opened" "$opened" ", $(peak_since "$t0") MB at most while opening"
shot opened 0

edit
edited="$(settled)"
step "edited" "$edited"

t0="$(now)"
check "autosave written" await_autosave
written "autosave" "$edited" "$t0"
shot autosaved 0

before="$(settled)"
was="$(mtime "$song")"
t0="$(now)"
xdotool key ctrl+s
check "Ctrl+S wrote the song" wait_until 120 eval '[ "$(mtime "$song")" != "$was" ]'
window_still
written "save (Ctrl+S)" "$before" "$t0"
shot saved 0

before="$(settled)"
t0="$(now)"
xdotool key ctrl+shift+s
choose "Uložit projekt" saveas-chooser "$copy"
check "Uložit jako… wrote the other song" wait_until 120 test -s "$copy"
window_still
written "save as another song" "$before" "$t0"
shot saved-as 0

t0="$(now)"
xdotool key ctrl+o
choose "Otevřít projekt" open-chooser "$song"
window_still
sleep 1
reopened="$(settled)"
step "opened again" "$reopened" ", $(peak_since "$t0") MB at most while opening"
shot reopened 0

edit
before="$(settled)"
rm -f "$autosave"
t0="$(now)"
check "autosave written again" await_autosave
written "edited, autosave" "$before" "$t0"
shot reopened-autosaved 0
echo "opened again and autosaved: $(( $(settled) - opened )) MB beside the first opening"

echo "resident sizes in $rss_log, screenshots in $out"
exit $((failures > 0))
