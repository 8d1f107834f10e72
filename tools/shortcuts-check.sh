#!/usr/bin/env bash
# Drives "Klávesové zkratky" in the real program as a user would, on a virtual display with
# openbox and a JACK dummy server of its own, through the framework's own file choosers (a path
# typed into the name field and confirmed), and leaves screenshots to look at:
#   - Play rebound to F5 and exported; the defaults restored; the export imported again: F5 plays
#     the demo song and Space does not;
#   - a saved window layout, and a file holding only {}, imported as shortcuts: the footer says so
#     and the bindings and "zkratky.json" stay;
#   - "Nová sada" with Play on F6, then the first set chosen from the set menu: F5 plays again;
#   - a file giving Ctrl+S to Play imported: the footer says Ctrl+S moved from "Uložit", Ctrl+S
#     plays, and "zkratky.json" holds Ctrl+S once.
# Whether the song plays is read from the screen: two shots a second apart differ in the
# transport's time while it plays.
#
#   tools/shortcuts-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo and bench/brenvo-dsp. Needs Xvfb, openbox, jackd, xdotool,
# xwininfo, jq and ImageMagick's import and compare. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

(cd "$work" && "$build/bench/brenvo-dsp" demo-song Demo/Demo.brenvo >/dev/null)
mkdir -p "$work/export"
printf '{ "ratio": 0.6, "tab": 1, "mixer": false, "pluginWindows": [] }\n' >"$work/export/broken.json"
printf '{}\n' >"$work/export/empty.json"
printf '{"play":["ctrl + S"]}\n' >"$work/export/ctrl-s.json"

start_brenvo "$work/Demo/Demo.brenvo"
shot() { sleep "${2:-0.5}"; import -window root "$out/$1.png"; }
click() { xdotool mousemove --sync "$(sx "$1")" "$(sy "$2")"; sleep 0.2; xdotool click 1; sleep 0.6; }
playing() { # "yes" when the transport's time (at 1000, 2 in the design) moves
    local crop
    crop="$(awk -v s="$scale" 'BEGIN { printf "%dx%d", 200 * s, 30 * s }')+$(sx 1000)+$(sy 2)"
    import -window root -crop "$crop" "$work/a.png"; sleep 1; import -window root -crop "$crop" "$work/b.png"
    cmp -s "$work/a.png" "$work/b.png" && echo no || echo yes
}
stop_if_playing() { [ "$(playing)" = yes ] && { xdotool key "$1"; sleep 0.8; } || true; }

# The dialog at 1600 x 860: a 1140 x 740 card at (230, 60). Footer buttons at y 772 ("Importovat…"
# at x 301, "Exportovat…" 419, "Obnovit výchozí" 1177, "Hotovo" 1307); top row at y 85 ("Nová sada"
# x 800, the set button 945); Play's "Změnit" at (1172, 181).
open_editor() { xdotool key ctrl+k; sleep 1; }
import_x=301 export_x=419 reset_x=1177 done_x=1307 footer_y=772
new_set_x=800 set_x=945 top_y=85
change_x=1172 play_y=181

# The title bar first: on the very first start the plug-in scan's splash held the keys.
xdotool mousemove --sync $((origin_x + 300)) $((origin_y - 12)); xdotool click 1; sleep 0.5
open_editor
shot 01-editor
click $change_x $play_y
xdotool key F5; sleep 0.6
shot 02-play-on-f5
click $export_x $footer_y
choose 'Exportovat zkratky' 03-export-chooser "$work/export/moje zkratky.json"
shot 04-exported
[ -f "$work/export/moje zkratky.json" ] && echo "exported: $(jq -c '.' "$work/export/moje zkratky.json" | head -c 200)…" || echo "EXPORT MISSING"

click $reset_x $footer_y
shot 05-defaults
click $import_x $footer_y
choose 'Importovat zkratky' 06-import-chooser "$work/export/moje zkratky.json"
shot 07-imported
click $import_x $footer_y
choose 'Importovat zkratky' 08-import-broken-chooser "$work/export/broken.json"
shot 09-broken-refused
saved="$(cat "$HOME/.config/Brenvo/zkratky.json")"
click $import_x $footer_y
choose 'Importovat zkratky' 09b-import-empty-chooser "$work/export/empty.json"
shot 09c-empty-refused
[ "$(cat "$HOME/.config/Brenvo/zkratky.json")" = "$saved" ] && echo "zkratky.json unchanged by {}" || echo "ZKRATKY.JSON CHANGED BY {}"
click $done_x $footer_y

xdotool key space; sleep 0.5
echo "after Space: playing $(playing)"
shot 10-after-space
stop_if_playing space
xdotool key F5; sleep 0.5
echo "after F5: playing $(playing)"
shot 11-after-f5
stop_if_playing F5

open_editor
click $new_set_x $top_y
click $change_x $play_y
xdotool key F6; sleep 0.6
shot 12-new-set-f6
click $set_x $top_y
shot 13-set-menu
xdotool key Down; sleep 0.2; xdotool key Return; sleep 0.8
shot 14-first-set-again
click $done_x $footer_y
xdotool key F6; sleep 0.5
echo "first set, after F6: playing $(playing)"
stop_if_playing F6
xdotool key F5; sleep 0.5
echo "first set, after F5: playing $(playing)"
shot 15-first-set-f5
stop_if_playing F5

open_editor
click $import_x $footer_y
choose 'Importovat zkratky' 16-import-ctrl-s-chooser "$work/export/ctrl-s.json"
shot 17-ctrl-s-moved
click $done_x $footer_y
xdotool key ctrl+s; sleep 0.5
echo "after Ctrl+S: playing $(playing)"
stop_if_playing ctrl+s
echo "Ctrl+S in zkratky.json: $(grep -o '"ctrl + S"' "$HOME/.config/Brenvo/zkratky.json" | wc -l) time(s)"
ls "$HOME/.config/Brenvo/zkratky-sady" 2>/dev/null | sed 's/^/set file: /' || true
kill "$app" 2>/dev/null || true
echo "screenshots in $out"
