#!/usr/bin/env bash
# Installing and updating as a new user would, with things in the way, on a virtual display with
# openbox and a JACK dummy server of its own and a fresh home:
#   - another process holds the workstation's instance lock, as a running Brenvo does: the
#     install fails after about 15 s and says why, and the home is as it was (listed before and
#     after, links not followed);
#   - with nothing in the way the install succeeds and puts nothing into the settings folder;
#   - the user's documents are linked at every name the installer wrote, the record included, and
#     "Brenvo-Setup --update" (as the workstation's update hand-over starts it) replaces the links
#     with its files and leaves every document byte for byte;
#   - "Odinstalovat" removes the installation, and the documents stay;
#   - a record whose install folder is a foreign one (~/.ssh): "Odinstalovat" removes nothing and
#     says so, as a warning (look at its screenshot).
# Prints one "ok"/"FAIL" line per step and exits non-zero when a step failed.
#
#   tools/install-links-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/installer/Brenvo-Setup. Needs Xvfb, openbox, jackd, xdotool, xwininfo,
# python3, sha256sum and ImageMagick's import. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"
. "$(dirname "${BASH_SOURCE[0]}")/setup-session.sh"

# Everything under the home, links not followed: kind, size and a link's target.
listing() {
    (cd "$HOME" && find . -path ./.cache -prune -o \( -type l -printf '%p -> %l\n' -o -type f -printf '%p %s\n' -o -printf '%p %y\n' \) | sort)
}

data="$HOME/.local/share"
folder="$data/Brenvo"
settings="$HOME/.config/Brenvo"
record="$data/Brenvo-Setup/uninstall.json"
unset BRENVO_UPDATE_URL
cp "$build/src/installer/Brenvo-Setup" "$work/Brenvo-Setup"

# 1. A running workstation's lock, held by a stand-in, and a new user's install.
mkdir -p "$settings"
python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "a"); fcntl.flock(f, fcntl.LOCK_EX); print("held", flush=True); time.sleep(600)' \
    "$settings/Brenvo-bezi.lock" >"$work/lock.log" &
holder=$!
pids+=($holder)
wait_until 10 grep -q held "$work/lock.log"
listing >"$out/before-failed.txt"
(cd "$work" && ./Brenvo-Setup >"$work/setup1.log" 2>&1) &
setup=$!
pids+=($setup)
check "the installer's window opens" wait_until 20 has_window '^Brenvo Setup$'
shot 01-welcome 1
setup_click 415 407 # "Nainstalovat"
shot 02-waiting 2
sleep 16
shot 03-failed-while-running 0.5
setup_click 415 407 # "Zavřít"
check "\"Zavřít\" ends the installer" wait_until 10 process_gone "$setup"
listing >"$out/after-failed.txt"
check "the failed install left the home as it was" diff "$out/before-failed.txt" "$out/after-failed.txt"
kill "$holder"; wait "$holder" 2>/dev/null || true

# 2. The workstation never ran: the install leaves nothing in the settings.
rm -rf "$settings"
(cd "$work" && ./Brenvo-Setup >"$work/setup2.log" 2>&1) &
setup=$!
pids+=($setup)
check "the installer's window opens again" wait_until 20 has_window '^Brenvo Setup$'
sleep 1
setup_click 415 407 # "Nainstalovat"
check "the program is installed" wait_until 60 is_file "$record"
shot 04-installed 1
check "nothing was put into the settings folder" bash -c "[ ! -e '$settings' ]"
setup_click 330 274 # untick "Spustit Brenvo"
setup_click 415 407 # "Dokončit"
check "\"Dokončit\" ends the installer" wait_until 10 process_gone "$setup"
check "no program was started" [ -z "$(started_here Brenvo)" ]

# 3. The user's documents linked at every name the installer wrote.
documents="$HOME/Dokumenty-uzivatele"
mkdir -p "$documents"
head -c 25000000 /dev/urandom >"$documents/video.mp4"
head -c 300000 /dev/urandom >"$documents/dopis.odt"
head -c 5000 /dev/urandom >"$documents/foto.jpg"
head -c 7000 /dev/urandom >"$documents/tabulka.ods"
printf 'alias ll="ls -l"\nexport EDITOR=vim\n' >"$HOME/.bashrc"
cp "$record" "$documents/zaznam.json"
desktop_file="$(ls "$HOME/Desktop/"*.desktop | head -1)"
names=("$folder/Brenvo" "$folder/Uninstall" "$data/applications/brenvo.desktop" "$data/applications/brenvo-uninstall.desktop"
       "$data/mime/packages/brenvo.xml" "$desktop_file" "$record")
