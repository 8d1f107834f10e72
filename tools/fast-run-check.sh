#!/usr/bin/env bash
# Tries note detection on fast sung runs as a user would, and leaves screenshots and listings:
#   - brenvo-dsp notes --notes on sung runs (D#5 C5 B4 A4 and back, and semitones up and down)
#     at 0.2 and 0.15 s a note, each note found listed beside the one sung, and aubionotes'
#     notes of the same files as a reference;
#   - the program on a virtual display with openbox and a JACK dummy server of its own: a new
#     song, the 0.2 s run imported by "Soubor" > "Importovat zvukový soubor…", its clip opened in
#     the note editor ("Upravit tóny zpěvu (Zelvo Tune)…"), every note snapped to the chromatic
#     scale ("Usadit všechny tóny na stupnici").
#
#   tools/fast-run-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo and bench/brenvo-dsp. Needs Xvfb, openbox, jackd, xdotool,
# xwininfo, aubio's tools and ImageMagick. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

# Each sung note beside the note found over it (the one covering its middle), and aubionotes'.
compare() { # compare SUNG FOUND AUBIO
    /usr/bin/python3 - "$@" <<'PY'
import sys
sung = [[float(v) for v in l.split()] for l in open(sys.argv[1]) if l.strip()]
found = [[float(v) for v in l.split()] for l in open(sys.argv[2]) if l.strip()]
aubio = [[float(v) for v in l.split()] for l in open(sys.argv[3]) if len(l.split()) == 3]
own = 0
for s, e, midi in sung:
    mid = (s + e) / 2
    over = [f for f in found if f[0] <= mid < f[1]]
    heard = [a for a in aubio if a[1] <= mid < a[2]]
    text = " ".join(f"{f[0]:.3f}-{f[1]:.3f} s at {f[2]:.2f}" for f in over) or "nothing"
    alone = len(over) == 1 and not any(o[0] < over[0][1] - 0.045 and o[1] > over[0][0] + 0.045 for o in
                                       [(a, b) for a, b, _ in sung if (a, b) != (s, e)])
    own += alone
    print(f"  sung {s:.3f}-{e:.3f} s at {midi:.0f}: found {text}{'' if alone else '  (not a note of its own)'};"
          f" aubionotes {' '.join(f'{a[0]:.1f}' for a in heard) or '-'}")
print(f"  {own} of {len(sung)} sung notes found as notes of their own, {len(found)} notes found")
PY
}

for melody in "75 72 71 69 71 72 75 72" "64 65 66 67 68 67 66 65"; do
    for seconds in 0.2 0.15; do
        name="run-${melody%% *}-$seconds"
        # shellcheck disable=SC2086
        (cd "$work" && "$build/bench/brenvo-dsp" sing-run "$name.wav" "$seconds" $melody >"$name-sung.txt" 2>/dev/null)
        "$build/bench/brenvo-dsp" notes "$work/$name.wav" --notes >"$work/$name-found.txt" 2>/dev/null
        aubionotes -i "$work/$name.wav" >"$work/$name-aubio.txt" 2>/dev/null || true
        echo "$melody, $seconds s a note:" | tee -a "$out/notes.txt"
        compare "$work/$name-sung.txt" "$work/$name-found.txt" "$work/$name-aubio.txt" | tee -a "$out/notes.txt"
    done
done
cp "$work/run-75-0.2.wav" "$out/run-0.2.wav"

start_brenvo ""
click() { xdotool mousemove --sync "$(sx "$1")" "$(sy "$2")"; sleep 0.2; xdotool click "${3:-1}"; sleep 0.8; }
shot 01-new-song

# "Soubor" > "Importovat zvukový soubor…" (the tenth item), the run into the first track at 0 s.
click 192 21
shot 02-file-menu 0.3
for _ in $(seq 10); do xdotool key Down; sleep 0.1; done
xdotool key Return
choose "Vyber zvukový soubor" 03-chooser "$work/run-75-0.2.wav"
sleep 1.5
shot 04-imported

# The clip's menu, "Upravit tóny zpěvu (Zelvo Tune)…" (its twelfth item), the editor over it.
click 330 184 3
shot 05-clip-menu 0.3
for _ in $(seq 11); do xdotool key Down; sleep 0.1; done
xdotool key Return
sleep 4
shot 06-note-editor

# "Stupnice" > "Usadit všechny tóny na stupnici" (its last item) with the chromatic scale: the
# notes sung in tune stay where they are.
map_note_editor
eclick 670 71; sleep 0.3
shot 07-scale-menu 0.3
xdotool key Up; sleep 0.2; xdotool key Return
sleep 1.5
shot 08-snapped
echo "screenshots in $out"
