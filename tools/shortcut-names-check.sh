#!/usr/bin/env bash
# Shortcut files with names that are no keys, in the real program as a user meets them, on a
# virtual display with openbox and a JACK dummy server of its own; leaves screenshots:
#   - "zkratky.json" giving Save the name "Space" and other commands "ctrl + Blorp" and
#     "hyper + Q", plus a command that does not exist: at the start a card lists the names left
#     out and why; E still opens the selected track's effects, Space saves, Ctrl+P and Q do nothing;
#     the file is written without those names and the original kept beside it;
#   - the file {"save":["Space"]} imported in "Klávesové zkratky": Save on Space, the footer says
#     Space moved from Play; then a file naming "Blorp": the footer lists it.
#
#   tools/shortcut-names-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo and bench/brenvo-dsp. Needs Xvfb, openbox, jackd, xdotool,
# xwininfo, jq and ImageMagick's import. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

song="$work/Demo/Demo.brenvo"
(cd "$work" && "$build/bench/brenvo-dsp" demo-song Demo/Demo.brenvo >/dev/null)
settings="$HOME/.config/Brenvo"
mkdir -p "$settings" "$work/import"
printf '{"save":["Space"],"undo":["ctrl + Blorp"],"redo":["hyper + Q"],"saveAll":["F9"]}\n' >"$settings/zkratky.json"
printf '{"save":["Space"]}\n' >"$work/import/mezernik.json"
printf '{"save":["Blorp"],"play":["spacebar"]}\n' >"$work/import/blorp.json"

click() { xdotool mousemove --sync "$(sx "$1")" "$(sy "$2")"; sleep 0.2; xdotool click 1; sleep 0.6; }
saved_at() { stat -c %Y "$song"; }
# The dialog's footer buttons at 1600 x 860 ("Importovat…" at x 301, "Hotovo" 1307, y 772).
import_x=301 done_x=1307 footer_y=772

start_brenvo "$song"
shot 01-start-card
check "the start card is shown" has_window '^Brenvo$'
xdotool key Return; sleep 0.8
shot 02-card-closed
check "zkratky.json holds no name left out" test -z "$(grep -E 'Blorp|hyper|saveAll' "$settings/zkratky.json" || true)"
check "the original is kept beside it" grep -q Blorp "$settings/zkratky-poskozene.json"
echo "save: $(jq -c '.save' "$settings/zkratky.json"), trackFx: $(jq -c '.trackFx' "$settings/zkratky.json"), undo: $(jq -c '.undo' "$settings/zkratky.json"), redo: $(jq -c '.redo' "$settings/zkratky.json")"

# The title bar first: on the very first start the plug-in scan's splash held the keys.
xdotool mousemove --sync $((origin_x + 300)) $((origin_y - 12)); xdotool click 1; sleep 0.5
before="$(saved_at)"; sleep 1.1
xdotool key e; sleep 1
shot 03-after-e
check "E did not save the song" test "$(saved_at)" = "$before"
xdotool key Escape; sleep 0.5
xdotool key ctrl+p; sleep 0.5
xdotool key q; sleep 0.5
shot 04-after-ctrl-p-and-q
check "Ctrl+P and Q did not save the song" test "$(saved_at)" = "$before"
xdotool key space; sleep 1.5
shot 05-after-space
check "Space saved the song" test "$(saved_at)" != "$before"

xdotool key ctrl+k; sleep 1
click $import_x $footer_y
choose 'Importovat zkratky' 06-import-chooser "$work/import/mezernik.json"
shot 07-imported-space
echo "after import: save $(jq -c '.save' "$settings/zkratky.json"), play $(jq -c '.play' "$settings/zkratky.json"), trackFx $(jq -c '.trackFx' "$settings/zkratky.json")"
click $import_x $footer_y
choose 'Importovat zkratky' 08-import-blorp-chooser "$work/import/blorp.json"
shot 09-imported-blorp
echo "after the second import: save $(jq -c '.save' "$settings/zkratky.json")"
click $done_x $footer_y
kill "$app" 2>/dev/null || true
echo "failures: $failures; screenshots in $out"
