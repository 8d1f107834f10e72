#!/usr/bin/env bash
# Closes the window by its title bar's close button while a file chooser is up, as a user would,
# on a virtual display with openbox and a JACK dummy server of its own, with a song that has
# unsaved changes (a track added by Ctrl+T):
#  A. "Uložit jako…" (Ctrl+Shift+S): after the close the chooser stays up and no question hides
#     behind it; "Zrušit" in the chooser brings "Uložit změny?", which "Zrušit" answers.
#  B. "Uložit balík se zvuky…": after the close, "Uložit" in the chooser starts the package, whose
#     card asks whether the close stops it (nothing is stopped unasked); "Dokončit a zavřít" makes
#     the package, its message comes, then "Uložit změny?", and "Neukládat" ends the program.
# Prints "ok"/"FAIL" lines and leaves screenshots of every step.
#
#   tools/chooser-quit-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER] [MEGABYTES]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, xdotool, xwininfo, sox and
# ImageMagick's import. The song's audio (MEGABYTES, 512 without it) lives in the session's
# temporary folder and goes with it. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"
megabytes="${4:-512}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"
export BRENVO_REPORT_WINDOW=1

song="$work/Velka/Velka.brenvo"
mkdir -p "$work/Velka/Zvuk"
seconds_each=$((megabytes * 1024 * 1024 / 4 / 192000))
for i in $(seq 4); do
    sox -n -r 48000 -c 2 -b 16 "$work/Velka/Zvuk/take$i.wav" synth "$seconds_each" sine $((200 + 50 * i)) vol 0.3
done
/usr/bin/python3 - "$song" 4 "$seconds_each" <<'PY'
import json, sys
n, length = int(sys.argv[2]), float(sys.argv[3])
tracks = [{"uid": i + 1, "name": "Stopa %d" % (i + 1), "input": 0,
           "clips": [{"file": "Zvuk/take%d.wav" % (i + 1), "start": 0, "length": length}]} for i in range(n)]
json.dump({"format": "brenvo-project", "version": 3, "tracks": tracks}, open(sys.argv[1], "w"))
PY

start_brenvo "$song" "${OPEN_WAIT:-30}"
click() { xdotool mousemove --sync "$(sx "$1")" "$(sy "$2")"; sleep 0.2; xdotool click "${3:-1}"; sleep 0.8; }
shot 00-opened 0
xdotool windowactivate --sync "$window" key ctrl+t
sleep 1

# The close button at the right end of openbox's title bar, above the window's top right corner.
close_by_title_bar() {
    window_geometry "$window"
    xdotool mousemove --sync $((wx + ww - 10)) $((wy - 10)); sleep 0.3; xdotool click 1
}
# wait_for_chooser TITLE: sets $chooser to its window.
wait_for_chooser() {
    chooser=""
    for _ in $(seq 300); do
        chooser="$(window_named "$1" || true)"
        [ -n "$chooser" ] && return 0
        sleep 0.1
    done
    return 1
}
# The chooser's "Zrušit", left of "Uložit" at its bottom right (the name field keeps Escape).
cancel_chooser() {
    window_geometry "$chooser"
    xdotool mousemove --sync $((wx + ww - 146)) $((wy + wh - 24)); sleep 0.3; xdotool click 1
}
# dialog_with TEXT: the last dialog line written since $mark that holds TEXT.
dialog_with() { dialogs_since "$mark" | grep -a -F "$1" | tail -1; }
has_dialog() { [ -n "$(dialog_with "$1")" ]; }
lines() { wc -l <"$work/app.log"; }

# A. Save as.
xdotool key ctrl+shift+s
check "A: the Save-as chooser opens" wait_for_chooser "Uložit projekt"
sleep 1
shot A1-chooser 0
mark="$(lines)"
close_by_title_bar
sleep 1.5
shot A2-after-close 0
check "A: the program runs on after the close" alive
check "A: the chooser is still up" has_window "Uložit projekt"
check "A: no question put behind the chooser" test -z "$(dialog_with "Uložit změny?")"
cancel_chooser
sleep 1
check "A: \"Zrušit\" takes the chooser away" test -z "$(window_named "Uložit projekt" || true)"
check "A: \"Zrušit\" in the chooser brings the question" wait_until 10 has_dialog "Uložit změny?"
sleep 0.5
shot A3-question 0
question="$(dialog_with "Uložit změny?")"
click_at "$(button "$question" "Zrušit")"
sleep 1
shot A4-after-zrusit 0
check "A: \"Zrušit\" on the question keeps the program" alive

# B. Package: "Soubor" > "Uložit balík se zvuky…" (the fifth item).
package="$work/Balik.brenvobalik"
click 192 21
for _ in $(seq 5); do xdotool key Down; sleep 0.1; done
xdotool key Return
check "B: the package chooser opens" wait_for_chooser "Uložit balík projektu"
sleep 1
shot B1-chooser 0
mark="$(lines)"
close_by_title_bar
sleep 1.5
shot B2-after-close 0
check "B: the chooser is still up" has_window "Uložit balík projektu"
check "B: no question put behind the chooser" test -z "$(dialog_with "Uložit změny?")"
xdotool windowactivate --sync "$chooser"
xdotool type --delay 20 "$package"; sleep 0.3
xdotool key Return
check "B: the package's card asks about the close" wait_until 10 has_dialog "Dokončit a zavřít"
shot B3-card-asks 0.3
check "B: the package is not stopped unasked" test -z "$(dialogs_since "$mark" | grep -a -F "přerušil" || true)"
asked="$(dialog_with "Dokončit a zavřít")"
click_at "$(button "$asked" "Dokončit a zavřít")"
sleep 0.5
shot B4-finishing 0
check "B: the package's message comes" wait_until 120 has_dialog "Balík je hotový"
shot B5-package-ready 0.3
check "B: the package is there" test -s "$package"
click_at "$(button "$(dialog_with "Balík je hotový")" "Rozumím")"
check "B: then the close's question" wait_until 10 has_dialog "Uložit změny?"
shot B6-question 0.3
click_at "$(button "$(dialog_with "Uložit změny?")" "Neukládat")"
check "B: \"Neukládat\" ends the program" wait_until 20 eval '! alive'
shot B7-closed 0

echo "screenshots in $out"
exit $((failures > 0))
