#!/usr/bin/env bash
# Drops, freezes and saves in the real program as a user would, on a virtual display with openbox
# and a JACK dummy server of its own, and leaves screenshots and figures to look at:
#  1. 2, 4 and 5 audio files dragged (as from a file manager) onto MIDI rows and mixed rows of a
#     song whose every track holds a clip; the saved song lists the clips of every track.
#  2. a take recorded on a track with an input, "Zmrazit vybranou stopu" chosen while it runs: the
#     take's WAV is as long as the take ran (soxi).
#  3. a soloed track frozen: the saved song rendered offline has signal (sox).
#  4. "Uložit jako" onto the song's own file, which lies beside other files: the file itself is
#     written, no subfolder appears.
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

shot() { sleep "${2:-0.5}"; import -window root "$out/$1.png"; }
click() { xdotool mousemove --sync "$(sx "$1")" "$(sy "$2")"; sleep 0.2; xdotool click 1; sleep 0.6; }
# Clips per track of the saved song $1, as "name:count" words.
clips_of() {
    /usr/bin/python3 - "$1" <<'PY'
import json, sys
song = json.load(open(sys.argv[1], encoding="utf-8"))
print(" ".join(f"{t.get('name')}:{len(t.get('clips', []))}" for t in song["tracks"]))
PY
}
# Writes song $1 (a .brenvo path) with tracks of the kinds in $2 ("a m a"): every track holds one
# clip over 0-2 s; audio tracks play Zvuk/base.wav from input 1; track $3 (from 0) is soloed.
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
# Drags the files $3... from a drag source window onto design point ($1, $2) of the main window.
drag_files() {
    local x="$1" y="$2"; shift 2
    /usr/bin/python3 "$here/tests/app/drag_source.py" 1380 780 "$@" >/dev/null 2>&1 &
    local source=$!
    local sw=""
    for _ in $(seq 100); do sw="$(xdotool search --onlyvisible --name 'Brenvo drag source' 2>/dev/null | head -1 || true)"; [ -n "$sw" ] && break; sleep 0.1; done
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$sw")"
    xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)); sleep 0.2
    xdotool mousedown 1; sleep 0.2
    local tx ty; tx="$(sx "$x")"; ty="$(sy "$y")"
    for i in $(seq 1 20); do
        xdotool mousemove --sync $(((X + WIDTH / 2) + (tx - X - WIDTH / 2) * i / 20)) $(((Y + HEIGHT / 2) + (ty - Y - HEIGHT / 2) * i / 20))
        sleep 0.05
    done
    sleep 0.4
    shot "$name-hint" 0
    xdotool mouseup 1; sleep 2
    kill "$source" 2>/dev/null || true
}
