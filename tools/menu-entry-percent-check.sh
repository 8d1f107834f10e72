#!/usr/bin/env bash
# The installer's menu entries for a home whose data folder's path holds "%", "$", quotes and
# spaces, as a new user would meet them, on a virtual display with openbox and a JACK dummy server
# of its own: the wizard installs into "<data>/Brenvo" with a desktop shortcut; every entry passes
# desktop-file-validate; the menu entry, launched by GLib (gio launch) with a song whose folder's
# name holds "%" too, starts the workstation on that song; the uninstall entry starts the
# uninstaller's question. Screenshots: 01-installed, 02-started-from-menu, 03-uninstall-asks.
#
#   tools/menu-entry-percent-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/installer/Brenvo-Setup and bench/brenvo-dsp. Needs Xvfb, openbox, jackd,
# xdotool, xwininfo, gio, desktop-file-validate and ImageMagick's import. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"
. "$(dirname "${BASH_SOURCE[0]}")/setup-session.sh"

export XDG_DATA_HOME="$HOME/Moje \$data \"100%\"/share"
mkdir -p "$XDG_DATA_HOME"
folder="$XDG_DATA_HOME/Brenvo"
record="$XDG_DATA_HOME/Brenvo-Setup/uninstall.json"
unset BRENVO_UPDATE_URL
cp "$build/src/installer/Brenvo-Setup" "$work/Brenvo-Setup"
songs="$HOME/Písně 100%"
mkdir -p "$songs"
(cd "$songs" && "$build/bench/brenvo-dsp" demo-song "Demo %d/Demo %d.brenvo" >/dev/null)

(cd "$work" && ./Brenvo-Setup >"$work/setup.log" 2>&1) &
setup=$!
pids+=($setup)
check "the installer's window opens" wait_until 20 has_window '^Brenvo Setup$'
sleep 1
setup_click 415 407 # "Nainstalovat"
check "the program is installed" wait_until 60 is_file "$record"
shot 01-installed 1
setup_click 330 274 # untick "Spustit Brenvo"
setup_click 415 407 # "Dokončit"
check "the installer ends" wait_until 10 process_gone "$setup"

desktop_file="$(ls "$HOME/Desktop/"*.desktop | head -1)"
for entry in "$XDG_DATA_HOME/applications/brenvo.desktop" "$XDG_DATA_HOME/applications/brenvo-uninstall.desktop" "$desktop_file"; do
    grep '^Exec=' "$entry"
    check "desktop-file-validate takes $(basename "$entry")" desktop-file-validate "$entry"
done

gio launch "$XDG_DATA_HOME/applications/brenvo.desktop" "$songs/Demo %d/Demo %d.brenvo" >"$work/gio.log" 2>&1 || cat "$work/gio.log"
check "the menu entry starts the workstation" wait_until 60 has_window '^Brenvo$'
sleep 8
shot 02-started-from-menu
app="$(started_here Brenvo | head -1)"
check "the workstation is the installed one, on the song" bash -c "[ \"\$(readlink /proc/$app/exe)\" = '$folder/Brenvo' ] && tr '\\0' '\\n' </proc/$app/cmdline | grep -qxF '$songs/Demo %d/Demo %d.brenvo'"
kill "$app" 2>/dev/null || true
wait_until 20 process_gone "$app" || true

gio launch "$XDG_DATA_HOME/applications/brenvo-uninstall.desktop" >"$work/gio-uninstall.log" 2>&1 || cat "$work/gio-uninstall.log"
uninstall=""
find_uninstaller() { uninstall="$(started_here Uninstall | head -1)"; [ -n "$uninstall" ] && has_window_of "$uninstall"; }
check "the uninstall entry starts the uninstaller's question" wait_until 30 find_uninstaller
shot 03-uninstall-asks 1
answer "$uninstall"; sleep 1
answer "$uninstall"
check "the uninstaller removes the installation" wait_until 20 bash -c "[ ! -e '$folder' ]"
echo "failures: $failures; screenshots in $out"
exit "$failures"