targets=("$documents/video.mp4" "$documents/dopis.odt" "$HOME/.bashrc" "$HOME/nikde.desktop"
         "$documents/tabulka.ods" "$documents/foto.jpg" "$documents/zaznam.json")
for i in "${!names[@]}"; do ln -sfn "${targets[$i]}" "${names[$i]}"; done
(cd "$HOME" && sha256sum Dokumenty-uzivatele/* .bashrc) >"$out/documents.sha256"
ls -l "${names[@]}" >"$out/links-before-update.txt"

# 4. The update, as the hand-over starts it.
(cd "$work" && ./Brenvo-Setup --update >"$work/setup3.log" 2>&1) &
setup=$!
pids+=($setup)
check "the update's window opens" wait_until 20 has_window '^Brenvo Setup$'
shot 05-updating 0.3
check "the update replaces the program's link with the program" wait_until 60 bash -c "[ -f '$folder/Brenvo' ] && [ ! -L '$folder/Brenvo' ]"
shot 06-updated 2
ls -l "${names[@]}" >"$out/names-after-update.txt" 2>&1 || true
check "every document is byte for byte as it was" bash -c "cd '$HOME' && sha256sum --quiet -c '$out/documents.sha256'"
check "no file appeared where the dangling link led" bash -c "[ ! -e '$HOME/nikde.desktop' ]"
links_left=0
for name in "${names[@]}"; do [ -f "$name" ] && [ ! -L "$name" ] || { echo "  still a link or missing: $name"; links_left=1; }; done
check "every installed name holds a file of its own" [ "$links_left" -eq 0 ]
check "the program is the update's" cmp -s "$folder/Brenvo" "$build/src/installer/archive/content/Brenvo"
check "the uninstaller is the installer" cmp -s "$folder/Uninstall" "$work/Brenvo-Setup"
check "the record names the desktop shortcut" grep -qF "$desktop_file" "$record"
setup_click 330 274 # untick "Spustit Brenvo"
setup_click 415 407 # "Dokončit"
check "the update's installer ends" wait_until 10 process_gone "$setup"

# 5. Uninstalling; the documents stay.
uninstall_answered() { # uninstall_answered PROGRAM LOG SHOT WHAT: runs it, answers its question and its report
    "$1" --uninstall >"$work/$2" 2>&1 &
    uninstall=$!
    pids+=($uninstall)
    check "the uninstaller asks$4" wait_until 20 has_window_of "$uninstall"
    answer "$uninstall"
    sleep 1
    shot "$3" 0.5
    answer "$uninstall"
}
uninstall_answered "$folder/Uninstall" uninstall.log 07-uninstalled ""
check "the uninstaller ends" wait_until 20 process_gone "$uninstall"
check "the installation is gone" bash -c "[ ! -e '$folder' ] && [ ! -e '$record' ] && [ ! -e '$data/applications/brenvo.desktop' ] && [ ! -e '$desktop_file' ]"
check "every document is still byte for byte as it was" bash -c "cd '$HOME' && sha256sum --quiet -c '$out/documents.sha256'"
# 6. A record naming a foreign folder.
mkdir -p "$HOME/.ssh" "$(dirname "$record")"
echo tajne >"$HOME/.ssh/id_ed25519"
python3 - "$record" "$HOME/.ssh" <<'PY'
import json, sys
record, folder = sys.argv[1], sys.argv[2]
json.dump({"DisplayName": "Brenvo", "InstallLocation": folder, "Files": [folder + "/id_ed25519", folder + "/Brenvo"]}, open(record, "w"))
PY
echo '#!/bin/sh' >"$HOME/.ssh/Brenvo"
uninstall_answered "$work/Brenvo-Setup" uninstall2.log 08-removed-nothing " about the foreign record"
check "the uninstaller ends after saying it removed nothing" wait_until 20 process_gone "$uninstall"
check "the foreign folder is untouched" bash -c "[ \"\$(cat '$HOME/.ssh/id_ed25519')\" = tajne ] && [ -f '$HOME/.ssh/Brenvo' ]"

echo "what is left:"
(cd "$HOME" && find . -path ./.cache -prune -o -print | sort | sed 's/^/  /')

echo "screenshots and listings in $out"
[ "$failures" -eq 0 ] || { echo "$failures step(s) failed"; exit 1; }
