#!/usr/bin/env bash
# Tries damaged and foreign files as a new user meets them, on a virtual display with openbox and a
# JACK dummy server of its own, and leaves screenshots to look at:
#   - a song written by Python's json.dumps, whose emoji is an escaped surrogate pair, named on the
#     command line: the window shows the emoji, and after Ctrl+S the file holds it as UTF-8;
#   - a package with one member damaged (1000 bytes zeroed), opened through "Soubor" > "Otevřít
#     balík…": the message names the member, and nothing of the package stays in the projects;
#   - "pluginy.pedal" as a link to a named pipe: the window opens in under 2 s and a card says the
#     file was left alone;
#   - a known-plug-in list of 100,000 entries: it adds under 2 s to the window's start (both
#     starts, with and without the list, are told).
#
#   tools/damaged-files-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, xdotool, python3 and ImageMagick's
# import. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

settings="$HOME/.config/Brenvo"
projects="$HOME/Documents/Brenvo/Projekty"
mkdir -p "$settings"
export BRENVO_SPLASH_MS=0 BRENVO_REPORT_WINDOW=1
click() { xdotool mousemove --sync "$(sx "$1")" "$(sy "$2")"; sleep 0.2; xdotool click "${3:-1}"; sleep 0.8; }
stop_brenvo() {
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
}
# Starts the program on a new song and notes in $work/window-ms the milliseconds until it reports
# its window (0 when none came in 30 s).
timed_start() {
    local from ms=0
    : >"$work/app.log"
    from=$(date +%s%N)
    "$build/src/app/Brenvo" >"$work/app.log" 2>&1 &
    app=$!
    pids+=($app)
    wait_until 30 grep -q "main window shown" "$work/app.log" && ms=$(( ($(date +%s%N) - from) / 1000000 ))
    echo "$ms" >"$work/window-ms"
    sleep 3
    window="$(xdotool search --onlyvisible --name '^Brenvo$' 2>/dev/null | head -1 || true)"
    map_main_window "$window"
}

# --- An emoji written by Python ----------------------------------------------------------------
song="$work/Emoji/Emoji.brenvo"
mkdir -p "$(dirname "$song")"
python3 - "$song" <<'PY'
import json, sys
song = {"format": "brenvo-project", "version": 3,
        "markers": [[2.0, "\U0001F600 refr\u00e9n"]],
        "tracks": [{"name": "Zp\u011bv \U0001F600 ok", "clips": []}]}
open(sys.argv[1], "w").write(json.dumps(song))  # ASCII with escapes, a pair for the emoji
PY
echo "song as Python wrote it: $(cat "$song")"
start_brenvo "$song" 8
shot 01-emoji-opened 0
xdotool windowactivate --sync "$window" 2>/dev/null || true
click 800 600
xdotool key ctrl+s; sleep 2
shot 02-emoji-saved 0
echo "song after Ctrl+S: $(tr -d '\r' <"$song" | tr '\n' ' ')"
check "the saved song holds the emoji as UTF-8" python3 -c '
import json, sys
data = open(sys.argv[1], "rb").read()
song = json.loads(data)
assert b"\xf0\x9f\x98\x80" in data and b"\\udc" not in data and b"\\ud83d" not in data, data
assert song["tracks"][0]["name"] == "Zp\u011bv \U0001F600 ok", song["tracks"][0]["name"]
' "$song"
stop_brenvo

# --- A package with one damaged member -------------------------------------------------------------
package="$work/Poskozeny.brenvobalik"
python3 - "$package" <<'PY'
import io, struct, sys, wave, zipfile
audio = io.BytesIO()
with wave.open(audio, "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)
    w.writeframes(b"".join(struct.pack("<h", (i * 37) % 20000 - 10000) for i in range(16000)))
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_STORED) as z:
    z.writestr("projekt.brenvo", '{"format": "brenvo-project", "version": 3, "tracks": [{"clips": '
               '[{"file": "projekt_zvuk/zpev.wav", "length": 2}]}]}')
    z.writestr("projekt_zvuk/zpev.wav", audio.getvalue())
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"PK\x03\x04", data.find(b"projekt_zvuk/zpev.wav") - 30) + 30 + len("projekt_zvuk/zpev.wav")
data[at + 2000:at + 3000] = bytes(1000)
open(sys.argv[1], "wb").write(data)
PY
start_brenvo "" 8
shot 03-package-start 0
click 192 21
for _ in $(seq 6); do xdotool key Down; sleep 0.1; done
xdotool key Return
choose "Otevřít balík projektu" 04-package-chooser "$package"
shot 05-package-refused 2
check "nothing of the package stays in the projects" test -z "$(ls -A "$projects" 2>/dev/null)"
check "the program still runs" kill -0 "$app"
stop_brenvo

# --- The scan's pedal as a link to a named pipe ------------------------------------------------
mkfifo "$work/roura"
rm -f "$settings/pluginy.pedal"
ln -s "$work/roura" "$settings/pluginy.pedal"
timed_start
echo "pedal behind a pipe: window after $(cat "$work/window-ms") ms"
ms="$(cat "$work/window-ms")"
check "the window opens in under 2 s with a pipe behind the pedal" [ "$ms" -gt 0 -a "$ms" -lt 2000 ]
shot 06-pedal-pipe 3
check "the link is left as it was" test -p "$settings/pluginy.pedal"
stop_brenvo
rm -f "$settings/pluginy.pedal"

# --- 100,000 known plug-ins ----------------------------------------------------------------------
rm -f "$settings/pluginy.xml"
timed_start
without="$(cat "$work/window-ms")"
echo "no known plug-ins: window after $without ms"
stop_brenvo
python3 - "$settings/pluginy.xml" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<KNOWNPLUGINS>\n')
    for i in range(100000):
        f.write('  <PLUGIN name="P%d" format="VST3" file="/opt/vst3/P%d.vst3" uniqueId="%x"/>\n' % (i, i, i))
    f.write('</KNOWNPLUGINS>\n')
PY
echo "plug-in list: $(du -k "$settings/pluginy.xml" | cut -f1) kB"
timed_start
echo "100,000 known plug-ins: window after $(cat "$work/window-ms") ms"
ms="$(cat "$work/window-ms")"
check "100,000 known plug-ins add under 2 s to the start" [ "$ms" -gt 0 -a "$without" -gt 0 -a $((ms - without)) -lt 2000 ]
shot 07-many-plugins 2
stop_brenvo

echo "failures: $failures"
exit $((failures > 0))
