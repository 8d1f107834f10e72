#!/usr/bin/env bash
# Plays a song in the real program as a user would, on a virtual display with openbox and a JACK
# dummy server of their own, and watches the level meters after it stops: in the mixer (Ctrl+M)
# and in the arrangement's master panel it plays 2 s, stops, and takes screenshots up to 8 s
# later. A meter's light is drawn in a gradient of its own colours; the lit pixels of each
# screenshot are counted, and every meter must be dark within a second of stopping. The song's
# tracks peak at -3, -30 and -40 dBFS, so loud and quiet meters both fall. The JACK outputs are
# recorded meanwhile: after the stop they must be silent. Prints "ok"/"FAIL" lines and the
# counts, and leaves the screenshots.
#
#   tools/meters-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, jack_rec, xdotool, sox, ImageMagick's
# import and convert, and python3. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"
framebuffer=1 # screenshots within milliseconds, as copies of the screen's file

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

now() { date +%s.%N; }

# The song: three audio tracks of a 10 s tone at -3, -30 and -40 dBFS.
song="$work/Metry/Metry.brenvo"
mkdir -p "$work/Metry/Zvuk"
for db in 3 30 40; do sox -n -r 48000 -c 2 "$work/Metry/Zvuk/t$db.wav" synth 10 sine 330 gain -"$db"; done
/usr/bin/python3 - "$song" <<'PY'
import json, sys
tracks = [{"uid": i + 1, "name": f"Stopa {i + 1}", "clips": [{"file": f"Zvuk/t{db}.wav", "start": 0, "length": 10}]}
          for i, db in enumerate((3, 30, 40))]
json.dump({"format": "brenvo-project", "version": 3, "tracks": tracks}, open(sys.argv[1], "w"))
PY

# Lit meter pixels in a screenshot: opaque pixels on the line between the meter gradient's two
# colours (0xff8a95 at the top of the scale, 0x7a3fd0 from 38 % down), nothing else the program
# draws lies there. Prints the count and the bounding box of the lit pixels.
lit() {
    convert "$1" -depth 8 rgb:- | /usr/bin/python3 -c '
import sys
w, h = (int(v) for v in sys.argv[1:3])
px = sys.stdin.buffer.read()
a, b = (255, 138, 149), (122, 63, 208)
d = [b[i] - a[i] for i in range(3)]
dd = sum(x * x for x in d)
count, box = 0, [w, h, -1, -1]
for y in range(h):
    row = px[y * w * 3:(y + 1) * w * 3]
    for x in range(w):
        r, g, bl = row[3 * x], row[3 * x + 1], row[3 * x + 2]
        if r < 110 or g > 150 or bl < 140:
            continue
        v = (r - a[0], g - a[1], bl - a[2])
        t = max(0.0, min(1.0, sum(v[i] * d[i] for i in range(3)) / dd))
        e = sum((v[i] - t * d[i]) ** 2 for i in range(3))
        if e <= 12:
            count += 1
            box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
print(count, "%d,%d-%d,%d" % tuple(box) if count else "-")
' $(identify -format "%w %h" "$1")
}

start_brenvo "$song"
# Under load the program may find the JACK server only later: without its ports nothing plays.
jack_ports() { jack_lsp 2>/dev/null | grep -q '^JUCEJack:out_1'; }
check "the program's JACK outputs are there" wait_until 20 jack_ports
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool mousemove --sync "$(sx 800)" "$(sy 30)"; sleep 0.3

jack_rec -f "$out/outputs.wav" -d 40 JUCEJack:out_1 JUCEJack:out_2 >/dev/null 2>&1 &
rec=$!
pids+=($rec)
rec_started="$(now)"

run() { # run NAME: play 2 s, stop, screenshots after the stop
    local name="$1" began t
    shot "$name-before" 0.3
    echo "$name before: $(lit "$out/$name-before.png")"
    xdotool key space
    sleep 2
    shot "$name-playing" 0
    echo "$name playing: $(lit "$out/$name-playing.png")"
    xdotool key Return
    began="$(now)"
    stopped_at+=("$(awk -v a="$rec_started" -v b="$began" 'BEGIN { printf "%.2f", b - a }')")
    echo "$name stopped at ${stopped_at[-1]} s of the recording"
    # Snapshots as fast as the screen's file copies, for 1.5 s, then at 3 and 8 s; counted after,
    # as counting takes longer than the gaps between them. Each is named by its time after the stop.
    local times=() dark_at=""
    while :; do
        t="$(awk -v a="$began" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')"
        cp "$work/Xvfb_screen0" "$work/$name-$t.xwd"
        times+=("$t")
        awk -v t="$t" 'BEGIN { exit !(t > 1.5) }' && break
        sleep 0.05
    done
    for t in 3 8; do
        sleep "$(awk -v a="$began" -v b="$(now)" -v t="$t" 'BEGIN { s = a + t - b; printf "%.3f", (s > 0 ? s : 0) }')"
        t="$(awk -v a="$began" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')"
        cp "$work/Xvfb_screen0" "$work/$name-$t.xwd"
        times+=("$t")
    done
    for t in "${times[@]}"; do
        convert "xwd:$work/$name-$t.xwd" "$out/$name-$t.png"
        read -r count box <<<"$(lit "$out/$name-$t.png")"
        echo "$name $t s after the stop: $count lit $box"
        [ "$count" -eq 0 ] && [ -z "$dark_at" ] && dark_at="$t"
        [ "$count" -gt 0 ] && dark_at=""
        cp "$out/$name-$t.png" "$out/$name-last.png"
    done
    echo "$name: dark from $dark_at s after the stop on"
    check "$name: the meters lit while playing" test "$(lit "$out/$name-playing.png" | cut -d' ' -f1)" -gt 100
    check "$name: the meters dark within a second of the stop, and after" \
        awk -v d="$dark_at" 'BEGIN { exit !(d != "" && d <= 1.0) }'
    check "$name: the meters dark 8 s after the stop" test "$(lit "$out/$name-last.png" | cut -d' ' -f1)" -eq 0
}

stopped_at=()
xdotool key ctrl+m; sleep 1
run mixer
xdotool key ctrl+m; sleep 1
run arrangement

wait "$rec" 2>/dev/null || true
peak() { sox "$out/outputs.wav" -n trim "$1" "$2" stat 2>&1 | awk '/Maximum amplitude/ { print $3 }'; }
echo "the outputs while playing: max amplitude $(peak "$(awk -v s="${stopped_at[0]}" 'BEGIN { print s - 1.5 }')" 1)"
for s in "${stopped_at[@]}"; do
    # From 0.2 s after the stop on: the key reaches the program and the device's block ends meanwhile.
    check "the outputs silent for 8 s from 0.2 s after the stop at $s s: $(peak "$(awk -v s="$s" 'BEGIN { print s + 0.2 }')" 8)" \
        test "$(peak "$(awk -v s="$s" 'BEGIN { print s + 0.2 }')" 8)" = "0.000000"
done
echo "$failures failed"
exit $((failures > 0))
