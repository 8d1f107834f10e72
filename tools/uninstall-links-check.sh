#!/usr/bin/env bash
# Uninstalling as a new user would, against links planted in the install folder, on a virtual
# display with openbox and a JACK dummy server of its own and a fresh home:
#   - Brenvo-Setup installs and "Dokončit" starts the installed program;
#   - links in the install folder to the home, settings and projects folders, and a record naming
#     files through them;
#   - "Odinstalovat" while the program runs is refused and removes nothing;
#   - the program quits, "Odinstalovat" removes the installation and says so, and nothing outside
#     the installation is gone (the home is listed before and after);
#   - with every name lookup hanging (tests' hanging_resolver preloaded), the program's automatic
#     update check starts, and quitting still takes under a second.
# Prints one "ok"/"FAIL" line per step and exits non-zero when a step failed.
#
#   tools/uninstall-links-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/installer/Brenvo-Setup, src/app/Brenvo and tests/libhanging_resolver.so.
# Needs Xvfb, openbox, jackd, xdotool, xwininfo, python3 and ImageMagick's import. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"
. "$(dirname "${BASH_SOURCE[0]}")/setup-session.sh"

# The program "Dokončit" started, found by this check's mark: a Brenvo the user runs is left alone.
pid_of_program() { started_here Brenvo | head -1; }
program_running() { [ -n "$(pid_of_program)" ]; }
# Everything under the home outside the installation, links not followed.
listing() { (cd "$HOME" && find . -path ./.local/share/Brenvo -prune -o -path ./.cache -prune -o -print | sort); }

data="$HOME/.local/share"
folder="$data/Brenvo"
settings="$HOME/.config/Brenvo"
projects="$HOME/Documents/Brenvo/Projekty"
unset BRENVO_UPDATE_URL

# 1. A new user installs, and the installed program starts.
cp "$build/src/installer/Brenvo-Setup" "$work/Brenvo-Setup"
# Preloaded so that the program it starts looks up no name either (its update check).
(cd "$work" && LD_PRELOAD="$build/tests/libhanging_resolver.so" ./Brenvo-Setup >"$work/setup.log" 2>&1) &
setup=$!
pids+=($setup)
check "the installer's window opens" wait_until 20 has_window '^Brenvo Setup$'
sleep 1
setup_click 415 407 # "Nainstalovat"
check "the program is installed" wait_until 60 is_file "$data/Brenvo-Setup/uninstall.json"
sleep 1
setup_click 415 407 # "Dokončit", with "Spustit Brenvo" ticked
check "the installed program runs" wait_until 20 program_running
app="$(pid_of_program)"
pids+=($app)
check "its window opens" wait_until 30 has_window '^Brenvo$'
sleep 6

# 2. Links to the user's folders, and a record naming files through them.
mkdir -p "$settings" "$projects"
echo 'PATH=x' >"$HOME/.profile"
echo '{}' >"$settings/nastaveni.json"
echo '{}' >"$projects/a.brenvo"
ln -s "$HOME" "$folder/domov"
ln -s "$settings" "$folder/nastaveni"
ln -s "$projects" "$folder/projekty"
python3 - "$data/Brenvo-Setup/uninstall.json" "$folder" <<'PY'
import json, sys
path, folder = sys.argv[1], sys.argv[2]
record = json.load(open(path))
record["Files"] += [folder + "/domov/.profile", folder + "/nastaveni/nastaveni.json", folder + "/projekty/a.brenvo"]
json.dump(record, open(path, "w"), indent=2)
PY
listing >"$out/before.txt"
cp "$data/Brenvo-Setup/uninstall.json" "$out/record-planted.json"

# 3. "Odinstalovat" while the program runs.
"$folder/Uninstall" --uninstall >"$work/uninstall1.log" 2>&1 &
uninstall=$!
pids+=($uninstall)
check "the uninstaller asks" wait_until 20 has_window_of "$uninstall"
shot 01-uninstall-asks 1
answer "$uninstall"
sleep 1
shot 02-refused-while-running 0.5
check "the uninstaller is still there to say why" has_window_of "$uninstall"
answer "$uninstall"
check "the uninstaller ends" wait_until 20 process_gone "$uninstall"
check "nothing was removed while the program runs" bash -c "[ -f '$folder/Brenvo' ] && [ -f '$data/applications/brenvo.desktop' ] && [ -f '$data/Brenvo-Setup/uninstall.json' ]"

# 4. The program quits; "Odinstalovat" again.
xdotool windowactivate --sync "$(window_named '^Brenvo$')"; sleep 0.3; xdotool key alt+F4
check "the program quits" wait_until 20 process_gone "$app"
listing >"$out/before.txt" # again, without the running program's own flag
"$folder/Uninstall" --uninstall >"$work/uninstall2.log" 2>&1 &
uninstall=$!
pids+=($uninstall)
check "the uninstaller asks again" wait_until 20 has_window_of "$uninstall"
answer "$uninstall"
sleep 1
shot 03-uninstalled-report 0.5
answer "$uninstall"
check "the uninstaller ends after its report" wait_until 20 process_gone "$uninstall"
listing >"$out/after.txt"
cp "$data/Brenvo-Setup/uninstall.json" "$out/record-after.json" 2>/dev/null || true
check "the program is gone" bash -c "[ ! -e '$folder/Brenvo' ] && [ ! -e '$folder/Uninstall' ]"
check "the files named through links stay" bash -c "[ \"\$(cat '$HOME/.profile')\" = 'PATH=x' ] && [ -f '$settings/nastaveni.json' ] && [ -f '$projects/a.brenvo' ]"
# Only the installer's own files may leave the home (and the entry the mime database built from them).
comm -23 "$out/before.txt" "$out/after.txt" >"$out/gone.txt"
check "nothing outside the installation is gone but the installer's own files" \
    bash -c "! grep -v -E '^\./(\.local/share/applications/brenvo(-uninstall)?\.desktop|\.local/share/mime/(packages/brenvo|application/x-brenvo-project)\.xml|Desktop/brenvo\.desktop)$' '$out/gone.txt'"
echo "gone from the home outside the installation:"; sed 's/^/  /' "$out/gone.txt"
echo "left in the install folder:"; (cd "$folder" 2>/dev/null && find . | sort | sed 's/^/  /') || echo "  (the folder is gone)"

# 5. A name server that never answers: the automatic check starts, and quitting is quick.
LD_PRELOAD="$build/tests/libhanging_resolver.so" "$build/src/app/Brenvo" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
check "the workstation's window opens" wait_until 30 has_window '^Brenvo$'
sleep 6
check "the automatic update check is waiting for its name lookup" grep -q "hanging lookup: aktualizace.brenvo.cz" "$work/app.log"
shot 04-hanging-lookup
xdotool windowactivate --sync "$(window_named '^Brenvo$')"; sleep 0.3
start=$(date +%s%N)
xdotool key alt+F4
wait_until 20 process_gone "$app" || true
ms=$((($(date +%s%N) - start) / 1000000))
echo "quitting took $ms ms (the key press included)"
check "quitting takes under a second" [ "$ms" -lt 1000 ]

echo "screenshots and listings in $out"
[ "$failures" -eq 0 ] || { echo "$failures step(s) failed"; exit 1; }
