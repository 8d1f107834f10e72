#!/usr/bin/env bash
# Drops, freezes and saves in the real program as a user would, on a virtual display with openbox
# and a JACK dummy server of its own, and leaves screenshots and figures to look at:
#  1. 2, 4 and 5 audio files dragged (as from a file manager, over XDND) onto MIDI rows and mixed
#     rows of a song whose every track holds a clip, then saved: the saved song holds every clip
#     that was there, whole, and one new clip per file on the track the file aimed at.
#  2. a take recorded on a track with an input, "Zmrazit vybranou stopu" chosen while it runs: the
#     take's WAV is as long as the transport ran (soxi), and the saved song holds it whole.
#  3. a soloed track frozen: the saved song rendered offline has the signal it had before (sox).
#  4. "Uložit jako" onto the song's own file, which lies beside other files: the chooser asks, the
#     file itself is written, no subfolder appears.
#
#   tools/drop-freeze-save-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo and bench/brenvo-dsp. Needs Xvfb, openbox, jackd, xdotool, sox,
# ImageMagick's import and /usr/bin/python3 with GTK 3 (tests/app/drag_source.py). Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

. "$here/tools/check-session.sh"

click() { xdotool mousemove --sync "$(sx "$1")" "$(sy "$2")"; sleep 0.2; xdotool click 1; sleep 0.6; }
now() { date +%s.%N; }
close_brenvo() { kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; }

# Places in the 1600 x 860 design: the first track's header and the height of a row (tracks are
# 76 high), the timeline's x at 0 s and its pixels per second at the start zoom, the "Stopy" menu.
header_x=91 first_row_y=184 row_h=76
time0_x=297 px_per_s=40.8
tracks_menu_x=385 tracks_menu_y=21
row_y() { echo $((first_row_y + $1 * row_h)); }
time_x() { awk -v t="$1" -v x="$time0_x" -v p="$px_per_s" 'BEGIN { printf "%d", x + t * p }'; }

# Writes song $1 (a .brenvo path in a folder of its name) with tracks of the kinds in $2 ("a m a"):
# every track holds one clip over 0-2 s; audio tracks play Zvuk/base.wav and take input 1; track
# $3 (from 0) is soloed.
write_song() {
    mkdir -p "$(dirname "$1")/Zvuk"
    sox -n -r 48000 -c 2 "$(dirname "$1")/Zvuk/base.wav" synth 2 sine 330 gain -12
    /usr/bin/python3 - "$1" "$2" "${3:--1}" <<'PY'
import json, sys
tracks = []
for i, kind in enumerate(sys.argv[2].split()):
    t = {"uid": i + 1, "name": f"{'MIDI' if kind == 'm' else 'Audio'} {i + 1}", "solo": i == int(sys.argv[3])}
    if kind == "m":
        t.update(kind="midi", instrument="organ", clips=[{"midi": True, "start": 0, "length": 2, "notes": [[0, 1.5, 60, 100]]}])
    else:
        t.update(input=0, clips=[{"file": "Zvuk/base.wav", "start": 0, "length": 2}])
    tracks.append(t)
json.dump({"format": "brenvo-project", "version": 3, "tracks": tracks}, open(sys.argv[1], "w"))
PY
}

# Drags the files $3... from a drag source window onto design point ($1, $2) of the main window;
# $name names the screenshot taken while the files hover.
drag_files() {
    local x="$1" y="$2"; shift 2
    /usr/bin/python3 "$here/tests/app/drag_source.py" 1380 780 "$@" >/dev/null 2>&1 &
    local source=$!
    local sw=""
    for _ in $(seq 100); do sw="$(xdotool search --onlyvisible --name 'Brenvo drag source' 2>/dev/null | head -1 || true)"; [ -n "$sw" ] && break; sleep 0.1; done
    sleep 0.5
    window_geometry "$sw"
    local fx=$((wx + ww / 2)) fy=$((wy + wh / 2)) tx ty
    tx="$(sx "$x")"; ty="$(sy "$y")"
    xdotool mousemove --sync "$fx" "$fy"; sleep 0.2
    xdotool mousedown 1; sleep 0.2
    for i in $(seq 1 20); do
        xdotool mousemove --sync $((fx + (tx - fx) * i / 20)) $((fy + (ty - fy) * i / 20))
        sleep 0.05
    done
    sleep 0.4
    shot "$name-hint" 0
    xdotool mouseup 1; sleep 2
    kill "$source" 2>/dev/null || true
    wait "$source" 2>/dev/null || true
}

