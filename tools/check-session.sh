# Sourced by the tools/*-check.sh scripts: a fresh home, a virtual display with openbox and a JACK
# dummy server of their own, all gone when the script exits. Expects $number (the display) to be
# set ($screen may give the screen size, 1600x900 without it); leaves $work (a temporary folder
# holding the home), $pids (to add the script's own), started_here to find the programs it
# started, start_brenvo to start the program on a song, and map_main_window with sx and sy for
# points of the main window's design. With $framebuffer set, the screen is also the file
# $work/Xvfb_screen0 (XWD), which a copy snapshots in milliseconds.
. "$(dirname "${BASH_SOURCE[0]}")/window-geometry.sh"

work="$(mktemp -d)"
pids=()
# Every program the check starts, and each program those start, carries this mark in its
# environment: the check finds and stops only its own, never the user's program of the same name.
export BRENVO_CHECK_SESSION="$$-$(date +%s%N)"
started_here() { # started_here NAME: the PIDs of this check's own processes named NAME
    local pid
    for pid in $(pgrep -u "$(id -u)" -x "$1" 2>/dev/null); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "BRENVO_CHECK_SESSION=$BRENVO_CHECK_SESSION" && echo "$pid"
    done
    return 0
}
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "${BASH_SOURCE[0]}")/jack-server-name.sh"
[ -n "${JACK_DEFAULT_SERVER:-}" ] || take_jack_server_name || { echo "Six runs already use a JACK server here." >&2; exit 1; }
export DISPLAY=":$number" HOME="$work/home" JACK_NO_AUDIO_RESERVATION=1
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR XDG_CACHE_HOME
mkdir -p "$HOME"
Xvfb "$DISPLAY" -screen 0 "${screen:-1600x900}x24" -nolisten tcp ${framebuffer:+-fbdir "$work"} >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 600); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
# The framework looks up the window manager's atoms once, at its start, and only those that
# exist: a program started before openbox is up never gets them (no titles, errors of bad atoms).
for _ in $(seq 600); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
jackd --no-realtime -d dummy -r 48000 -p 512 >/dev/null 2>&1 &
pids+=($!)
# Under load the server takes seconds to come up; a program started before it finds no device.
jack_wait -w -t 60 >/dev/null 2>&1 || true

# Maps the main component's 1600 x 860 design space onto the screen for window $1: sets
# origin_x, origin_y and scale for sx and sy. The design is centred when the window's shape differs.
map_main_window() {
    window_geometry "$1"
    scale="$(awk -v w="$ww" -v h="$wh" 'BEGIN { s = h / 860; if (w / 1600 < s) s = w / 1600; if (s > 1) s = 1; if (s < 0.5) s = 0.5; print s }')"
    origin_x="$(awk -v o="$wx" -v w="$ww" -v s="$scale" 'BEGIN { printf "%d", o + (w - s * 1600) / 2 }')"
    origin_y="$(awk -v o="$wy" -v h="$wh" -v s="$scale" 'BEGIN { printf "%d", o + (h - s * 860) / 2 }')"
}
sx() { awk -v o="$origin_x" -v s="$scale" -v x="$1" 'BEGIN { printf "%d", o + s * x + 0.5 }'; }
sy() { awk -v o="$origin_y" -v s="$scale" -v y="$1" 'BEGIN { printf "%d", o + s * y + 0.5 }'; }
# Starts the program on the song $1 (a new song when empty; with $build set) and waits for its
# main window, then $2 seconds (6) for the splash, the plug-in scan and the song: sets $app and
# $window and maps the window's design for sx and sy.
start_brenvo() {
    "$build/src/app/Brenvo" ${1:+"$1"} >"$work/app.log" 2>&1 &
    app=$!
    pids+=($app)
    window=""
    for _ in $(seq 600); do
        window="$(xdotool search --name '^Brenvo$' 2>/dev/null | head -1 || true)"
        [ -n "$window" ] && break
        sleep 0.1
    done
    sleep "${2:-6}"
    # The window found first may have been a passing one (the splash): the main window is the one shown now.
    window="$(xdotool search --onlyvisible --name '^Brenvo$' 2>/dev/null | head -1 || true)"
    map_main_window "$window"
}

# Steps of a check: "ok"/"FAIL" lines counted in $failures, screenshots into $out (a script may
# define its own shot), waits for a condition, and windows found by their title.
failures=0
check() { # check NAME CONDITION...
    local name="$1"; shift
    if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}
