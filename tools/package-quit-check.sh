#!/usr/bin/env bash
# Closes the window while a package of about 2 GB of audio is written, as a user would, on a
# virtual display with openbox and a JACK dummy server of its own: once within the first second
# (the audio is being copied) and once while the archive is written. Each time the card must say
# within half a second that the package is being stopped for the close, the quit question must
# then say that the package was not made, and no package nor temporary may be left; "Zrušit"
# keeps the program running, and the second time "Zavřít" ends it. Prints "ok"/"FAIL" lines and
# leaves screenshots, among them three at 0.1, 0.3 and 0.5 s after each close.
#
#   tools/package-quit-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER] [MEGABYTES]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, xdotool,
# sox and ImageMagick's import. The audio (MEGABYTES, 2048 without it) lives in the session's
# temporary folder and goes with it. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"
megabytes="${4:-2048}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

# Eight takes of stereo 48 kHz 16-bit audio, together about MEGABYTES.
song="$work/Velka/Velka.brenvo"
mkdir -p "$work/Velka/Zvuk"
seconds_each=$((megabytes * 1024 * 1024 / 8 / 192000))
for i in $(seq 8); do
    sox -n -r 48000 -c 2 -b 16 "$work/Velka/Zvuk/take$i.wav" synth "$seconds_each" sine $((200 + 50 * i)) vol 0.3
done
/usr/bin/python3 - "$song" 8 "$seconds_each" <<'PY'
import json, sys
n, length = int(sys.argv[2]), float(sys.argv[3])
tracks = [{"uid": i + 1, "name": "Stopa %d" % (i + 1), "input": 0,
           "clips": [{"file": "Zvuk/take%d.wav" % (i + 1), "start": 0, "length": length}]} for i in range(n)]
json.dump({"format": "brenvo-project", "version": 3, "tracks": tracks}, open(sys.argv[1], "w"))
PY
echo "audio: $(du -sm "$work/Velka/Zvuk" | cut -f1) MB"

start_brenvo "$song" "${OPEN_WAIT:-45}"
click() { xdotool mousemove --sync "$(sx "$1")" "$(sy "$2")"; sleep 0.2; xdotool click "${3:-1}"; sleep 0.8; }
shot 00-opened 0

package="$work/Balik.brenvobalik"
leftovers() { find "$work" -maxdepth 1 -name '.Balik*' | wc -l; }
# "Soubor" > "Uložit balík se zvuky…" (the fifth item), saved as $package.
pack() {
    click 192 21
    for _ in $(seq 5); do xdotool key Down; sleep 0.1; done
    xdotool key Return
    choose "Uložit balík projektu" "$1-chooser" "$package"
}
# Openbox's Alt+F4 asks the window to close, as its close button does.
# shots_after_close NAME: the close, then the screen 0.1, 0.3 and 0.5 s after it.
shots_after_close() {
    local shots=()
    close_window
    sleep 0.1; import -window root "$out/$1-close-0.1s.png" & shots+=($!)
    sleep 0.2; import -window root "$out/$1-close-0.3s.png" & shots+=($!)
    sleep 0.2; import -window root "$out/$1-close-0.5s.png" & shots+=($!)
    wait "${shots[@]}"
}

# 1. A close within the first second; "Zrušit" on the question.
pack 01
sleep 0.4
shots_after_close 01
sleep 3
shot 01-question 0
check "first close: the program runs on with its question" test -n "$(started_here Brenvo)"
check "first close: no package and no temporary" test ! -e "$package" -a "$(leftovers)" -eq 0
# "Zrušit", the question's left button (where it is on the 1600 x 900 screen).
xdotool mousemove --sync "${ZRUSIT_X:-881}" "${ZRUSIT_Y:-528}"; sleep 0.2; xdotool click 1; sleep 1
shot 01-after-cancel

# 2. A close while the archive is written: the audio copy takes a few seconds first.
pack 02
sleep "${ZIP_AFTER:-15}"
shot 02-before-close 0
shots_after_close 02
sleep 3
shot 02-question 0
check "second close: the program runs on with its question" test -n "$(started_here Brenvo)"
check "second close: no package and no temporary" test ! -e "$package" -a "$(leftovers)" -eq 0
# "Zavřít", the question's right button (where it is on the 1600 x 900 screen).
xdotool mousemove --sync "${ZAVRIT_X:-982}" "${ZAVRIT_Y:-528}"; sleep 0.2; xdotool click 1; sleep 3
check "\"Zavřít\" ends the program" test -z "$(started_here Brenvo)"
shot 02-closed 0

echo "screenshots in $out"
exit $((failures > 0))