# Judges saved song $1 after $2 files dropped from row $3 on tracks of kinds $4: every clip of the
# song as written is there whole, each file is one clip on the track it aimed at (a row that was
# an audio track before the drop, else a new audio track of its own) and nothing else is new.
drop_result() {
    /usr/bin/python3 - "$@" <<'PY'
import json, sys
song = json.load(open(sys.argv[1], encoding="utf-8"))
files, row, kinds = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4].split()
tracks = song["tracks"]
problems = []
for i, kind in enumerate(kinds):
    old = [c for c in tracks[i].get("clips", []) if c.get("start") == 0 and abs(c.get("length", 0) - 2) < 1e-9
           and (c.get("midi") if kind == "m" else c.get("file", "").endswith("base.wav"))]
    if len(old) != 1:
        problems.append(f"track {i + 1}: its clip over 0-2 s is not whole")
new_tracks = iter(range(len(kinds), len(tracks)))
for j in range(files):
    r = row + j
    target = r if r < len(kinds) and kinds[r] == "a" else next(new_tracks, None)
    hits = [c for t in tracks for c in t.get("clips", []) if c.get("file", "").endswith(f"f{j}.wav")]
    if len(hits) != 1 or target is None or hits[0] not in tracks[target].get("clips", []):
        problems.append(f"file f{j}: {len(hits)} clips, expected one on track {target}")
if next(new_tracks, None) is not None:
    problems.append("more new tracks than files without a row")
counts = " ".join(f"{t.get('name')}:{len(t.get('clips', []))}" for t in tracks)
print(counts)
for p in problems:
    print("  " + p)
sys.exit(1 if problems else 0)
PY
}

# 1. Drops: one song per case, the files dropped at 4 s, past the clips of the rows they aim at.
for f in 0 1 2 3 4; do sox -n -r 48000 -c 2 "$work/f$f.wav" synth 1 sine $((200 + 100 * f)) gain -12; done
drop_case() { # drop_case NAME FILES ROW KINDS
    name="$1"
    local song="$work/$name/$name.brenvo" files=()
    write_song "$song" "$4"
    for ((j = 0; j < $2; j++)); do files+=("$work/f$j.wav"); done
    start_brenvo "$song"
    shot "$name-before"
    drag_files "$(time_x 4)" "$(row_y "$3")" "${files[@]}"
    shot "$name-after"
    xdotool key ctrl+s; sleep 1.5
    close_brenvo
    check "$name: $(drop_result "$song" "$2" "$3" "$4" | tr '\n' ' ')" drop_result "$song" "$2" "$3" "$4"
}
drop_case drop2-midi-bottom 2 1 "a m"
drop_case drop2-midi-between 2 1 "a m a"
drop_case drop4-mixed 4 0 "a m a"
drop_case drop5-mixed 5 0 "m a m a a"

# 2. Freeze during a take: the song's first track records a tone (jack_simple_client's sine,
# connected to the program's inputs); the freeze is chosen from the "Stopy" menu while it runs.
song="$work/Take/Take.brenvo"
write_song "$song" "a"
start_brenvo "$song"
jack_simple_client >/dev/null 2>&1 &
pids+=($!)
sleep 1
for port in $(jack_lsp | grep '^JUCEJack:in_' || true); do
    for tone in $(jack_lsp | grep '^jack_simple_client:output' || true); do jack_connect "$tone" "$port" 2>/dev/null || true; done
