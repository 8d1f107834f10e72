#!/usr/bin/env bash
# A new user's whole way through installing, updating and uninstalling, in one run, on a virtual
# display with openbox and a JACK dummy server of its own and a fresh home, leaving screenshots
# to look at:
#   - Brenvo-Setup installs; "Dokončit" starts the installed program;
#   - the local update service (tests/app/update_server.py over plain HTTP, which the address
#     override allows) offers 0.9.4 with the installer's own bytes: the badge shows, its click
#     opens the offer, "Aktualizovat teď" downloads, the changed song is saved, the program quits,
#     the installer updates in place and "Spustit Brenvo" with "Dokončit" reopens the song;
#   - "Uninstall --uninstall" removes the program, says so, and spares the documents and the
#     settings.
# Prints one "ok"/"FAIL" line per step and exits non-zero when a step failed.
#
#   tools/update-chain-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/installer/Brenvo-Setup. Needs Xvfb, openbox, jackd, xdotool, xwininfo,
# python3, openssl and ImageMagick's import and convert. Not run by ctest.
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"
. "$(dirname "${BASH_SOURCE[0]}")/setup-session.sh"

no_window() { [ -z "$(window_named "$1")" ]; }
is_dir() { [ -d "$1" ]; }
is_gone() { [ ! -e "$1" ]; }
pid_of_program() { started_here Brenvo | while read -r p; do
    [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$installed" ] && echo "$p"; done | head -1; }
program_running() { [ -n "$(pid_of_program)" ]; }

data="$HOME/.local/share"
installed="$data/Brenvo/Brenvo"
settings="$HOME/.config/Brenvo"
documents="$HOME/Documents/Brenvo"

# The update service offers this build's installer as version 0.9.4.
mkdir -p "$work/server"
cp "$build/src/installer/Brenvo-Setup" "$work/server/setup.bin"
python3 "$source_dir/tests/app/update_server.py" "$work/server" --http >"$work/server.log" 2>&1 &
pids+=($!)
wait_until 30 is_file "$work/server/port" || { echo "the update service did not start"; exit 1; }
export BRENVO_UPDATE_URL="http://127.0.0.1:$(cut -d' ' -f1 "$work/server/port")/latest"
echo "update service: $BRENVO_UPDATE_URL"

# 1. A new user installs.
cp "$build/src/installer/Brenvo-Setup" "$work/Brenvo-Setup"
(cd "$work" && ./Brenvo-Setup >"$work/setup.log" 2>&1) &
setup=$!
pids+=($setup)
check "the installer's window opens" wait_until 20 has_window '^Brenvo Setup$'
shot 01-setup-welcome 1
setup_click 415 407 # "Nainstalovat"
shot 02-setup-installing 0.3
check "the program is installed" wait_until 60 is_file "$data/Brenvo-Setup/uninstall.json"
shot 03-setup-done 1
check "the uninstaller, the menu entries and the desktop shortcut are there" \
    bash -c "[ -x '$data/Brenvo/Uninstall' ] && [ -f '$data/applications/brenvo.desktop' ] && ls '$HOME/Desktop/'*.desktop >/dev/null"
first_inode="$(stat -c %i "$installed")"
setup_click 415 407 # "Dokončit", with "Spustit Brenvo" ticked
check "\"Dokončit\" ends the installer" wait_until 10 process_gone "$setup"
check "\"Dokončit\" starts the installed program" wait_until 20 program_running
app="$(pid_of_program)"
pids+=($app)

# 2. The program finds the offer and updates.
check "the program's window opens" wait_until 30 has_window '^Brenvo$'
sleep 8 # the splash, the plug-in scan
window="$(window_named '^Brenvo$')"
map_main_window "$window"
click() { xdotool mousemove --sync "$1" "$2"; sleep 0.2; xdotool click 1; sleep 0.8; }

# The title bar first, so the keys go to the program; then a change, so there is a song to save.
xdotool mousemove --sync $((origin_x + 300)) $((origin_y - 12)); xdotool click 1; sleep 0.5
xdotool key ctrl+t; sleep 1
shot 04-program-changed

# The badge: the accent dot of its corner is the only accent-coloured (#a05cf2) round thing right
# of the middle of the top bar; the badge's centre lies 10 px left of and 12 px below the dot's.
badge_dot() {
    import -window root -crop "$(sx 1600)x$(awk -v s="$scale" 'BEGIN { printf "%d", 56 * s }')+0+$(sy 0)" "$work/bar.png"
    convert "$work/bar.png" txt:- | awk -F'[,: ]+' -v left="$(sx 800)" -v top="$(sy 0)" \
        'tolower($0) ~ /#a05cf2/ && $1 > left { n++; sx += $1; sy += $2 } END { if (n >= 40 && n <= 200) printf "%d %d\n", sx / n, top + sy / n }'
}
badge_shown() { [ -n "$(badge_dot)" ]; }
check "the update badge shows" wait_until 20 badge_shown
shot 05-badge
dot="$(badge_dot)"
badge_x=$((${dot% *} - $(awk -v s="$scale" 'BEGIN { printf "%d", 10 * s }')))
badge_y=$((${dot#* } + $(awk -v s="$scale" 'BEGIN { printf "%d", 12 * s }')))
xdotool mousemove --sync "$badge_x" "$badge_y"; sleep 0.6
shot 06-badge-hover 0
xdotool click 1; sleep 1
shot 07-offer
# The offer with two notes: a 540 x 331 card centred in the design; "Aktualizovat teď" at
# (959, 552).
click "$(sx 959)" "$(sy 552)"
shot 08-downloading 0.2
check "the program quits for the installer" wait_until 60 process_gone "$app"
saved="$(ls "$documents/Projekty/"Neulozeny-projekt-*.brenvo 2>/dev/null | head -1 || true)"
check "the changed song was saved under a new name" is_file "$saved"
check "po-aktualizaci.txt names the saved song" bash -c "[ \"\$(cat '$settings/po-aktualizaci.txt')\" = '$saved' ]"
check "the installer's window opens for the update" wait_until 20 has_window '^Brenvo Setup$'
shot 09-update-installing 0.3
# In place: the new program is renamed over the old one, so the name holds another file.
check "the update replaces the program" wait_until 60 bash -c "[ -f '$installed' ] && [ \$(stat -c %i '$installed') != $first_inode ]"
shot 10-update-done 2
check "the program was replaced by the update's" cmp -s "$installed" "$build/src/installer/archive/content/Brenvo"
setup_click 415 407 # "Dokončit", with "Spustit Brenvo" ticked
check "\"Spustit Brenvo\" starts the updated program" wait_until 20 program_running
app="$(pid_of_program)"
pids+=($app)
check "its window opens" wait_until 30 has_window '^Brenvo$'
# The top bar names the song (read from the screenshot); the hand-over file is used up.
shot 11-song-reopened 8
check "the hand-over file is used up" is_gone "$settings/po-aktualizaci.txt"
kill "$app" 2>/dev/null || true
wait_until 10 process_gone "$app" || kill -9 "$app" 2>/dev/null || true

# 3. The user uninstalls; the songs and the settings stay.
touch "$settings/planted" "$documents/planted"
"$data/Brenvo/Uninstall" --uninstall >"$work/uninstall.log" 2>&1 &
uninstall=$!
pids+=($uninstall)
check "the uninstaller asks" wait_until 20 has_window '^Brenvo$'
shot 12-uninstall-asks 1
xdotool key Return
sleep 1
shot 13-uninstalled 0.5 # its report, closed with "Zavřít"
xdotool key Return
check "the uninstaller ends" wait_until 20 process_gone "$uninstall"
check "the program, the uninstaller and the menu entries are gone" \
    bash -c "[ ! -e '$installed' ] && [ ! -e '$data/Brenvo/Uninstall' ] && [ ! -e '$data/applications/brenvo.desktop' ]"
check "the documents stay" bash -c "[ -f '$saved' ] && [ -f '$documents/planted' ]"
check "the settings stay" bash -c "[ -f '$settings/planted' ] && ls '$settings' | grep -qv '^planted$'"
echo "what is left:"
(cd "$HOME" && find . -path ./.cache -prune -o -print | sort | sed 's/^/  /')

echo "screenshots in $out"
[ "$failures" -eq 0 ] || { echo "$failures step(s) failed"; exit 1; }