shot() { sleep "${2:-0.5}"; import -window root "$out/$1.png"; }
# The program as a user meets it: its window's close, whether it still runs, and (with
# BRENVO_REPORT_WINDOW=1) the lines it writes for each dialog it shows, each with its buttons' points.
close_window() { xdotool windowactivate --sync "$window" key alt+F4 2>/dev/null || true; }
alive() { kill -0 "$app" 2>/dev/null; }
dialogs_since() { tail -n +"$(($1 + 1))" "$work/app.log" | grep -a '^brenvo: dialog: ' || true; } # dialogs_since LINES
button() { printf '%s\n' "$1" | tr '|' '\n' | grep -a -E "^ $2@" | head -1 | sed 's/.*@//'; } # button LINE LABEL: its x,y
click_at() { xdotool mousemove --sync "${1%,*}" "${1#*,}"; sleep 0.2; xdotool click 1; } # click_at X,Y
wait_until() { # wait_until SECONDS COMMAND...: true once the command succeeds
    local tenths=$(($1 * 10)); shift
    for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
    return 1
}
window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
has_window() { [ -n "$(window_named "$1")" ]; }
# choose TITLE SHOT PATH: the framework's file chooser is a window of its own: its name field
# takes the whole path, Return confirms.
choose() {
    local chooser=""
    for _ in $(seq 300); do
        chooser="$(xdotool search --name "$1" 2>/dev/null | head -1 || true)"
        [ -n "$chooser" ] && break
        sleep 0.1
    done
    [ -n "$chooser" ] || { echo "no chooser \"$1\""; return 1; }
    sleep 0.8
    shot "$2" 0
    xdotool type --delay 20 "$3"; sleep 0.3
    xdotool key Return; sleep 1.2
}
# map_note_editor: the note editor's 1440 x 820 design on the screen (from its window "Zelvo
# Tune", which sets id too) for ex and ey, its points, and eclick, a click on one.
map_note_editor() {
    named_window_geometry 'Zelvo Tune'
    es="$(awk -v w="$ww" -v h="$wh" 'BEGIN { s = h / 820; if (w / 1440 < s) s = w / 1440; print s }')"
    ox="$(awk -v o="$wx" -v w="$ww" -v s="$es" 'BEGIN { print o + (w - 1440 * s) / 2 }')"
    oy="$(awk -v o="$wy" -v h="$wh" -v s="$es" 'BEGIN { print o + (h - 820 * s) / 2 }')"
}
ex() { awk -v o="$ox" -v s="$es" -v x="$1" 'BEGIN { printf "%d", o + s * x + 0.5 }'; }
ey() { awk -v o="$oy" -v s="$es" -v y="$1" 'BEGIN { printf "%d", o + s * y + 0.5 }'; }
eclick() { xdotool mousemove --sync "$(ex "$1")" "$(ey "$2")"; sleep 0.2; xdotool click 1; sleep 0.5; }
# open_in_note_editor WAV: the program on a new song, WAV imported by "Soubor" > "Importovat
# zvukový soubor…" (the tenth item) into the first track at 0 s, its clip opened in the note
# editor by the clip's menu, "Upravit tóny zpěvu (Zelvo Tune)…" (its twelfth item); screenshots
# 01-new-song, 02-chooser, 03-imported, 04-clip-menu and 05-note-editor.
open_in_note_editor() {
    start_brenvo ""
    click() { xdotool mousemove --sync "$(sx "$1")" "$(sy "$2")"; sleep 0.2; xdotool click "${3:-1}"; sleep 0.8; }
    shot 01-new-song
    click 192 21
    for _ in $(seq 10); do xdotool key Down; sleep 0.1; done
    xdotool key Return
    choose "Vyber zvukový soubor" 02-chooser "$1"
    sleep 1.5
    shot 03-imported
    click 330 184 3
    shot 04-clip-menu 0.3
    for _ in $(seq 11); do xdotool key Down; sleep 0.1; done
    xdotool key Return
    sleep 4
    shot 05-note-editor
}

# snap_to_major_and_measure TAKE SUNG: in the open note editor, "Stupnice" > "Major", every note
# snapped to the scale and applied to the clip; then each sung note (SUNG: start, end, MIDI a line)
# measured with aubio in TAKE and in the applied file, saying which the snapping made worse.
# (Not indented: the measuring script is a here-document.)
snap_to_major_and_measure() {
local take="$1" sung="$2"
# "Stupnice" > "Major": from the end of the menu, Up reaches its last item ("Usadit všechny tóny
# na stupnici"), then, past the disabled "Usadit vybrané…", the submenu "Stupnice".
eclick 671 71
shot 06-scale-menu 0.3
xdotool key Up; sleep 0.2; xdotool key Up; sleep 0.2; xdotool key Right; sleep 0.4
shot 07-scale-submenu 0.2
xdotool key Down; sleep 0.2; xdotool key Down; sleep 0.2; xdotool key Return; sleep 0.6
eclick 671 71
xdotool key Up; sleep 0.3
shot 08-snap-item 0.2
xdotool key Return; sleep 1
shot 09-snapped
# "Použít na klip".
eclick 1357 23
sleep 4
shot 10-applied
local applied
applied="$(find "$HOME" -name '*_zelvo*.wav' | head -1)"
echo "applied file: ${applied:-none}"
if [ -n "$applied" ]; then
    cp "$applied" "$out/applied.wav"
    aubiopitch -i "$take" -p yin -u midi -B 2048 -H 256 >"$work/before.txt"
    aubiopitch -i "$applied" -p yin -u midi -B 2048 -H 256 >"$work/after.txt"
    python3 - "$sung" "$work/before.txt" "$work/after.txt" <<'PY' | tee "$out/snapped.txt"
import statistics, sys
notes = [[float(v) for v in l.split()] for l in open(sys.argv[1]) if l.strip()]
def heard(path):
    frames = [[float(v) for v in l.split()[:2]] for l in open(path) if l.strip()]
    out = []
    for s, e, _ in notes:
        values = [m for t, m in frames if m > 1 and s + 0.3 * (e - s) < t < e - 0.3 * (e - s)]
        out.append(statistics.median(values) if values else None)
    return out
before, after = heard(sys.argv[2]), heard(sys.argv[3])
worse = 0
for i, (s, e, midi) in enumerate(notes):
    scale = round(midi)
    if before[i] is None or after[i] is None:
        print(f"note {i + 1:2d}: not measured")
        continue
    made_worse = abs(after[i] - scale) > abs(before[i] - scale) + 0.1
    worse += made_worse
    print(f"note {i + 1:2d} at {s:5.2f} s: sung {midi:.2f}, heard {before[i]:.2f} before, {after[i]:.2f} after "
          f"({(after[i] - scale) * 100:+.0f} ct from {scale}){'  WORSE' if made_worse else ''}")
print(f"{worse} of {len(notes)} notes made worse")
PY
fi
}