done
jack_lsp -c >"$out/take-jack-ports.txt"
click "$header_x" "$(row_y 0)"
xdotool key alt+r; sleep 0.5
shot take-armed
began="$(now)"
xdotool key r
sleep 3
shot take-running 0
click "$tracks_menu_x" "$tracks_menu_y"
shot take-menu 0
xdotool key Up; sleep 0.15
frozen_at="$(now)"
xdotool key Return
sleep 3
shot take-frozen
xdotool key ctrl+s; sleep 1.5
close_brenvo
ran="$(awk -v a="$began" -v b="$frozen_at" 'BEGIN { printf "%.2f", b - a }')"
take="$(ls -t "$work/Take/Zvuk/"Nahravka*.wav | head -1)"
took="$(soxi -D "$take")"
echo "take $(basename "$take"): $took s, RMS $(sox "$take" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }'); from R to the freeze $ran s"
for f in "$work/Take/Zvuk/"*.wav; do echo "  $(basename "$f"): $(soxi -D "$f") s"; done
frozen="$(ls "$work/Take/Zvuk/"Take_*.wav | head -1)"
check "the take holds the tone" awk -v r="$(sox "$take" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')" 'BEGIN { exit !(r > 0.01) }'
check "the frozen copy holds the whole take" awk -v a="$took" -v b="$(soxi -D "$frozen")" 'BEGIN { exit !(b > a - 0.1) }' 
check "the take ends with the freeze (within 0.4 s)" awk -v a="$took" -v b="$ran" 'BEGIN { exit !(a > 0.5 && a - b < 0.4 && b - a < 0.4) }'
check "the saved song holds the take whole" /usr/bin/python3 - "$song" "$took" <<'PY'
import json, sys
song = json.load(open(sys.argv[1], encoding="utf-8"))
took = float(sys.argv[2])
takes = [c for t in song["tracks"] for c in t.get("clips", []) if "Nahravka" in c.get("file", "")]
print("   takes in the song:", [(c["file"], c["start"], c["length"]) for c in takes])
sys.exit(0 if any(abs(c["length"] - took) < 0.05 and c["start"] == 0 for c in takes) else 1)
PY

# 3. A soloed track frozen: the song renders as loud after the freeze as before.
song="$work/Solo/Solo.brenvo"
write_song "$song" "a a" 0
"$build/bench/brenvo-dsp" render "$song" "$work/solo-before.wav" >/dev/null 2>&1
start_brenvo "$song"
click "$header_x" "$(row_y 0)"
click "$tracks_menu_x" "$tracks_menu_y"
xdotool key Up; sleep 0.15; xdotool key Return
sleep 4
shot solo-frozen
xdotool key ctrl+s; sleep 1.5
close_brenvo
"$build/bench/brenvo-dsp" render "$song" "$work/solo-after.wav" >/dev/null 2>&1
rms() { sox "$1" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }'; }
before="$(rms "$work/solo-before.wav")" after="$(rms "$work/solo-after.wav")"
echo "soloed song RMS before the freeze $before, after $after"
check "the frozen soloed track plays" awk -v a="$before" -v b="$after" 'BEGIN { exit !(b > 0.01 && b > a * 0.9 && b < a * 1.1) }'

# 4. Save As onto the song's own file, beside other files.
song="$work/Vlastni/Vlastni.brenvo"
write_song "$song" "a"
echo "jiny soubor" >"$work/Vlastni/poznamka.txt"
touch -d '2020-01-01' "$song"
before_sum="$(md5sum <"$song")"
start_brenvo "$song"
xdotool key ctrl+t; sleep 0.5 # a second track: the file's content must change
xdotool key ctrl+shift+s
choose "Uložit projekt" saveas-chooser "$song"
shot saveas-question
xdotool key Return; sleep 1.5
shot saveas-done
close_brenvo
ls -la --time-style=full-iso "$work/Vlastni" >"$out/saveas-folder.txt"
check "Save As rewrote the song's own file" test "$(md5sum <"$song")" != "$before_sum"
check "the song's own file is new" test "$(stat -c %Y "$song")" -gt "$(date -d '2021-01-01' +%s)"
check "no subfolder beside it" test ! -e "$work/Vlastni/Vlastni"
check "two tracks in the saved file" /usr/bin/python3 -c 'import json, sys; sys.exit(len(json.load(open(sys.argv[1]))["tracks"]) != 2)' "$song"

echo "screenshots in $out; $failures failed"
exit $((failures > 0))
