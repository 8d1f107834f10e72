#!/usr/bin/env bash
# Tries the note editor in the real program as a user would, on a virtual display with openbox
# and a JACK dummy server of its own, and leaves screenshots and measurements:
#   - a generated sung clip opens from its menu ("Upravit tóny zpěvu (Zelvo Tune)…"), shown at
#     1440 x 820 and 720 x 410; the window manager's title is read with xprop;
#   - every note one step up, "Upravený" played: a JACK client (jack_rec) records the program's
#     output and aubiopitch measures the shift per sung note;
#   - the steps undone, a note sung alone dragged 0.15 s later with "Čas", "Použít na klip": the
#     file the clip now plays has that note's onset (aubioonset) 0.15 s later.
#
#   tools/note-editor-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo and bench/brenvo-dsp. Needs Xvfb, openbox, jackd, jack_rec,
# jack_lsp, xdotool, xwininfo, xprop, aubio's tools, sox and ImageMagick. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

# The sung melody (its notes listed: start, end, MIDI, "alone" for a note sung on its own).
(cd "$work" && "$build/bench/brenvo-dsp" sing sung.wav 20 >notes.txt)
(cd "$work" && "$build/bench/brenvo-dsp" tune-song sung.wav Tune/Tune.brenvo >/dev/null)

start_brenvo "$work/Tune/Tune.brenvo"

shot() { sleep "${2:-0.6}"; import -window root "$out/$1.png"; }

# The clip of "Zpěv" (the first track) by its menu.
xdotool mousemove --sync 400 213; sleep 0.2; xdotool click 3; sleep 0.8
shot 01-clip-menu
for _ in $(seq 11); do xdotool key Down; sleep 0.12; done
xdotool key Return
sleep 3
map_note_editor
shot 02-editor-1440x820
echo "title: $(xprop -id "$id" _NET_WM_NAME)"

xdotool windowsize "$id" 720 410; sleep 1
shot 03-editor-720x410
xdotool windowsize "$id" 1440 820; sleep 1
map_note_editor

# Every note a step up, played as "Upravený" while jack_rec records the program's output.
eclick 700 400
xdotool key ctrl+a; sleep 0.2; xdotool key Up; sleep 2
shot 04-all-up
eclick 1307 71
jack_lsp >"$work/ports.txt" 2>&1 || true
# The program's own outputs (JUCE names its JACK client "JUCEJack").
ports="$(grep -v '^system:' "$work/ports.txt" | grep -E ':out_[0-9]+$' | head -2 | tr '\n' ' ' || true)"
[ -n "$ports" ] || { echo "no program ports among:"; cat "$work/ports.txt"; }
echo "recording from: $ports"
# shellcheck disable=SC2086
jack_rec -f "$work/preview.wav" -d 9 -b 16 $ports >/dev/null 2>&1 &
rec=$!
sleep 0.5
xdotool key space
wait "$rec" || true
xdotool key space
shot 05-previewed
cp "$work/preview.wav" "$out/preview.wav"
aubiopitch -i "$work/preview.wav" -p yin -u midi -B 2048 -H 256 >"$work/preview-pitch.txt"
first_onset="$(aubioonset -i "$work/preview.wav" | head -1)"
python3 - "$first_onset" "$work/notes.txt" "$work/preview-pitch.txt" <<'PY' | tee "$out/preview-pitch.txt"
import statistics, sys
onset, notes_path, pitch_path = float(sys.argv[1]), sys.argv[2], sys.argv[3]
notes = [l.split() for l in open(notes_path) if l.strip()]
shift = float(notes[0][0]) - onset
heard = [[] for _ in notes]
for line in open(pitch_path):
    t, midi = (float(v) for v in line.split()[:2])
    if midi <= 1:
        continue
    t += shift
    for i, n in enumerate(notes):
        s, e = float(n[0]), float(n[1])
        if s + 0.25 * (e - s) < t < e - 0.25 * (e - s):
            heard[i].append(midi)
for i, n in enumerate(notes):
    if heard[i]:
        target = int(float(n[2]) + 0.5) + 1
        med = statistics.median(heard[i])
        print(f"note {i + 1:2d} at {float(n[0]):5.2f} s: sung {float(n[2]):.2f}, target {target}, measured {med:.2f} ({(med - target) * 100:+.0f} ct from the target)")
PY

# Undo the step, move the second note sung alone 0.15 s later with "Čas" and apply.
xdotool key ctrl+z; sleep 0.5
eclick 186 71
shot 06-undone
alone="$(grep alone "$work/notes.txt" | sed -n 2p)"
start="$(cut -d' ' -f1 <<<"$alone")" end="$(cut -d' ' -f2 <<<"$alone")"
mid_x="$(awk -v a="$start" -v b="$end" 'BEGIN { print 64 + (a + b) / 2 / 20 * 1126 }')"
# The note's bar: the purple rows of the note area's column through its middle.
column="$(convert "$out/06-undone.png" -crop "1x$(awk -v s="$es" 'BEGIN { printf "%d", 594 * s }')+$(ex "$mid_x")+$(ey 96)" txt:- |
    awk -F'[(),]' '! found && NR > 1 && $5 > $4 + 60 { print $2 + 0; found = 1 }')"
bar_y="$(awk -v c="$column" -v s="$es" 'BEGIN { printf "%d", 96 + (c + 6) / s }')"
move_x="$(awk 'BEGIN { print 0.15 / 20 * 1126 }')"
xdotool mousemove --sync "$(ex "$mid_x")" "$(ey "$bar_y")"; sleep 0.2; xdotool mousedown 1; sleep 0.2
xdotool keydown shift
for i in $(seq 1 10); do xdotool mousemove --sync "$(ex "$(awk -v x="$mid_x" -v d="$move_x" -v i="$i" 'BEGIN { print x + d * i / 10 }')")" "$(ey "$bar_y")"; sleep 0.05; done
xdotool keyup shift
shot 07-moved 0.2
xdotool mouseup 1; sleep 0.5
eclick 1357 23
sleep 4
shot 08-applied
applied="$(find "$HOME" -name '*_zelvo*.wav' | head -1)"
echo "applied file: ${applied:-none}"
if [ -n "$applied" ]; then
    nearest() { aubioonset -i "$1" | awk -v x="$2" 'NR == 1 || (($1 - x)^2 < (b - x)^2) { b = $1 } END { print b }'; }
    before="$(nearest "$work/sung.wav" "$start")"
    after="$(nearest "$applied" "$(awk -v s="$start" 'BEGIN { print s + 0.15 }')")"
    echo "note sung alone at $start s: onset $before s before, $after s in the applied file" | tee "$out/moved-onset.txt"
fi
kill "$app" 2>/dev/null || true
echo "screenshots in $out"
